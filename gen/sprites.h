// Sprites and the unit sphere built from formulas during the start-up
// precalculation.
#pragma once
#include <cstdint>

namespace vantor {

inline constexpr int SPRITE_SIZE = 128; // both sprites are 128x128

// Soft grey disc stamped by the texture scripts; all four bytes of a texel hold
// the same value, 0 to 170. Index row x 128 + column.
alignas(64) extern uint32_t disc_sprite[SPRITE_SIZE * SPRITE_SIZE];
// Glow image added into pictures and enlarged into textures; all four bytes of a
// pixel hold the same value, 1 to 255.
alignas(64) extern uint32_t flare_sprite[SPRITE_SIZE * SPRITE_SIZE];

void build_disc_sprite();
void build_flare_sprite();

struct Vec3f {
    float x, y, z;
};

inline constexpr int GEOSPHERE_MAX_LEVELS = 3;
inline constexpr int GEOSPHERE_MAX_VERTICES = 1536; // 24 x 4^3

// Three vertices per triangle, none shared: triangle t is 3t, 3t + 1, 3t + 2.
// geosphere_vertices holds the current level while building; geosphere_output
// receives each level. After a build of one level or more both hold the result.
extern Vec3f geosphere_vertices[GEOSPHERE_MAX_VERTICES];
extern Vec3f geosphere_output[GEOSPHERE_MAX_VERTICES];

// Subdivides the octahedron gen.geosphere_levels times (8 x 4^levels triangles). A
// level count outside 0..3 builds nothing, as the lists hold only three levels.
void build_geosphere();

} // namespace vantor
