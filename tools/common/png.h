// Writes pictures of 0x00RRGGBB pixels as 8-bit RGB PNG files.
#pragma once
#include <cstdint>

namespace vantor {

// pixels: height rows of width pixels, top row first. False when the file could
// not be written.
bool write_png(const char* path, const uint32_t* pixels, int width, int height);

} // namespace vantor
