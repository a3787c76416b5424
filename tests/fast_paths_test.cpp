// The per-frame loops that were rewritten for speed, each against a plain
// version written straight from its definition, on pictures of random bytes
// (the top byte included), so that any pixel the fast loop gets wrong shows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/numeric.h"
#include "core/timing.h"

namespace vantor {
namespace {

void fill_random(uint32_t* p, int n, uint32_t seed) {
    uint32_t x = seed;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        p[i] = x ^ (x >> 13);
    }
}

void plain_convert(const uint8_t* source, int bits, Layout layout, uint8_t* dest, int pitch) {
    const bool full = layout == Layout::fullscreen;
    const int bytes = bits / 8;
    if (bits != 16 && bits != 24 && bits != 32) return;
    for (int y = 0; y < SCREEN_H; ++y) {
        for (int x = 0; x < SCREEN_W; ++x) {
            const uint8_t* s = source + (y * SCREEN_W + x) * 4;
            uint8_t* d = dest + static_cast<long>(full ? 40 + 2 * y : y) * pitch +
                         (full ? 2 * x : x) * bytes;
            if (bits == 16) {
                const int w = (s[2] >> 3) << 11 | (s[1] >> 2) << 5 | (s[0] >> 3);
                d[0] = static_cast<uint8_t>(w);
                d[1] = static_cast<uint8_t>(w >> 8);
            } else {
                for (int k = 0; k < bytes; ++k) d[k] = s[k];
            }
        }
    }
}

TEST(FastPaths, ConvertPictureMatchesThePlainLoopInEveryFormat) {
    static uint32_t picture[SCREEN_PIXELS + 1];
    fill_random(picture, SCREEN_PIXELS + 1, 7);
    // One byte in: sources need not be aligned.
    const uint8_t* source = reinterpret_cast<const uint8_t*>(picture) + 1;
    for (const Layout layout : {Layout::window, Layout::fullscreen}) {
        for (const int bits : {16, 24, 32, 8}) {
            const bool full = layout == Layout::fullscreen;
            const int pitch = (full ? FULL_W : SCREEN_W) * (bits / 8) + 20; // padded rows
            const size_t size = static_cast<size_t>(pitch) * (full ? FULL_H : SCREEN_H);
            std::vector<uint8_t> fast(size), plain(size);
            for (size_t i = 0; i < size; ++i) fast[i] = plain[i] = static_cast<uint8_t>(i * 37);
            convert_picture(source, bits, layout, fast.data(), pitch);
            plain_convert(source, bits, layout, plain.data(), pitch);
            EXPECT_TRUE(fast == plain) << bits << " bits, full screen " << full;
        }
    }
}

TEST(FastPaths, FadeFrameMatchesTheTableLookups) {
    build_fade_tables();
    static uint32_t image[SCREEN_PIXELS + 640], expected[SCREEN_PIXELS + 640];
    for (const uint8_t white : {0, 1, 7}) {
        for (const int32_t level : {0, 1, 3, 64, 127, 128, 200, 254, 255, 0x1FF, -2}) {
            fill_random(image, SCREEN_PIXELS + 640, static_cast<uint32_t>(level * 3 + white));
            std::memcpy(expected, image, sizeof image);
            const uint8_t* row =
                white ? fade_add_table[level & 0xFF] : fade_sub_table[level & 0xFF];
            uint8_t* e = reinterpret_cast<uint8_t*>(expected) + 1280;
            for (int i = 0; i < SCREEN_PIXELS * 4; ++i) e[i] = row[e[i]];
            fade_white = white;
            fade_frame(level, image, 1280);
            EXPECT_EQ(std::memcmp(image, expected, sizeof image), 0) << int(white) << " " << level;
        }
    }
    fade_white = 0;
}

} // namespace
} // namespace vantor
