// The scenes' script-made textures and the steps that make them.
//
// Stand-in: each scene's own precalculation takes over its textures and the
// scripts that make them; until then these steps run the scripts from the
// matching step of precalculate_all, so every texture is made in the same
// order and sees the scratch content its predecessors left.
#pragma once
#include <cstdint>

namespace vantor {

alignas(64) extern uint32_t washer_texture[65536];      // script_6_5, before its framed copy
alignas(64) extern uint32_t beam_sphere_texture[65536]; // script_6_7
alignas(64) extern uint32_t cube_band_texture[65536];   // script_6_4_a
alignas(64) extern uint32_t cube_sky_texture[65536];    // script_6_4_b

// One step per scene, named after it, each running that scene's scripts.
void make_washer_textures();
void make_beam_sphere_textures();
void make_cube_textures();

struct SceneTexture {
    const char* name;
    uint32_t* texels;
};
// The 18 textures in the order they are made (the scenes that make their own
// textures own them).
extern const SceneTexture scene_textures[18];

} // namespace vantor
