// The program icon: a tinted glow with a ring and four soft rays on a clear
// background, computed from a formula so that the window, the dialogs and the
// desktop file all show the same picture on every build.
#pragma once
#include <cmath>
#include <cstdint>

namespace vantor {

inline constexpr int ICON_SIZE = 64;
inline constexpr int MAX_ICON_SIZE = 256;

// Fills rgba with size x size pixels of four bytes R, G, B, A (straight alpha),
// top row first. The formula works on the unit disc, so every size shows the
// same picture, sampled at its own resolution.
inline void build_program_icon(uint8_t* rgba, int size) {
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = (x - c) / c, dy = (y - c) / c;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double core = std::exp(-r * r * 14.0);
            const double ring = std::exp(-(r - 0.62) * (r - 0.62) * 260.0) * 0.8;
            const double rays = (std::exp(-dx * dx * 220.0) + std::exp(-dy * dy * 220.0)) *
                                (r < 1.0 ? (1.0 - r) : 0.0) * 0.9;
            const double halo = r < 1.0 ? (1.0 - r) * 0.35 : 0.0;
            double v = core + ring + rays + halo;
            if (v > 1.0) v = 1.0;
            // White at the heart, through amber to a deep violet edge.
            const double red = std::fmin(1.0, v * 1.6);
            const double green = std::fmin(1.0, v * v * 1.5);
            const double blue = std::fmin(1.0, 0.35 * v + v * v * v * 1.2);
            uint8_t* p = rgba + (y * size + x) * 4;
            p[0] = static_cast<uint8_t>(red * 255.0 + 0.5);
            p[1] = static_cast<uint8_t>(green * 255.0 + 0.5);
            p[2] = static_cast<uint8_t>(blue * 255.0 + 0.5);
            p[3] = static_cast<uint8_t>(std::fmin(1.0, v * 1.8) * 255.0 + 0.5);
        }
    }
}

// The icon of the window and the dialogs.
inline void build_program_icon(uint8_t* rgba) {
    build_program_icon(rgba, ICON_SIZE);
}

} // namespace vantor
