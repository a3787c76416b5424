// Image effects the scenes apply each frame: blurs, additive glow sprites,
// scaled copies and the row jitter.
#pragma once
#include <cstdint>

namespace vantor {

void blur_image(uint32_t* image);     // 320x200, in place
void blur_texture(uint32_t* texture); // 256x256, in place
void draw_glow_sprite(int cx, int cy, int16_t size, uint8_t red_shift, uint8_t green_shift,
                      uint8_t blue_shift, const uint32_t* sprite);
void draw_scaled_image(int x, int y, int source_width, int source_height, int width, int height,
                       int first_row, uint8_t opaque, const uint32_t* source);
// Copies source into rows 1..200 of gen.jitter_image, each row pushed sideways by a
// random amount that follows timing.shake_level. Exactly 200 rand() calls.
void jitter_lines(const uint32_t* source);

} // namespace vantor
