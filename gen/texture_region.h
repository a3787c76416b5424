// The work region every generated texture is drawn in, and the eight drawing
// primitives of the texture scripts.
#pragma once
#include <cstdint>

#include "engine/raster.h" // TEXTURE_TEXELS
#include "gen/gen_state.h"
#include "gen/gen_state.h" // the region itself

namespace vantor {

// 256 rows of 256 texels, texel (x, y) at y * 256 + x.
inline constexpr uint32_t* texture_work = gen.texture_region;
// 260 x 260 texels, read as the blur's frame (texel (x, y) at (y + 2) * 260 + x
// + 2), as the mirror's 128 x 128 block buffer, or as the warp's 256 x 256 copy.
inline constexpr uint32_t* texture_scratch = gen.texture_region + TEXTURE_TEXELS;
// 65536 texels written and read by SAVE, AVERAGE and ADD.
inline constexpr uint32_t* texture_save = gen.texture_region + TEXTURE_TEXELS + SCRATCH_TEXELS;

// Halves n consecutive texels (n up to 7) from (x mod 256, y mod 256) in index
// order and adds the colour (each channel AND 127). The run goes on past the
// row's end and past the last texel into the scratch area.
void plot_span(int x, int y, uint8_t red, uint8_t green, uint8_t blue, int n);

// A span at each of |dx| + |dy| + 1 points in 16.16 steps; nothing when both
// ends coincide.
void draw_span_line(int x0, int y0, int x1, int y1, uint8_t red, uint8_t green, uint8_t blue,
                    int n);

// A midpoint-style circle outline of spans, eight points per step.
void draw_span_circle(int cx, int cy, int radius, uint8_t red, uint8_t green, uint8_t blue, int n);

// length spans along a random walk; each step draws four rand() values.
// spread must not be 0.
void random_walk(int x, int y, int length, int spread, uint8_t red, uint8_t green, uint8_t blue,
                 int n);

// Adds disc_sprite scaled to size x size centred on (cx, cy), each channel
// shifted right by its count, saturating. Clipped at the texture's edges, never
// wrapped.
void stamp_disc(int cx, int cy, int size, uint8_t red_shift, uint8_t green_shift,
                uint8_t blue_shift);

// passes in-place quarter-sum passes over texture_work inside the scratch
// frame (1 to 256). The rings around the texture keep what was there.
void blur_framed(int passes);

// Replaces texture_work by the 128x128 block whose top-left texel is column x of
// row y + 1, mirrored into all four quadrants. The block must lie inside
// texture_work: (y + 128) * 256 + x + 127 below 65536.
void mirror_quadrant(int x, int y);

// Bends texture_work along both axes by a cosine table; with amplitude 0 it
// turns the texture by 180 degrees about texel (0, 0). period must not be 0.
// Zeroes the first 65536 scratch texels when done.
void warp_texture(uint8_t phase, uint8_t amplitude, uint8_t period);

// The table warp_texture bends by: T[k] = trunc(cos(k * 3.1415926 / period) *
// amplitude) as a two's-complement byte.
void build_warp_table(uint8_t amplitude, uint8_t period, int8_t* table);

} // namespace vantor
