#include "scenes/swirl.h"

#include <cmath>

#include "core/numeric.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "gen/effects.h"
#include "gen/sprites.h"
#include "platform/platform.h"
#include "scenes/tunnel.h"

namespace vantor {

float swirl_time = 0.0f;
uint8_t swirl_dim_table[256];
int32_t ray_zoom_tables[RAY_LAYERS][SCREEN_PIXELS];
uint8_t ray_divide_tables[RAY_LAYERS][RAY_DIVIDE_ENTRIES];

namespace {

using ld = long double;

// The byte masks of the three colour channels; the top byte is carried along.
inline uint32_t dim_pixel(uint32_t p) {
    return (p & 0xFF000000u) | static_cast<uint32_t>(swirl_dim_table[(p >> 16) & 0xFF]) << 16 |
           static_cast<uint32_t>(swirl_dim_table[(p >> 8) & 0xFF]) << 8 | swirl_dim_table[p & 0xFF];
}

} // namespace

void prepare_swirl_scene() {
    // The count starts where the program starts it, also when the show is run
    // again in the same process (offline).
    swirl_time = 0.0f;
    for (int j = 0; j < 256; ++j)
        swirl_dim_table[j] = static_cast<uint8_t>(trunc_i32(ld(j) / 1.16));
    for (int layer = 0; layer < RAY_LAYERS; ++layer) {
        const double s = 1.0 + 1.2 * layer;
        int k = 0;
        for (int y = -100; y < 100; ++y) {
            for (int x = -160; x < 160; ++x, ++k) {
                const int32_t column = trunc_i32(x / s) + 160, row = trunc_i32(y / s) + 100;
                ray_zoom_tables[layer][k] = row * SCREEN_W + column;
            }
        }
        const int divisor = 3 * layer + 1;
        for (int j = 0; j < RAY_DIVIDE_ENTRIES; ++j) {
            const int v = j / divisor;
            ray_divide_tables[layer][j] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

void darken_swirl_picture() {
    for (int k = 0; k < SCREEN_PIXELS; ++k) frame_buffer[k] = dim_pixel(frame_buffer[k]);
}

void draw_swirl_glows(uint8_t variant) {
    const ld t = swirl_time;
    const int32_t r = trunc_i32(sinl(t * PI / 25.0) * 30.0 + 40.0);
    for (int i = 0; i < 60; ++i) {
        const ld wave = variant == 0
                            ? sinl((i + t) * PI * 0.125) * 15.0 + r + sinl(t * PI / 6.0) * 10.0
                            : sinl((i + t) * PI / 10.0) * 15.0 + r + sinl(t * PI / 18.0) * 10.0;
        const int32_t d = trunc_i32(wave);
        const ld angle = (t * 2.0 + i) * PI / 10.0;
        const int32_t x = trunc_i32(cosl(angle) * d + 160.0);
        const int32_t y = trunc_i32(sinl(angle) * d + 100.0);
        const uint8_t blue_shift = static_cast<uint8_t>(variant == 0 ? (i & 1) : (i & 7));
        draw_glow_sprite(x, y, 25, static_cast<uint8_t>(i & 3), static_cast<uint8_t>(i & 2),
                         blue_shift, flare_sprite);
    }
}

void draw_swirl_rays() {
    const uint8_t* const d0 = ray_divide_tables[0];
    const uint8_t* const d1 = ray_divide_tables[1];
    const uint8_t* const d2 = ray_divide_tables[2];
    const uint8_t* const d3 = ray_divide_tables[3];
    const uint8_t* const d4 = ray_divide_tables[4];
    for (int k = 0; k < SCREEN_PIXELS; ++k) {
        const uint32_t p0 = frame_buffer[ray_zoom_tables[0][k]];
        const uint32_t p1 = frame_buffer[ray_zoom_tables[1][k]];
        const uint32_t p2 = frame_buffer[ray_zoom_tables[2][k]];
        const uint32_t p3 = frame_buffer[ray_zoom_tables[3][k]];
        const uint32_t p4 = frame_buffer[ray_zoom_tables[4][k]];
        uint32_t out = echo_image[k] & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            // The sum of the five layers is limited through layer 0's table.
            const unsigned sum = d0[(p0 >> shift) & 0xFF] + d1[(p1 >> shift) & 0xFF] +
                                 d2[(p2 >> shift) & 0xFF] + d3[(p3 >> shift) & 0xFF] +
                                 d4[(p4 >> shift) & 0xFF];
            out |= static_cast<uint32_t>(d0[sum]) << shift;
        }
        echo_image[k] = out;
    }
}

void run_swirl_scene(uint8_t variant, int32_t start) {
    shake_level = 1.0f;
    wait_for_position(start);
    for (;;) {
        darken_swirl_picture();
        draw_swirl_glows(variant);
        draw_swirl_rays();
        swirl_time = static_cast<float>(ld(swirl_time) + 1.0);
        // The rays of the last frame are drawn but never shown.
        if (static_cast<int32_t>(music_position()) > start + 382) return;
        // Once per frame, whatever its length: the shake builds up faster on a
        // fast machine, and the frame timing lowers it again.
        if (static_cast<int32_t>(music_position()) > start + 368 && shake_level < 20.0f)
            shake_level = static_cast<float>(ld(shake_level) + 4.0);
        jitter_lines(echo_image);
        wait_for_retrace();
        present_frame(jitter_image, 1280);
    }
}

} // namespace vantor
