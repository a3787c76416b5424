#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/numeric.h"
#include "core/timing.h"
#include "gen/effects.h"
#include "gen/gen_state.h"

namespace vantor {
namespace {

// Fills pixels with a reproducible pattern that uses all four bytes.
void fill_pattern(uint32_t* pixels, int count, uint32_t seed) {
    uint32_t s = seed;
    for (int i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        pixels[i] = s;
    }
}

TEST(BlurImage, BorderIsReadNeverWritten) {
    static uint32_t image[SCREEN_PIXELS], before[SCREEN_PIXELS];
    fill_pattern(image, SCREEN_PIXELS, 7);
    std::memcpy(before, image, sizeof image);
    blur_image(image);
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(image[x], before[x]) << x;
        EXPECT_EQ(image[199 * 320 + x], before[199 * 320 + x]) << x;
    }
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(image[y * 320], before[y * 320]) << y;
        EXPECT_EQ(image[y * 320 + 319], before[y * 320 + 319]) << y;
    }
    EXPECT_NE(image[100 * 320 + 100], before[100 * 320 + 100]);
}

TEST(BlurImage, InPlaceNeighboursAlreadyHoldNewValues) {
    static uint32_t image[SCREEN_PIXELS];
    std::memset(image, 0, sizeof image);
    image[5 * 320 + 5] = 0x00400000;
    blur_image(image);
    EXPECT_EQ(image[4 * 320 + 5], 0x00100000u); // above: a quarter from below
    EXPECT_EQ(image[5 * 320 + 4], 0x00100000u); // left: a quarter from the right
    // The pixel itself sums the new left and upper neighbours, not zeros.
    EXPECT_EQ(image[5 * 320 + 5], 0x00080000u);
}

TEST(BlurTexture, LinearLeftNeighbourAndUnwrittenEdges) {
    static uint32_t texture[65536];
    std::memset(texture, 0, sizeof texture);
    texture[4 * 256 + 255] = 0x00400000;
    blur_texture(texture);
    EXPECT_EQ(texture[5 * 256 + 0], 0x00100000u); // its left neighbour is (255, 4)
    EXPECT_EQ(texture[4 * 256 + 255], 0x00400000u);

    static uint32_t before[65536];
    fill_pattern(texture, 65536, 3);
    std::memcpy(before, texture, sizeof texture);
    blur_texture(texture);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(texture[i], before[i]);                         // row 0
        EXPECT_EQ(texture[255 * 256 + i], before[255 * 256 + i]); // row 255
        EXPECT_EQ(texture[i * 256 + 254], before[i * 256 + 254]); // column 254
        EXPECT_EQ(texture[i * 256 + 255], before[i * 256 + 255]); // column 255
    }
    EXPECT_NE(texture[1 * 256 + 0], before[1 * 256 + 0]); // column 0 is written
}

class GlowSprite : public ::testing::Test {
  protected:
    void SetUp() override { std::memset(frame.buffer, 0, sizeof frame.buffer); }
    static uint32_t sprite[128 * 128];
};
uint32_t GlowSprite::sprite[128 * 128];

TEST_F(GlowSprite, ClippedAtTheTopLeftCorner) {
    // Blue holds the sprite column, green its row.
    for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 128; ++c) sprite[r * 128 + c] = static_cast<uint32_t>(r << 8 | c);
    draw_glow_sprite(0, 0, 64, 0, 0, 0, sprite);
    for (int y = 0; y < 33; ++y) {
        for (int x = 0; x < 33; ++x) {
            const uint32_t expected =
                x < 32 && y < 32 ? static_cast<uint32_t>((64 + 2 * y) << 8 | (64 + 2 * x)) : 0;
            ASSERT_EQ(frame.buffer[y * 320 + x], expected) << x << "," << y;
        }
    }
}

TEST_F(GlowSprite, ShiftsAndSaturation) {
    struct Case {
        uint32_t pixel, sprite_value;
        uint8_t red_shift, green_shift, blue_shift;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xAB123456, 0x00FFFFFF, 8, 0, 0, 0xAB12FFFF},    // red switched off, top byte kept
        {0x00F0F0F0, 0x00303030, 0, 0, 0, 0x00FFFFFF},    // 240 + 48 saturates
        {0x00000000, 0x00808080, 0, 1, 2, 0x00804020},    // orange glow
        {0x00000000, 0x00808080, 40, 33, 32, 0x00004080}, // counts modulo 32
    };
    for (const Case& c : cases) {
        for (uint32_t& s : sprite) s = c.sprite_value;
        frame.buffer[100 * 320 + 160] = c.pixel;
        draw_glow_sprite(160, 100, 4, c.red_shift, c.green_shift, c.blue_shift, sprite);
        EXPECT_EQ(frame.buffer[100 * 320 + 160], c.expected) << std::hex << c.expected;
    }
}

TEST_F(GlowSprite, NothingBelowSizeOneOrOffScreen) {
    for (uint32_t& s : sprite) s = 0x00FFFFFF;
    draw_glow_sprite(160, 100, 0, 0, 0, 0, sprite);
    draw_glow_sprite(160, 100, -5, 0, 0, 0, sprite);
    draw_glow_sprite(-40, 100, 64, 0, 0, 0, sprite);
    draw_glow_sprite(400, 300, 64, 0, 0, 0, sprite);
    for (uint32_t p : frame.buffer) ASSERT_EQ(p, 0u);
}

class ScaledImage : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(frame.buffer, 0, sizeof frame.buffer);
        for (int i = 0; i < 16; ++i) source[i] = static_cast<uint32_t>(0x100 + i); // 4x4
    }
    uint32_t source[16];
};

TEST_F(ScaledImage, WidthOrHeightZeroDrawsNothing) {
    draw_scaled_image(10, 10, 4, 4, 0, 8, 0, 1, source);
    draw_scaled_image(10, 10, 4, 4, 8, 0, 0, 1, source);
    for (uint32_t p : frame.buffer) ASSERT_EQ(p, 0u);
}

TEST_F(ScaledImage, ClippingKeepsTheScale) {
    // 4x4 doubled to 8x8 with the left two columns and top two rows cut off.
    draw_scaled_image(-2, -2, 4, 4, 8, 8, 0, 1, source);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const uint32_t expected = x < 6 && y < 6 ? source[(y + 2) / 2 * 4 + (x + 2) / 2] : 0;
            ASSERT_EQ(frame.buffer[y * 320 + x], expected) << x << "," << y;
        }
}

TEST_F(ScaledImage, FirstRowAndTransparentZeros) {
    source[2 * 4 + 1] = 0;
    for (int x = 0; x < 4; ++x) frame.buffer[x] = 0xDEAD;
    // Rows 2 and 3 of the source, unscaled, non-opaque: the zero is a hole.
    draw_scaled_image(0, 0, 4, 2, 4, 2, 2, 0, source);
    EXPECT_EQ(frame.buffer[0], source[8]);
    EXPECT_EQ(frame.buffer[1], 0xDEADu);
    EXPECT_EQ(frame.buffer[320 + 3], source[15]);
    draw_scaled_image(0, 0, 4, 2, 4, 2, 2, 1, source);
    EXPECT_EQ(frame.buffer[1], 0u); // opaque copies the zero
}

class JitterLines : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_shake = timing.shake_level;
        fill_pattern(source, SCREEN_PIXELS, 11);
        for (uint32_t& p : gen.jitter_image) p = 0xEEEEEEEE;
    }
    void TearDown() override { timing.shake_level = saved_shake; }
    float saved_shake;
    static uint32_t source[SCREEN_PIXELS];
};
uint32_t JitterLines::source[SCREEN_PIXELS];

TEST_F(JitterLines, BelowShakeOneIsAPlainCopy) {
    timing.shake_level = 0.9f;
    srand(1234);
    jitter_lines(source);
    EXPECT_EQ(std::memcmp(gen.jitter_image + 320, source, sizeof source), 0);
    EXPECT_EQ(gen.jitter_image[0], 0xEEEEEEEEu); // spare rows untouched
    EXPECT_EQ(gen.jitter_image[201 * 320], 0xEEEEEEEEu);
    // It still takes 200 numbers from the generator.
    srand(1234);
    for (int i = 0; i < 200; ++i) rand();
    const uint32_t expected_seed = rand_seed();
    srand(1234);
    timing.shake_level = 0.0f;
    jitter_lines(source);
    EXPECT_EQ(rand_seed(), expected_seed);
}

TEST_F(JitterLines, RowsShiftWithinTheRangeAndMarginsKeepOldContent) {
    timing.shake_level = 8.5f; // range 9: shifts -4 to 4
    srand(99);
    int seen_min = 0, seen_max = 0;
    std::vector<int> shifts;
    for (int i = 0; i < 200; ++i) shifts.push_back(rand() % 9 - 4);
    srand(99);
    jitter_lines(source);
    for (int i = 0; i < 200; ++i) {
        const int s = shifts[i];
        seen_min = std::min(seen_min, s);
        seen_max = std::max(seen_max, s);
        const uint32_t* row = gen.jitter_image + (i + 1) * 320;
        for (int x = 0; x < 320; ++x) {
            const int from = x - s;
            const uint32_t expected = from >= 0 && from < 320 ? source[i * 320 + from] : 0xEEEEEEEE;
            ASSERT_EQ(row[x], expected) << "row " << i << " x " << x << " shift " << s;
        }
    }
    EXPECT_EQ(seen_min, -4);
    EXPECT_EQ(seen_max, 4);
}

TEST_F(JitterLines, ShiftsOfAWholeRowLeaveTheRow) {
    timing.shake_level = 5000.0f; // far beyond what any scene uses
    srand(5);
    jitter_lines(source);
    srand(5);
    for (int i = 0; i < 200; ++i) {
        const int s = rand() % 5001 - 2500;
        if (s >= 320 || s <= -320) {
            ASSERT_EQ(gen.jitter_image[(i + 1) * 320], 0xEEEEEEEEu) << i;
            ASSERT_EQ(gen.jitter_image[(i + 1) * 320 + 319], 0xEEEEEEEEu) << i;
        }
    }
}

} // namespace
} // namespace vantor
