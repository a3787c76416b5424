// The tall grey emblem at the right edge of the blob scene.
#pragma once
#include <array>
#include <cstdint>

namespace vantor {

inline constexpr int SIDE_LOGO_W = 64;
inline constexpr int SIDE_LOGO_H = 189;

// One grey level per pixel, row after row, on black.
extern const std::array<uint8_t, SIDE_LOGO_W * SIDE_LOGO_H> side_logo;

} // namespace vantor
