// What the generators write: the jitter's picture every frame, the texture
// scripts' work region and the geosphere's level during the precalculation.
#pragma once
#include <cstdint>

#include "engine/raster.h" // TEXTURE_TEXELS

namespace vantor {

// The start-up builds the geosphere at this level (the sphere object and the
// beams' sphere come from it); the blob rebuilds it at GEOSPHERE_MAX_LEVELS.
inline constexpr int32_t GEOSPHERE_START_LEVELS = 2;

inline constexpr int SCRATCH_SIDE = 260;
inline constexpr int SCRATCH_TEXELS = SCRATCH_SIDE * SCRATCH_SIDE;
inline constexpr int REGION_TEXELS = TEXTURE_TEXELS + SCRATCH_TEXELS + TEXTURE_TEXELS;

struct GenState {
    // 202 rows of 320: rows 0 and 201 are spare and never shown; rows 1..200
    // are the picture, presented with present_frame(gen.jitter_image, 1280).
    // Never cleared during the show.
    alignas(64) uint32_t jitter_image[202 * 320];
    // One block, because content crosses from one area into the next: a span
    // run past the last texel of texture_work goes on into texture_scratch,
    // and the blur's frame rings read whatever earlier operations and scripts
    // left in the scratch area. The scratch area is never cleared as a whole.
    alignas(64) uint32_t texture_region[REGION_TEXELS];
    // Subdivision steps of the next build_geosphere, 0 to 3.
    int32_t geosphere_levels = GEOSPHERE_START_LEVELS;
};
extern GenState gen;

} // namespace vantor
