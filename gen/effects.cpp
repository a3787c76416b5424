#include <cstdint>

#include "core/frame.h"
#include "core/numeric.h"
#include "gen/effects.h"
#include "gen/pixel_ops.h"

namespace vantor {

// Both blurs run in place from the top left, so the left and upper neighbours
// already hold this pass's values; that smear is part of the look.
void blur_image(uint32_t* image) {
#ifdef __wasm__
    // Only the left neighbour chains pixel to pixel: WebAssembly sums the other
    // three quarters of a row first, many pixels at a time (the sums are the
    // same in any order). x86 runs the plain loop faster than the two passes.
    uint32_t rest[320];
    for (int y = 1; y <= 198; ++y) {
        uint32_t* p = image + y * 320;
        for (int x = 1; x <= 318; ++x)
            rest[x] = quarter(p[x + 1]) + quarter(p[x + 320]) + quarter(p[x - 320]);
        uint32_t left = p[0];
        for (int x = 1; x <= 318; ++x) {
            left = quarter(left) + rest[x];
            p[x] = left;
        }
    }
#else
    for (int y = 1; y <= 198; ++y) {
        uint32_t* p = image + y * 320;
        for (int x = 1; x <= 318; ++x)
            p[x] =
                quarter(p[x - 1]) + quarter(p[x + 1]) + quarter(p[x + 320]) + quarter(p[x - 320]);
    }
#endif
}

// Addressing is linear: column 0 takes its left neighbour from column 255 of
// the row above, and columns 254 and 255 are never written.
void blur_texture(uint32_t* texture) {
    for (int y = 1; y <= 254; ++y) {
        uint32_t* p = texture + y * 256;
        for (int x = 0; x <= 253; ++x)
            p[x] =
                quarter(p[x - 1]) + quarter(p[x + 1]) + quarter(p[x + 256]) + quarter(p[x - 256]);
    }
}

void draw_glow_sprite(int cx, int cy, int16_t size, uint8_t red_shift, uint8_t green_shift,
                      uint8_t blue_shift, const uint32_t* sprite) {
    if (size < 1) return;
    // 8.8 steps through the 128 sprite pixels; u and v are 16-bit counters.
    const uint32_t step = 32768 / size;
    ClippedBlock block{cx - size / 2, cy - size / 2, size, size, 0, 0};
    if (!clip_block(block, step, step, SCREEN_W, SCREEN_H)) return;
    const auto [x, y, w, h, ustart, vstart] = block;
    // Every row reads the same sprite columns, and a channel whose shift is 8
    // or more adds nothing.
    uint16_t column[SCREEN_W];
    uint16_t u = static_cast<uint16_t>(ustart);
    for (int i = 0; i < w; ++i) {
        column[i] = static_cast<uint16_t>(u >> 8);
        u = static_cast<uint16_t>(u + step);
    }
    const uint32_t bs = blue_shift & 31u, gs = green_shift & 31u, rs = red_shift & 31u;
    const uint32_t bmask = bs < 8 ? 0xFFu : 0u, gmask = gs < 8 ? 0xFFu : 0u;
    const uint32_t rmask = rs < 8 ? 0xFFu : 0u;
    const uint32_t bshift = bs & 7u, gshift = gs & 7u, rshift = rs & 7u;
    const bool unshifted = (bs | gs | rs) == 0;
    uint16_t v = static_cast<uint16_t>(vstart);
    for (int row = 0; row < h; ++row) {
        const uint32_t* s = sprite + (v >> 8) * 128;
        v = static_cast<uint16_t>(v + step);
        uint32_t* d = frame.buffer + (y + row) * SCREEN_W + x;
        uint32_t light[SCREEN_W];
        // The shifted channels, top byte 0, then a saturating add of each byte,
        // which leaves the top byte of the picture as it was: loops the compiler
        // runs several pixels at a time. Unshifted (most glows) the channels
        // are the texel's own.
        if (unshifted) {
            for (int i = 0; i < w; ++i) light[i] = s[column[i]] & 0x00FFFFFFu;
        } else {
            for (int i = 0; i < w; ++i) light[i] = s[column[i]];
            for (int i = 0; i < w; ++i) {
                const uint32_t t = light[i];
                light[i] = (((t & 0xFFu) >> bshift) & bmask) |
                           ((((t >> 8) & 0xFFu) >> gshift) & gmask) << 8 |
                           ((((t >> 16) & 0xFFu) >> rshift) & rmask) << 16;
            }
        }
        uint8_t* db = reinterpret_cast<uint8_t*>(d);
        const uint8_t* lb = reinterpret_cast<const uint8_t*>(light);
        for (int i = 0; i < 4 * w; ++i) db[i] = add_saturating(db[i], lb[i]);
    }
}

void draw_scaled_image(int x, int y, int source_width, int source_height, int width, int height,
                       int first_row, uint8_t opaque, const uint32_t* source) {
    // The steps come from the unclipped size, so clipping never changes the scale.
    const int32_t du = width ? wrap_mul(source_width, 65536) / width : 0;
    const int32_t dv = height ? wrap_mul(source_height, 65536) / height : 0;
    ClippedBlock block{x, y, width, height, 0, 0};
    if (!clip_block(block, static_cast<uint32_t>(du), static_cast<uint32_t>(dv), SCREEN_W,
                    SCREEN_H))
        return;
    const auto [left, top, w, h, ustart, vstart] = block;
    uint32_t v = vstart;
    for (int row = 0; row < h; ++row) {
        const uint32_t* s = source + (first_row + static_cast<int>(v >> 16)) * source_width;
        uint32_t* d = frame.buffer + (top + row) * SCREEN_W + left;
        uint32_t u = ustart;
        if (opaque == 1) {
            for (int i = 0; i < w; ++i, u += static_cast<uint32_t>(du)) d[i] = s[u >> 16];
        } else {
            // Zero pixels are holes that let the picture underneath show.
            for (int i = 0; i < w; ++i, u += static_cast<uint32_t>(du)) {
                const uint32_t p = s[u >> 16];
                if (p) d[i] = p;
            }
        }
        v += static_cast<uint32_t>(dv);
    }
}

} // namespace vantor
