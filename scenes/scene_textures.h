// A list of the scenes' 18 script-made textures, for the tools and tests that
// look at all of them. The scenes own the textures and make them in their
// precalculations.
#pragma once
#include <cstdint>

namespace vantor {

struct SceneTexture {
    const char* name;
    uint32_t* texels;
};
// The 18 textures in the order the precalculation makes them.
extern const SceneTexture scene_textures[18];

} // namespace vantor
