// The three triangle rasterizers: affine textured, dual-textured and shaded
// textured. They share one set-up and edge walk and differ only in the values
// they carry along the edges and in what they do with each pixel.
#pragma once
#include <cstdint>

namespace vantor {

// Textures are 256x256 texels, 0x00RRGGBB, index v x 256 + u; coordinates wrap.
inline constexpr int TEXTURE_SIZE = 256;
inline constexpr int TEXTURE_TEXELS = TEXTURE_SIZE * TEXTURE_SIZE;

struct TexVertex {
    int32_t x, y; // pixel column and row
    int32_t u, v; // texel column and row, any integer
};
struct DualTexVertex {
    int32_t x, y;
    int32_t u, v; // first texture
    int32_t s, t; // second texture
};
struct ShadedVertex {
    int32_t x, y;
    int32_t u, v;
    int32_t shade; // 0 to 254; 128 leaves the texel as it is
};

// Lit colour byte: index shade x 256 + colour. Shade 0 is black, 128 leaves the
// colour as it is, higher shades pull it towards white.
alignas(64) extern uint8_t shade_table[256 * 256];
void build_shade_table();

// Fill the triangle of engine.tex_triangle / engine.dual_tex_triangle / engine.shaded_triangle into
// frame.buffer, inside the clip window of core/timeline.h. Rows top to bottom - 1
// and columns left to right - 1 are drawn.
void draw_textured_triangle(const uint32_t* texture, int32_t mode);
void draw_dual_textured_triangle(const uint32_t* first, const uint32_t* second, int32_t mode);
void draw_shaded_triangle(const uint32_t* texture);

// One row of each rasterizer, from 16.16 edge values; used by the triangle walks
// and open to tests. The texture and mode are those of the last draw call.
void draw_textured_span(int32_t xl, int32_t xr, int32_t ul, int32_t ur, int32_t vl, int32_t vr,
                        int32_t y);
void draw_dual_textured_span(int32_t xl, int32_t xr, int32_t ul, int32_t ur, int32_t vl, int32_t vr,
                             int32_t sl, int32_t sr, int32_t tl, int32_t tr, int32_t y);
void draw_shaded_span(int32_t xl, int32_t xr, int32_t ul, int32_t ur, int32_t vl, int32_t vr,
                      int32_t shade_l, int32_t shade_r, int32_t y);

} // namespace vantor
