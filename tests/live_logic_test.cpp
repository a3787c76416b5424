#include <gtest/gtest.h>

#include <cstdint>

#include "core/precalc.h"
#include "platform/live/live_logic.h"
#include "platform/live/program_icon.h"

namespace vantor {
namespace {

TEST(LiveGeometry, WindowIsCentredWithTruncatedHalves) {
    const PixelRect doubled = centred_window(0, 0, 1024, 768, 640, 400);
    EXPECT_EQ(doubled.x, 192);
    EXPECT_EQ(doubled.y, 184);
    const PixelRect odd = centred_window(100, 0, 1023, 767, 320, 200);
    EXPECT_EQ(odd.x, 100 + 511 - 160);
    EXPECT_EQ(odd.y, 383 - 100);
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

// The desktop's icon theme, its windows and the page's manifest icons are all
// drawn from this formula, on every architecture: a digest of its pixels pins
// it, so that a change to it, or a platform that computes it otherwise, shows.
TEST(ProgramIcon, HasTheSamePixelsOnEveryBuildAndIsClearAtTheCorners) {
    static uint8_t icon[ICON_SIZE * ICON_SIZE * 4];
    build_program_icon(icon);
    uint64_t digest = 0xcbf29ce484222325u; // FNV-1a
    for (uint8_t byte : icon) digest = (digest ^ byte) * 0x100000001b3u;
    EXPECT_EQ(digest, 0x53fbb3ce57c5cccdu) << std::hex << digest;
    EXPECT_EQ(icon[3], 0); // top-left corner transparent
    const uint8_t* centre = icon + ((ICON_SIZE / 2) * ICON_SIZE + ICON_SIZE / 2) * 4;
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[3], 255);
}

} // namespace
} // namespace vantor
