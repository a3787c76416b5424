#include "engine/raster.h"

#include <algorithm>

#include "core/frame.h"
#include "core/numeric.h"
#include "core/timeline.h"
#include "engine/engine_state.h"

namespace vantor {

alignas(64) uint8_t shade_table[256 * 256];

namespace {

// Signed division truncating toward zero; the result wraps like the edge sums
// (only -2^31 / -1 leaves the 32-bit range). Through double precision, whose
// correctly rounded quotient of two 32-bit integers never reaches the next
// integer, so truncating it gives the exact integer quotient; the divider of
// double precision is much faster than the 64-bit integer one.
int32_t divide(int32_t n, int32_t d) {
    const int64_t q = static_cast<int64_t>(static_cast<double>(n) / static_cast<double>(d));
    return static_cast<int32_t>(static_cast<uint32_t>(q));
}

int32_t to_fixed(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
}

// A corner as the walk sees it: its row, then the N values carried along the
// edges (x first, then the texture coordinates and shade).
template <int N> struct Corner {
    int32_t y;
    int32_t value[N];
};

Corner<3> corner(const TexVertex& c) {
    return {c.y, {c.x, c.u, c.v}};
}
Corner<5> corner(const DualTexVertex& c) {
    return {c.y, {c.x, c.u, c.v, c.s, c.t}};
}
Corner<4> corner(const ShadedVertex& c) {
    return {c.y, {c.x, c.u, c.v, c.shade}};
}

// 16.16 values along one edge and their change per row.
template <int N> struct Edge {
    int32_t value[N];
    int32_t step[N];
};

template <int N> void start_edge(Edge<N>& e, const Corner<N>& from, const Corner<N>& to) {
    const int32_t rows = wrap_sub(to.y, from.y);
    for (int k = 0; k < N; ++k) {
        e.value[k] = to_fixed(from.value[k]);
        e.step[k] = divide(to_fixed(wrap_sub(to.value[k], from.value[k])), rows);
    }
}

template <int N> void advance(Edge<N>& e, uint32_t rows) {
    for (int k = 0; k < N; ++k) {
        e.value[k] = static_cast<int32_t>(static_cast<uint32_t>(e.value[k]) +
                                          static_cast<uint32_t>(e.step[k]) * rows);
    }
}

// One row: x and the carried values of the left and right edge in 16.16. The
// coordinates reach the pixel loop in 8.8 (bits 8 to 23 of the 16.16 values,
// kept in the low half of 32-bit words; only those bits are ever read).
template <int N, class Pixels>
void fill_span(const int32_t* left, const int32_t* right, int32_t y, const Pixels& pixels) {
    if (y < timeline.clip_top || y < 0 || y >= SCREEN_H) return;
    int32_t a = left[0] >> 16;
    int32_t b = right[0] >> 16;
    const int32_t width = b - a;
    int32_t start[N];
    int32_t step[N] = {};
    for (int k = 1; k < N; ++k) {
        start[k] = left[k];
        if (width != 0) step[k] = divide(wrap_sub(right[k], left[k]), width);
    }
    // Pixels cut off at the left still move the coordinates on.
    const int32_t first = std::max(timeline.clip_left, 0);
    if (a < first) {
        for (int k = 1; k < N; ++k) start[k] = wrap_add(start[k], wrap_mul(first - a, step[k]));
        a = first;
    }
    b = std::min(b, std::min(timeline.clip_right, SCREEN_W));
    const int32_t count = b - a;
    if (count <= 0) return;
    uint32_t at[N - 1], per[N - 1];
    for (int k = 1; k < N; ++k) {
        at[k - 1] = static_cast<uint32_t>(start[k]) >> 8;
        per[k - 1] = static_cast<uint32_t>(step[k]) >> 8;
    }
    pixels(frame.buffer + y * SCREEN_W + a, count, at, per);
}

// Rows row to end - 1 between the two edges, within the clip window.
template <int N, class Pixels>
void walk_rows(int32_t row, int32_t end, Edge<N>& long_edge, Edge<N>& short_edge,
               const Pixels& pixels) {
    const int32_t top = std::max(timeline.clip_top, 0);
    const int32_t bottom = std::min(timeline.clip_bottom, SCREEN_H);
    if (row < top) {
        // Rows above the window are never drawn. Jumping over them leaves the
        // wrapping edge sums exactly where row-by-row steps would, and a far-off
        // vertex costs nothing.
        const int32_t to = std::min(end, top);
        const uint32_t rows = static_cast<uint32_t>(to) - static_cast<uint32_t>(row);
        advance(long_edge, rows);
        advance(short_edge, rows);
        row = to;
    }
    for (; row < end && row < bottom; ++row) {
        // On a tie the long edge is the left one.
        if (short_edge.value[0] < long_edge.value[0]) {
            fill_span<N>(short_edge.value, long_edge.value, row, pixels);
        } else {
            fill_span<N>(long_edge.value, short_edge.value, row, pixels);
        }
        advance(long_edge, 1);
        advance(short_edge, 1);
    }
}

template <int N> void order_corners(Corner<N>& a, Corner<N>& b) {
    if (a.y > b.y) std::swap(a, b);
}

// The set-up and edge walk all three rasterizers share. Rows top.y to
// bottom.y - 1 are visited; the bottom row is left to the next triangle.
template <int N, class Pixels> void walk_triangle(Corner<N> (&c)[3], const Pixels& pixels) {
    order_corners(c[0], c[1]);
    order_corners(c[1], c[2]);
    order_corners(c[0], c[1]);
    const Corner<N>& top = c[0];
    const Corner<N>& middle = c[1];
    const Corner<N>& bottom = c[2];
    if (bottom.y == top.y) return;
    Edge<N> long_edge, short_edge;
    start_edge(long_edge, top, bottom);
    if (middle.y != top.y) {
        start_edge(short_edge, top, middle);
        walk_rows(top.y, middle.y, long_edge, short_edge, pixels);
    }
    if (bottom.y != middle.y) {
        start_edge(short_edge, middle, bottom);
        walk_rows(middle.y, bottom.y, long_edge, short_edge, pixels);
    }
}

uint32_t texel(const uint32_t* texture, uint32_t u, uint32_t v) {
    return texture[(v & 0xFF00) | ((u >> 8) & 0xFF)];
}

// The carry out of the top byte is lost, as in a 32-bit register.
uint32_t average(uint32_t a, uint32_t b) {
    return ((a & 0xFEFEFEFEu) + (b & 0xFEFEFEFEu)) >> 1;
}

// Blue, green and red of a + b, each byte saturated at 255; the top byte is 0.
uint32_t add_saturated(uint32_t a, uint32_t b) {
    a &= 0x00FFFFFFu;
    b &= 0x00FFFFFFu;
    const uint32_t low = (a & 0x7F7F7Fu) + (b & 0x7F7F7Fu);
    const uint32_t carry = ((a & b) | ((a | b) & low)) & 0x808080u;
    const uint32_t sum = low ^ ((a ^ b) & 0x808080u);
    return sum | ((carry >> 7) * 0xFFu);
}

// Four lanes of 32 bits, as one vector register holds them.
typedef uint32_t Lanes __attribute__((vector_size(16)));

// Texel indexes of pixels i to i + 3 from u and v in four lanes: v's high
// byte above u's.
inline Lanes texel_indexes(Lanes u, Lanes v) {
    return (v & 0xFF00u) | ((u >> 8) & 0xFFu);
}

// Modes of the textured rasterizer: 0 replace, 1 average, 2 add. Texels are
// sampled first and the coordinates advanced after.
template <int Mode> struct TexturedPixels {
    const uint32_t* texture;
    void operator()(uint32_t* p, int32_t count, const uint32_t* at, const uint32_t* per) const {
        uint32_t u = at[0], v = at[1];
        const uint32_t du = per[0], dv = per[1];
        int32_t i = 0;
        if constexpr (Mode == 0) {
            // Four pixels' coordinates a step: after k steps u is its start plus
            // k steps, wrapping like the running sum.
            Lanes u4 = {u, u + du, u + 2 * du, u + 3 * du};
            Lanes v4 = {v, v + dv, v + 2 * dv, v + 3 * dv};
            const uint32_t du4 = 4 * du, dv4 = 4 * dv;
            for (; i + 4 <= count; i += 4) {
                const Lanes index = texel_indexes(u4, v4);
                p[i] = texture[index[0]];
                p[i + 1] = texture[index[1]];
                p[i + 2] = texture[index[2]];
                p[i + 3] = texture[index[3]];
                u4 += du4;
                v4 += dv4;
            }
            u += static_cast<uint32_t>(i) * du;
            v += static_cast<uint32_t>(i) * dv;
        }
        for (; i < count; ++i) {
            const uint32_t t = texel(texture, u, v);
            if constexpr (Mode == 0) {
                p[i] = t;
            } else if constexpr (Mode == 1) {
                p[i] = average(t, p[i]);
            } else {
                p[i] = (p[i] & 0xFF000000u) | add_saturated(p[i], t);
            }
            u += du;
            v += dv;
        }
    }
};

// Both textures' coordinates are advanced before use, so the first pixel is
// one step in from the left edge.
template <bool Sum> struct DualPixels {
    const uint32_t* first;
    const uint32_t* second;
    void operator()(uint32_t* p, int32_t count, const uint32_t* at, const uint32_t* per) const {
        uint32_t u = at[0], v = at[1], s = at[2], t = at[3];
        const uint32_t du = per[0], dv = per[1], ds = per[2], dt = per[3];
        for (int32_t i = 0; i < count; ++i) {
            u += du;
            v += dv;
            s += ds;
            t += dt;
            const uint32_t a = texel(first, u, v);
            const uint32_t b = texel(second, s, t);
            if constexpr (Sum) {
                p[i] = (p[i] & 0xFF000000u) | add_saturated(a, b);
            } else {
                p[i] = average(a, b);
            }
        }
    }
};

// The texture coordinates are used and then advanced, the shade advanced and
// then used.
struct ShadedPixels {
    const uint32_t* texture;
    void operator()(uint32_t* p, int32_t count, const uint32_t* at, const uint32_t* per) const {
        uint32_t u = at[0], v = at[1], shade = at[2];
        const uint32_t du = per[0], dv = per[1], dshade = per[2];
        for (int32_t i = 0; i < count; ++i) {
            shade += dshade;
            const uint32_t t = texel(texture, u, v);
            const uint8_t* row = shade_table + (shade & 0xFF00);
            p[i] = (p[i] & 0xFF000000u) | row[t & 0xFF] | (uint32_t{row[(t >> 8) & 0xFF]} << 8) |
                   (uint32_t{row[(t >> 16) & 0xFF]} << 16);
            u += du;
            v += dv;
        }
    }
};

} // namespace

void build_shade_table() {
    // Every colour and shade, 255 included: leaving those entries 0 would draw
    // each texel byte of 255 black.
    for (int c = 0; c < 256; ++c) {
        for (int s = 0; s < 256; ++s) {
            const long double lit = s <= 128
                                        ? s * 0.0078125 * static_cast<long double>(c)
                                        : static_cast<long double>(255 - s) / 127 * (c - 128) + s;
            const float stored = static_cast<float>(lit);
            shade_table[s * 256 + c] = static_cast<uint8_t>(trunc_i32(stored));
        }
    }
}

void draw_textured_triangle(const uint32_t* texture, int32_t mode) {
    engine.first_texture = texture;
    engine.blend_mode = mode;
    Corner<3> c[3] = {corner(engine.tex_triangle[0]), corner(engine.tex_triangle[1]),
                      corner(engine.tex_triangle[2])};
    switch (mode) {
    case 0:
        walk_triangle(c, TexturedPixels<0>{texture});
        break;
    case 1:
        walk_triangle(c, TexturedPixels<1>{texture});
        break;
    case 2:
        walk_triangle(c, TexturedPixels<2>{texture});
        break;
    default:
        break;
    }
}

void draw_dual_textured_triangle(const uint32_t* first, const uint32_t* second, int32_t mode) {
    engine.first_texture = first;
    engine.second_texture = second;
    engine.blend_mode = mode;
    Corner<5> c[3] = {corner(engine.dual_tex_triangle[0]), corner(engine.dual_tex_triangle[1]),
                      corner(engine.dual_tex_triangle[2])};
    if (mode == 0) {
        walk_triangle(c, DualPixels<false>{first, second});
    } else {
        walk_triangle(c, DualPixels<true>{first, second});
    }
}

void draw_shaded_triangle(const uint32_t* texture) {
    engine.first_texture = texture;
    Corner<4> c[3] = {corner(engine.shaded_triangle[0]), corner(engine.shaded_triangle[1]),
                      corner(engine.shaded_triangle[2])};
    walk_triangle(c, ShadedPixels{texture});
}

void draw_textured_span(int32_t xl, int32_t xr, int32_t ul, int32_t ur, int32_t vl, int32_t vr,
                        int32_t y) {
    if (!engine.first_texture) return;
    const int32_t left[3] = {xl, ul, vl}, right[3] = {xr, ur, vr};
    switch (engine.blend_mode) {
    case 0:
        fill_span<3>(left, right, y, TexturedPixels<0>{engine.first_texture});
        break;
    case 1:
        fill_span<3>(left, right, y, TexturedPixels<1>{engine.first_texture});
        break;
    case 2:
        fill_span<3>(left, right, y, TexturedPixels<2>{engine.first_texture});
        break;
    default:
        break;
    }
}

void draw_dual_textured_span(int32_t xl, int32_t xr, int32_t ul, int32_t ur, int32_t vl, int32_t vr,
                             int32_t sl, int32_t sr, int32_t tl, int32_t tr, int32_t y) {
    if (!engine.first_texture || !engine.second_texture) return;
    const int32_t left[5] = {xl, ul, vl, sl, tl}, right[5] = {xr, ur, vr, sr, tr};
    if (engine.blend_mode == 0) {
        fill_span<5>(left, right, y,
                     DualPixels<false>{engine.first_texture, engine.second_texture});
    } else {
        fill_span<5>(left, right, y, DualPixels<true>{engine.first_texture, engine.second_texture});
    }
}

void draw_shaded_span(int32_t xl, int32_t xr, int32_t ul, int32_t ur, int32_t vl, int32_t vr,
                      int32_t shade_l, int32_t shade_r, int32_t y) {
    if (!engine.first_texture) return;
    const int32_t left[4] = {xl, ul, vl, shade_l}, right[4] = {xr, ur, vr, shade_r};
    fill_span<4>(left, right, y, ShadedPixels{engine.first_texture});
}

} // namespace vantor
