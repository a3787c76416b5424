#include <gtest/gtest.h>

#include <span>

#include "core/placement.h"

namespace vantor {
namespace {

// An output size and where the picture goes on it.
struct PlacementCase {
    int out_w, out_h;
    PixelRect rect;
};

void expect_placements(PixelRect (*place)(int, int), std::span<const PlacementCase> cases) {
    for (const PlacementCase& c : cases) {
        const PixelRect r = place(c.out_w, c.out_h);
        EXPECT_EQ(r.x, c.rect.x) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.y, c.rect.y) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.w, c.rect.w) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(r.h, c.rect.h) << c.out_w << "x" << c.out_h;
    }
}

TEST(Placement, FullScreenTakesTheLargestWholeFactor) {
    const PlacementCase cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1024, 768, {192, 144, 640, 480}},
        {1920, 1080, {320, 60, 1280, 960}},
        {2560, 1440, {320, 0, 1920, 1440}},
        {3840, 2160, {640, 120, 2560, 1920}},
        {1280, 960, {0, 0, 1280, 960}},
        {600, 480, {0, 15, 600, 450}}, // smaller than the picture: fitted, same shape
        {0, 0, {0, 0, 0, 0}},
    };
    expect_placements(fullscreen_rect, cases);
}

TEST(Placement, WindowPictureTakesTheLargestWholeFactor) {
    const PlacementCase cases[] = {
        {320, 200, {0, 0, 320, 200}},
        {640, 400, {0, 0, 640, 400}},     // the doubled window
        {639, 400, {159, 100, 320, 200}}, // a pixel short of twice: once, centred
        {800, 600, {80, 100, 640, 400}},
        {2560, 1440, {160, 20, 2240, 1400}}, // maximised on 1440p: seven times
        {3840, 2160, {320, 80, 3200, 2000}}, // 4K: ten times
        {2560, 1387, {320, 93, 1920, 1200}}, // a title bar and a panel taken off: six times
        {160, 200, {0, 50, 160, 100}},       // narrower than the picture: fitted, same shape
        {320, 100, {80, 0, 160, 100}},       // lower than the picture
        {1, 1, {0, 0, 1, 0}},
        {-5, 200, {0, 0, 0, 0}},
    };
    expect_placements(window_picture_rect, cases);
}

} // namespace
} // namespace vantor
