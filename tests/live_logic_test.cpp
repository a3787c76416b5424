#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "core/frame.h"
#include "core/precalc.h"
#include "core/settings.h"
#include "platform/live/live_logic.h"
#include "platform/live/program_icon.h"

namespace vantor {
namespace {

// The options dialog's choices, as the user makes them, and the Settings START
// gives.
class OptionsDialog : public ::testing::Test {
  protected:
    void SetUp() override { reset_settings(); }
    void TearDown() override { reset_settings(); }
};

TEST_F(OptionsDialog, UntouchedGivesAWindowAt44100HzStereo) {
    apply_start(false, true, DEFAULT_RATE_INDEX);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(window_width, 320);
    EXPECT_EQ(window_height, 200);
    EXPECT_EQ(sample_rate, 44100);
    EXPECT_EQ(device_flags, 0);
}

TEST_F(OptionsDialog, DoubledOnlyInAWindow) {
    EXPECT_TRUE(choose_mode(true));
    apply_start(true, true, DEFAULT_RATE_INDEX);
    EXPECT_EQ(window_width, 640);
    EXPECT_EQ(window_height, 400);

    // Doubled, then Fullscreen: Doubled is disabled (its check kept) and ignored.
    reset_settings();
    EXPECT_FALSE(choose_mode(false));
    apply_start(true, true, DEFAULT_RATE_INDEX);
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(window_width, 320);
    EXPECT_EQ(window_height, 200);

    // Windowed again enables it, and the kept check doubles the window.
    reset_settings();
    choose_mode(false);
    EXPECT_TRUE(choose_mode(true));
    apply_start(true, true, DEFAULT_RATE_INDEX);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(window_width, 640);
}

TEST_F(OptionsDialog, MonoAndEachSampleRate) {
    apply_start(false, false, DEFAULT_RATE_INDEX);
    EXPECT_EQ(device_flags, 2);

    const int expected[4] = {11025, 22050, 44100, 48000};
    const char* entries[4] = {" 11025 Hz ", " 22050 Hz ", " 44100 Hz ", " 48000 Hz "};
    for (int k = 0; k < 4; ++k) {
        reset_settings();
        apply_start(false, true, k);
        EXPECT_EQ(sample_rate, expected[k]) << k;
        char text[32];
        format_rate_entry(sample_rates[k], text, sizeof text);
        EXPECT_STREQ(text, entries[k]);
    }
    // No selection at all falls back to the default rather than reading outside
    // the list.
    apply_start(false, true, -1);
    EXPECT_EQ(sample_rate, 44100);
}

TEST(LiveGeometry, WindowIsCentredWithTruncatedHalves) {
    const PixelRect doubled = centred_window(0, 0, 1024, 768, 640, 400);
    EXPECT_EQ(doubled.x, 192);
    EXPECT_EQ(doubled.y, 184);
    const PixelRect odd = centred_window(100, 0, 1023, 767, 320, 200);
    EXPECT_EQ(odd.x, 100 + 511 - 160);
    EXPECT_EQ(odd.y, 383 - 100);
}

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

TEST(LiveGeometry, FullScreenTakesTheLargestWholeFactor) {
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

TEST(LiveGeometry, WindowPictureTakesTheLargestWholeFactor) {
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

TEST(LiveGeometry, DisplayBitsFromTheDesktopFormat) {
    struct Case {
        int bytes;
        uint32_t r, g, b;
        bool full;
        int bits;
    };
    const Case cases[] = {
        {2, 0xF800, 0x07E0, 0x001F, false, 16}, // 5-6-5
        {2, 0x7C00, 0x03E0, 0x001F, false, 0},  // 5-5-5 refuses a window
        {2, 0x0F00, 0x00F0, 0x000F, false, 0},  // 4-4-4
        {1, 0, 0, 0, false, 0},
        {3, 0xFF0000, 0xFF00, 0xFF, false, 24},
        {4, 0xFF0000, 0xFF00, 0xFF, false, 32},
        {2, 0x7C00, 0x03E0, 0x001F, true, 32}, // full screen always starts
        {2, 0xF800, 0x07E0, 0x001F, true, 32},
        {3, 0xFF0000, 0xFF00, 0xFF, true, 24},
        {4, 0xFF0000, 0xFF00, 0xFF, true, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_display_bits(c.bytes, c.r, c.g, c.b, c.full), c.bits)
            << c.bytes << " bytes, full " << c.full;
}

TEST(LiveGeometry, RetraceTicksFollowTheRefreshRate) {
    const double period = refresh_period_ms(60);
    EXPECT_DOUBLE_EQ(refresh_period_ms(0), period); // no rate reported: 60 Hz
    EXPECT_DOUBLE_EQ(refresh_period_ms(144), 1000.0 / 144);
    EXPECT_DOUBLE_EQ(next_refresh_tick(0.0, 0.0, period), period);
    EXPECT_DOUBLE_EQ(next_refresh_tick(20.0, 0.0, period), 2 * period);
    EXPECT_DOUBLE_EQ(next_refresh_tick(2 * period, 0.0, period), 3 * period); // on a tick: the next
    EXPECT_DOUBLE_EQ(next_refresh_tick(5.0, 10.0, period), 10.0);
}

TEST(LiveGeometry, ProgressBarFillsItsFrameAtTheEnd) {
    // 286 steps in all; the bar is drawn one step behind, so it ends 285 wide,
    // touching the frame's right edge from inside.
    EXPECT_EQ(PROGRESS_BAR_X + 285, PROGRESS_FRAME.x + PROGRESS_FRAME.w - 1);
    EXPECT_EQ(PROGRESS_BAR_Y + PROGRESS_BAR_H, PROGRESS_FRAME.y + PROGRESS_FRAME.h - 1);
    EXPECT_LE(PROGRESS_FRAME.x + PROGRESS_FRAME.w, PROGRESS_CLIENT_W);
}

TEST(ProgramIcon, IsTheSameOnEveryBuildAndClearAtTheCorners) {
    static uint8_t a[ICON_SIZE * ICON_SIZE * 4], b[ICON_SIZE * ICON_SIZE * 4];
    build_program_icon(a);
    build_program_icon(b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(a[3], 0); // top-left corner transparent
    const uint8_t* centre = a + ((ICON_SIZE / 2) * ICON_SIZE + ICON_SIZE / 2) * 4;
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[3], 255);
}

} // namespace
} // namespace vantor
