// The emblem is drawn from a few integer shapes when the program starts, so the
// program carries the shapes rather than the 12 KB picture: a rounded frame, a
// ring round a lit diamond, five chevrons growing brighter and three bars
// narrowing to a dot.
#include "data/side_logo.h"

namespace vantor {

namespace {

using Picture = std::array<uint8_t, SIDE_LOGO_W * SIDE_LOGO_H>;

int iabs(int v) {
    return v < 0 ? -v : v;
}
int clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Inside the rectangle x0..x1, y0..y1 with corners rounded to radius r.
bool inside_rounded(int x, int y, int x0, int y0, int x1, int y1, int r) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const int dx = x - clamp(x, x0 + r, x1 - r);
    const int dy = y - clamp(y, y0 + r, y1 - r);
    return dx * dx + dy * dy <= r * r;
}

int emblem_pixel(int x, int y) {
    constexpr int cx = 32;
    if (inside_rounded(x, y, 1, 1, 62, 187, 12) && !inside_rounded(x, y, 4, 4, 59, 184, 9))
        return 200;
    // Ring with a diamond lit towards its centre.
    const int dx = x - cx, dy = y - 36;
    const int d2 = dx * dx + dy * dy;
    if (d2 >= 17 * 17 && d2 <= 22 * 22) return 230;
    const int manhattan = iabs(dx) + iabs(dy);
    if (manhattan <= 11) return 150 + (11 - manhattan) * 9;
    // Chevrons pointing down, each brighter than the one above.
    for (int k = 0; k < 5; ++k) {
        const int top = 66 + 15 * k;
        const int band = (y - top) * 2 - iabs(x - cx);
        if (iabs(x - cx) <= 22 && band >= 0 && band < 10) return 120 + 25 * k;
    }
    // Bars narrowing to a dot.
    constexpr int bar_top[4] = {146, 156, 166, 176};
    constexpr int bar_half[4] = {20, 14, 8, 2};
    constexpr int bar_grey[4] = {210, 180, 150, 255};
    for (int k = 0; k < 4; ++k)
        if (y >= bar_top[k] && y < bar_top[k] + 5 && iabs(x - cx) <= bar_half[k])
            return bar_grey[k];
    return 0;
}

Picture draw_side_logo() {
    Picture p{};
    for (int y = 0; y < SIDE_LOGO_H; ++y)
        for (int x = 0; x < SIDE_LOGO_W; ++x)
            p[y * SIDE_LOGO_W + x] = static_cast<uint8_t>(emblem_pixel(x, y));
    return p;
}

} // namespace

// Drawn before main: the only use is in the blob scene, long after.
const Picture side_logo = draw_side_logo();

} // namespace vantor
