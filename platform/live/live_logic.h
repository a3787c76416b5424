// The decisions of the live platform that need no display: where the window
// goes, which pixel format the off-screen surface takes, when the next refresh
// falls and how the progress dialog is drawn. The SDL and GTK code only wires
// these to windows and widgets. What the options mean, and where the picture
// goes on an output, the web platform shares: core/settings.h and
// core/placement.h.
#pragma once
#include <cstdint>

#include "core/placement.h"
#include "core/settings.h"

namespace vantor {

// The window's client area, centred on a screen: each half truncated.
inline PixelRect centred_window(int screen_x, int screen_y, int screen_w, int screen_h, int w,
                                int h) {
    return {screen_x + screen_w / 2 - w / 2, screen_y + screen_h / 2 - h / 2, w, h};
}

// The bit depth of the off-screen surface for a desktop of bytes_per_pixel with
// the given colour masks, or 0 when the window cannot run on it. A window needs
// 16-bit 5-6-5, packed 24-bit or 32-bit pixels; full screen always runs, at 24
// bits where the desktop is packed 24-bit and at 32 bits otherwise.
inline int choose_display_bits(int bytes_per_pixel, uint32_t red_mask, uint32_t green_mask,
                               uint32_t blue_mask, bool full) {
    if (full) return bytes_per_pixel == 3 ? 24 : 32;
    switch (bytes_per_pixel) {
    case 2:
        return (red_mask | green_mask | blue_mask) == 0xFFFF ? 16 : 0;
    case 3:
        return 24;
    case 4:
        return 32;
    default:
        return 0;
    }
}

// The first tick of a refresh grid (origin + k x period, k whole) that lies
// after now. All in milliseconds.
inline double next_refresh_tick(double now, double origin, double period) {
    if (period <= 0.0) return now;
    if (now < origin) return origin;
    const double k = static_cast<double>(static_cast<int64_t>((now - origin) / period)) + 1.0;
    return origin + k * period;
}

// The refresh period in milliseconds for a reported rate in Hz; displays that
// report none are taken as 60 Hz.
inline double refresh_period_ms(int rate_hz) {
    return 1000.0 / (rate_hz > 0 ? rate_hz : 60);
}

// The progress dialog's bar in client pixels: a black frame around the area the
// white bar fills, 285 pixels at its end.
inline constexpr PixelRect PROGRESS_FRAME = {7, 9, 287, 18};
inline constexpr int PROGRESS_BAR_X = 8, PROGRESS_BAR_Y = 10, PROGRESS_BAR_H = 16;
inline constexpr int PROGRESS_CLIENT_W = 301, PROGRESS_CLIENT_H = 34;
// The bar is drawn one step behind the 286 steps, so it ends 285 wide: it then
// touches the frame's right edge from inside, and the frame fits the client.
static_assert(PROGRESS_BAR_X + 285 == PROGRESS_FRAME.x + PROGRESS_FRAME.w - 1);
static_assert(PROGRESS_BAR_Y + PROGRESS_BAR_H == PROGRESS_FRAME.y + PROGRESS_FRAME.h - 1);
static_assert(PROGRESS_FRAME.x + PROGRESS_FRAME.w <= PROGRESS_CLIENT_W);

} // namespace vantor
