// The capture's picture layouts: whole-factor enlargement by nearest
// neighbour, the 4:3 pixel aspect, and the full-screen dot grid as presented.
#include <gtest/gtest.h>

#include <vector>

#include "tools/capture/picture.h"

namespace vantor {
namespace {

// A presented 32-bit window frame whose pixel (x, y) is (y << 16) | x, with an X
// byte the demo carries along.
struct WindowFrame : testing::Test {
    std::vector<uint8_t> surface = std::vector<uint8_t>(SCREEN_PIXELS * 4);
    OfflineFrame frame{};
    void SetUp() override {
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x) {
                uint8_t* p = &surface[(y * SCREEN_W + x) * 4];
                p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(x >> 8);
                p[2] = static_cast<uint8_t>(y), p[3] = 0xAB;
            }
        frame.surface = surface.data();
        frame.width = SCREEN_W, frame.height = SCREEN_H, frame.pitch = SCREEN_W * 4;
        frame.bits = 32;
        frame.layout = Layout::window;
    }
    static uint32_t at(int x, int y) { return (static_cast<uint32_t>(y) << 16) | x; }
};

TEST_F(WindowFrame, WholeFactorBlocks) {
    const PictureLayout layout{3, false, false};
    int w, h;
    layout_size(layout, &w, &h);
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 600);
    std::vector<uint32_t> out(w * h);
    layout_picture(frame, layout, out.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(out[y * w + x], at(x / 3, y / 3)) << x << "," << y;
}

TEST_F(WindowFrame, FourThreeAspectRepeatsRowsByNearestNeighbour) {
    const PictureLayout layout{1, true, false};
    int w, h;
    layout_size(layout, &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    std::vector<uint32_t> out(w * h);
    layout_picture(frame, layout, out.data());
    // Every five source rows take six: the first of each five is doubled.
    const int rows[12] = {0, 0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9};
    for (int y = 0; y < 12; ++y) EXPECT_EQ(out[y * w + 7], at(7, rows[y])) << y;
    EXPECT_EQ(out[239 * w + 319], at(319, 199));
    // At five times, each source row is exactly six rows high.
    const PictureLayout five{5, true, false};
    layout_size(five, &w, &h);
    ASSERT_EQ(h, 1200);
    std::vector<uint32_t> big(w * h);
    layout_picture(frame, five, big.data());
    for (int y = 0; y < h; ++y) ASSERT_EQ(big[y * w + 12], at(2, y / 6)) << y;
}

TEST(CapturePicture, FullScreenIsTheDotGridAsPresented) {
    std::vector<uint8_t> surface(FULL_W * FULL_H * 4, 0);
    // The presentation puts source pixel (x, y) on (2x, 40 + 2y).
    std::vector<uint32_t> source(SCREEN_PIXELS, 0x00FF8040);
    convert_picture(reinterpret_cast<const uint8_t*>(source.data()), 32, Layout::fullscreen,
                    surface.data(), FULL_W * 4);
    OfflineFrame frame{};
    frame.surface = surface.data();
    frame.width = FULL_W, frame.height = FULL_H, frame.pitch = FULL_W * 4, frame.bits = 32;
    frame.layout = Layout::fullscreen;
    const PictureLayout layout{1, false, true};
    int w, h;
    layout_size(layout, &w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    std::vector<uint32_t> out(w * h);
    layout_picture(frame, layout, out.data());
    EXPECT_EQ(out[40 * w + 0], 0x00FF8040u);
    EXPECT_EQ(out[40 * w + 1], 0u);
    EXPECT_EQ(out[41 * w + 0], 0u);
    EXPECT_EQ(out[39 * w + 0], 0u);
    EXPECT_EQ(out[438 * w + 638], 0x00FF8040u);
    EXPECT_EQ(out[440 * w + 638], 0u);
}

} // namespace
} // namespace vantor
