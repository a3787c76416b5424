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

// (b x Factor) >> 16 for a byte b, worked in 16 bits: b x Factor is
// b x (Factor >> 8) x 256 + b x (Factor & 255), and the low part is shifted
// down first, which loses nothing of the whole's top half. No step passes 16
// bits, so vector code keeps eight lanes where the full product needs four.
template <uint32_t Factor> inline uint8_t byte_product_high_16(uint8_t b) {
    static_assert(Factor < 65536 && (Factor >> 8) * 255 + 254 < 65536);
    const uint16_t low = static_cast<uint16_t>(static_cast<uint16_t>(b * (Factor & 255u)) >> 8);
    return static_cast<uint8_t>(static_cast<uint16_t>(b * (Factor >> 8) + low) >> 8);
}

// (b x Factor) >> 16 for a byte b: x86 has a 16-bit high-half multiply
// (pmulhuw) for the full product; WebAssembly has none and takes the 16-bit way.
template <uint32_t Factor> inline uint8_t byte_product_high(uint8_t b) {
#ifdef __wasm__
    return byte_product_high_16<Factor>(b);
#else
    static_assert(Factor < 65536);
    return static_cast<uint8_t>((uint32_t{b} * Factor) >> 16);
#endif
}

// Each colour byte b of count pixels becomes (b x Factor) >> 16 and the top
// bytes stay: a run of pixels is copied out, scaled whole as bytes, and put
// back under the old top bytes, loops that vector code runs many bytes at a
// time where a table look-up per byte cannot.
template <uint32_t Factor> void scale_colour_bytes(uint32_t* pixels, int count) {
    constexpr int RUN = 320;
    alignas(16) uint32_t run[RUN];
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(run);
    for (int start = 0; start < count; start += RUN) {
        uint32_t* p = pixels + start;
        const int n = count - start < RUN ? count - start : RUN;
        for (int x = 0; x < n; ++x) run[x] = p[x];
        for (int i = 0; i < 4 * n; ++i) bytes[i] = byte_product_high<Factor>(bytes[i]);
        for (int x = 0; x < n; ++x) p[x] = (p[x] & 0xFF000000u) | (run[x] & 0x00FFFFFFu);
    }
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
