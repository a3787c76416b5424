// Where the picture goes on an output of any size: the desktop's window and
// full screen and the page's canvas take the same rule.
#pragma once
#include <cstdint>

#include "core/frame.h"

namespace vantor {

struct PixelRect {
    int x, y, w, h;
};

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

} // namespace vantor
