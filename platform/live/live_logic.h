// The decisions of the live platform that need no display: which Settings the
// options dialog's choices give, which of its controls are enabled, where the
// window and the full-screen picture go, which pixel format the off-screen
// surface takes and when the next refresh falls. The SDL and GTK code only wires
// these to windows and widgets.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/frame.h"
#include "core/settings.h"

namespace vantor {

// The list entry of a rate, with a blank on either side: " 44100 Hz ".
inline void format_rate_entry(int rate, char* text, int size) {
    std::snprintf(text, static_cast<size_t>(size), " %d Hz ", rate);
}

// Either radio button changed: the Windowed button's state sets fullscreen.
// Returns whether Doubled is enabled; its check is kept while it is disabled.
inline bool choose_mode(bool windowed_checked) {
    fullscreen = windowed_checked ? 0 : 1;
    return windowed_checked;
}

// START. A disabled Doubled box may still be checked, so the full-screen flag
// decides.
inline void apply_start(bool doubled_checked, bool stereo_checked, int rate_index) {
    if (doubled_checked && fullscreen == 0) {
        window_width = 640;
        window_height = 400;
    }
    if (!stereo_checked) device_flags = DEVICE_MONO;
    // A drop-down list always has a selection; anything else takes the default.
    if (rate_index < 0 || rate_index >= SAMPLE_RATE_COUNT) rate_index = DEFAULT_RATE_INDEX;
    sample_rate = sample_rates[rate_index];
}

struct PixelRect {
    int x, y, w, h;
};

// The window's client area, centred on a screen: each half truncated.
inline PixelRect centred_window(int screen_x, int screen_y, int screen_w, int screen_h, int w,
                                int h) {
    return {screen_x + screen_w / 2 - w / 2, screen_y + screen_h / 2 - h / 2, w, h};
}

// Where a picture of pic_w x pic_h goes on an output of out_w x out_h pixels:
// enlarged by the largest whole factor that fits, so that every picture pixel
// covers the same square of output pixels and stays crisp, and centred; the
// rest is black. An output smaller than the picture gets the largest picture of
// the same shape that fits.
inline PixelRect whole_multiple_rect(int out_w, int out_h, int pic_w, int pic_h) {
    if (out_w <= 0 || out_h <= 0 || pic_w <= 0 || pic_h <= 0) return {0, 0, 0, 0};
    int w = pic_w, h = pic_h;
    const int factor = out_w / pic_w < out_h / pic_h ? out_w / pic_w : out_h / pic_h;
    if (factor >= 1) {
        w *= factor;
        h *= factor;
    } else if (static_cast<int64_t>(out_w) * pic_h < static_cast<int64_t>(out_h) * pic_w) {
        w = out_w; // narrower than the picture
        h = static_cast<int>(static_cast<int64_t>(out_w) * pic_h / pic_w);
    } else {
        h = out_h;
        w = static_cast<int>(static_cast<int64_t>(out_h) * pic_w / pic_h);
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

// The 640x480 full-screen surface, which keeps its dot grid at whole factors.
inline PixelRect fullscreen_rect(int out_w, int out_h) {
    return whole_multiple_rect(out_w, out_h, FULL_W, FULL_H);
}

// The 320x200 window surface on a window's client area of any size.
inline PixelRect window_picture_rect(int out_w, int out_h) {
    return whole_multiple_rect(out_w, out_h, SCREEN_W, SCREEN_H);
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

} // namespace vantor
