#include "gen/texture_region.h"

#include <cmath>
#include <cstring>

#include "core/numeric.h"
#include "core/precalc.h"
#include "gen/pixel_ops.h"
#include "gen/sprites.h"

namespace vantor {

void plot_span(int x, int y, uint8_t red, uint8_t green, uint8_t blue, int n) {
    // Runs longer than 7 texels never come from a script; the bound keeps any
    // run inside the first texels of the scratch area.
    if (n > 7) n = 7;
    const uint32_t colour = (static_cast<uint32_t>(red & 127) << 16) |
                            (static_cast<uint32_t>(green & 127) << 8) | (blue & 127u);
    uint32_t* t = texture_work + (y & 255) * 256 + (x & 255);
    for (int k = 0; k < n; ++k) t[k] = half(t[k]) + colour;
}

void draw_span_line(int x0, int y0, int x1, int y1, uint8_t red, uint8_t green, uint8_t blue,
                    int n) {
    const int32_t dx = wrap_sub(x1, x0);
    const int32_t dy = wrap_sub(y1, y0);
    // Magnitudes taken unsigned so that no difference is out of range.
    const uint32_t adx = dx < 0 ? 0u - static_cast<uint32_t>(dx) : static_cast<uint32_t>(dx);
    const uint32_t ady = dy < 0 ? 0u - static_cast<uint32_t>(dy) : static_cast<uint32_t>(dy);
    const int32_t steps = static_cast<int32_t>(adx + ady);
    if (steps <= 0) return;
    const int32_t xs = wrap_mul(dx, 65536) / steps;
    const int32_t ys = wrap_mul(dy, 65536) / steps;
    int32_t X = wrap_mul(x0, 65536);
    int32_t Y = wrap_mul(y0, 65536);
    for (int64_t k = 0; k <= steps; ++k) {
        plot_span(X >> 16, Y >> 16, red, green, blue, n);
        X = wrap_add(X, xs);
        Y = wrap_add(Y, ys);
    }
}

void draw_span_circle(int cx, int cy, int radius, uint8_t red, uint8_t green, uint8_t blue, int n) {
    int i = 0;
    int R = radius;
    int32_t h = wrap_mul(R, R);
    int32_t g = wrap_mul(R, R - 1);
    while (i <= R) {
        plot_span(cx + i, cy - R, red, green, blue, n);
        plot_span(cx - i, cy - R, red, green, blue, n);
        plot_span(cx + i, cy + R, red, green, blue, n);
        plot_span(cx - i, cy + R, red, green, blue, n);
        plot_span(cx - R, cy - i, red, green, blue, n);
        plot_span(cx + R, cy - i, red, green, blue, n);
        plot_span(cx - R, cy + i, red, green, blue, n);
        plot_span(cx + R, cy + i, red, green, blue, n);
        ++i;
        h = wrap_sub(h, 2 * i);
        if (h <= g) {
            --R;
            g = wrap_sub(g, 2 * R);
        }
    }
}

void random_walk(int x, int y, int length, int spread, uint8_t red, uint8_t green, uint8_t blue,
                 int n) {
    if (spread == 0) return;
    for (int k = 0; k < length; ++k) {
        plot_span(x, y, red, green, blue, n);
        const int a = rand() % spread + 1;
        const int c = rand() % spread + 1;
        // Larger x with chance 1/a, larger y with chance 1/c.
        x += rand() % a == a - 1 ? 1 : -1;
        y += rand() % c == c - 1 ? 1 : -1;
    }
}

void stamp_disc(int cx, int cy, int size, uint8_t red_shift, uint8_t green_shift,
                uint8_t blue_shift) {
    if (size < 1) return;
    // 8.8 steps spread the sprite's 128 texels over size texels; u and v are
    // 16-bit counters.
    const uint32_t step = 32768 / static_cast<uint32_t>(size);
    // Clipped, never wrapped: a disc at the edge is cut off there.
    ClippedBlock block{cx - size / 2, cy - size / 2, size, size, 0, 0};
    if (!clip_block(block, step, step, 256, 256)) return;
    const auto [x, y, w, h, ustart, vstart] = block;
    uint16_t v = static_cast<uint16_t>(vstart);
    for (int row = 0; row < h; ++row) {
        const uint32_t* s = disc_sprite + (v >> 8) * 128;
        v = static_cast<uint16_t>(v + step);
        uint32_t* t = texture_work + (y + row) * 256 + x;
        uint16_t u = static_cast<uint16_t>(ustart);
        for (int i = 0; i < w; ++i) {
            t[i] = add_shifted_saturating(t[i], s[u >> 8], red_shift, green_shift, blue_shift);
            u = static_cast<uint16_t>(u + step);
        }
    }
}

void blur_framed(int passes) {
    uint32_t* frame = texture_scratch;
    for (int y = 0; y < 256; ++y)
        std::memcpy(frame + (y + 2) * SCRATCH_SIDE + 2, texture_work + y * 256, 256 * 4);
    // The inner ring is blurred along with the texture and keeps its values;
    // the outer ring is only read. Both hold whatever was left in the scratch
    // area before, which is part of the texture's edges.
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 1; y <= 258; ++y) {
            uint32_t* p = frame + y * SCRATCH_SIDE;
            for (int x = 1; x <= 258; ++x)
                p[x] = quarter(p[x - 1]) + quarter(p[x + 1]) + quarter(p[x + SCRATCH_SIDE]) +
                       quarter(p[x - SCRATCH_SIDE]);
        }
        // A script may ask for 256 passes.
        breathe_in_step();
    }
    for (int y = 0; y < 256; ++y)
        std::memcpy(texture_work + y * 256, frame + (y + 2) * SCRATCH_SIDE + 2, 256 * 4);
}

void mirror_quadrant(int x, int y) {
    if (x < 0 || y < 0 || (y + 128) * 256 + x + 127 >= TEXTURE_TEXELS) return;
    uint32_t* block = texture_scratch;
    // Linear addressing: a block reaching past column 255 goes on in the next row.
    const uint32_t* from = texture_work + 256 + y * 256 + x;
    for (int r = 0; r < 128; ++r) std::memcpy(block + r * 128, from + r * 256, 128 * 4);
    for (int r = 0; r < 128; ++r) {
        for (int c = 0; c < 128; ++c) {
            const uint32_t v = block[r * 128 + c];
            texture_work[r * 256 + c] = v;
            texture_work[r * 256 + 255 - c] = v;
            texture_work[(255 - r) * 256 + c] = v;
            texture_work[(255 - r) * 256 + 255 - c] = v;
        }
    }
}

void build_warp_table(uint8_t amplitude, uint8_t period, int8_t* table) {
    for (int k = 0; k < 256; ++k) {
        // Evaluated in extended precision with pi as the decimal 3.1415926; the
        // truncated value is kept as a two's-complement byte.
        const long double c = std::cos(static_cast<long double>(k) * PI / period);
        table[k] = static_cast<int8_t>(static_cast<uint8_t>(trunc_i32(c * amplitude) & 0xFF));
    }
}

void warp_texture(uint8_t phase, uint8_t amplitude, uint8_t period) {
    if (period == 0) return;
    int8_t table[256];
    build_warp_table(amplitude, period, table);
    uint32_t* copy = texture_scratch;
    std::memcpy(copy, texture_work, TEXTURE_TEXELS * 4);
    for (int y = 0; y < 256; ++y) {
        const int ty = table[(phase - y) & 255];
        for (int x = 0; x < 256; ++x) {
            const int d = (table[(phase - x) & 255] + ty) & 255;
            texture_work[y * 256 + x] = copy[((d - y) & 255) * 256 + ((d - x) & 255)];
        }
    }
    std::memset(copy, 0, TEXTURE_TEXELS * 4);
}

} // namespace vantor
