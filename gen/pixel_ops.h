// Byte-wise pixel arithmetic shared by the image effects and the texture
// primitives. Pixels are 0x00RRGGBB with a top byte the operations carry along.
#pragma once
#include <cstdint>

namespace vantor {

// Each byte divided by 4, rounded down: four of these never overflow a byte.
inline uint32_t quarter(uint32_t p) {
    return (p >> 2) & 0x3F3F3F3Fu;
}

// Each byte halved, rounded down.
inline uint32_t half(uint32_t p) {
    return (p >> 1) & 0x7F7F7F7Fu;
}

// A byte shifted right by s, the count taken modulo 32: counts of 8 or more
// give 0, which callers use to switch a colour channel off.
inline uint32_t byte_shift_right(uint32_t byte, uint32_t s) {
    s &= 31;
    return s >= 8 ? 0 : (byte & 0xFFu) >> s;
}

// The low 8 bits of k * 2^s, the count taken modulo 32 (8 and up give 0).
inline uint32_t byte_shift_left(uint32_t k, uint32_t s) {
    s &= 31;
    return s >= 8 ? 0 : (k << s) & 0xFFu;
}

// Adds the colour bytes of a sprite texel, each shifted right by its own
// count, into p with saturation at 255. The top byte of p is kept.
inline uint32_t add_shifted_saturating(uint32_t p, uint32_t s, uint32_t red_shift,
                                       uint32_t green_shift, uint32_t blue_shift) {
    uint32_t b = (p & 0xFF) + byte_shift_right(s, blue_shift);
    uint32_t g = ((p >> 8) & 0xFF) + byte_shift_right(s >> 8, green_shift);
    uint32_t r = ((p >> 16) & 0xFF) + byte_shift_right(s >> 16, red_shift);
    if (b > 255) b = 255;
    if (g > 255) g = 255;
    if (r > 255) r = 255;
    return (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// A w x h block drawn at (x, y) while stepping through its source by du and dv
// per pixel, cut to a target of width x height. The starts are the steps over
// the columns and rows cut off at the left and top, so clipping never changes
// where a pixel samples. False when nothing is left to draw.
struct ClippedBlock {
    int x, y, w, h;
    uint32_t ustart, vstart;
};

inline bool clip_block(ClippedBlock& b, uint32_t du, uint32_t dv, int width, int height) {
    b.ustart = b.vstart = 0;
    if (b.x + b.w > width) b.w = width - b.x;
    if (b.y + b.h > height) b.h = height - b.y;
    if (b.x < 0) {
        b.w += b.x;
        b.ustart = du * static_cast<uint32_t>(-b.x);
        b.x = 0;
    }
    if (b.y < 0) {
        b.h += b.y;
        b.vstart = dv * static_cast<uint32_t>(-b.y);
        b.y = 0;
    }
    return b.w > 0 && b.h > 0;
}

} // namespace vantor
