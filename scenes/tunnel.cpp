#include "scenes/tunnel.h"

#include <cmath>
#include <cstring>

#include "core/frame.h"
#include "core/numeric.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "gen/effects.h"
#include "gen/gen_state.h"

namespace vantor {

TunnelState tunnel;
int32_t tunnel_zoom_table[TUNNEL_ZOOM_ENTRIES];
const uint16_t tunnel_shake_cues[6] = {0x0300, 0x0340, 0x0400, 0x0440, 0x0500, 0x0540};

namespace {

constexpr int32_t FADE_COUNTDOWN = 0x0555;

inline uint32_t quarter(uint32_t p) {
    return (p >> 2) & 0x3F3F3F3Fu;
}

} // namespace

void prepare_tunnel_scene() {
    srand(1);
    for (TunnelStar& star : tunnel.stars) {
        const int32_t a = rand() % 360;
        const long double w = a * static_cast<long double>(PI) / 180;
        star.x = trunc_i32(std::sin(w) * 30.0);
        star.y = trunc_i32(std::cos(w) * 30.0);
        star.depth = rand() % 252;
        star.speed = rand() % 2 + 1;
    }
    // The zoom only reaches row 97 of the source grid, hence 63360 entries.
    for (int y = -100; y < 98; ++y)
        for (int x = -160; x < 160; ++x)
            tunnel_zoom_table[(y + 100) * 320 + (x + 160)] =
                (3 * y / 4 + 101) * 320 + (3 * x / 4 + 160);
}

void tunnel_add_pixel(int x, int y, uint8_t red_add, uint8_t green_add, uint8_t blue_add) {
    if (x < 0 || x >= 320 || y < 0 || y >= 200) return;
    uint8_t* p = reinterpret_cast<uint8_t*>(&tunnel.echo_image[y * 320 + x]);
    p[0] = fade_add_table[blue_add][p[0]];
    p[1] = fade_add_table[green_add][p[1]];
    p[2] = fade_add_table[red_add][p[2]];
}

// The quarter sums of every echo pixel of rows 1 to 198, which hold every
// pixel the zoom samples: one pass the compiler runs several pixels at a time,
// then one look-up per output pixel.
alignas(64) static uint32_t tunnel_sums[320 * 200];

void tunnel_zoom() {
    for (int s = 320; s < 199 * 320; ++s)
        tunnel_sums[s] = quarter(tunnel.echo_image[s - 1]) + quarter(tunnel.echo_image[s + 1]) +
                         quarter(tunnel.echo_image[s + 320]) + quarter(tunnel.echo_image[s - 320]);
    // Outputs run backwards from row 199, which turns the picture by 180 degrees.
    for (int k = 0; k < TUNNEL_ZOOM_ENTRIES; ++k)
        frame.buffer[199 * 320 - k] = tunnel_sums[tunnel_zoom_table[k]];
}

void tunnel_move_stars() {
    // Depths move once per frame, whatever the frame's length.
    for (TunnelStar& star : tunnel.stars) {
        if (star.depth >= 1) {
            const int px = star.x * 20 / star.depth + 160;
            const int py = star.y * 20 / star.depth + 100;
            tunnel_add_pixel(px, py, 16, 8, 3);
            tunnel_add_pixel(px + 1, py, 16, 8, 3);
            tunnel_add_pixel(px, py + 1, 16, 8, 3);
            tunnel_add_pixel(px + 1, py + 1, 16, 8, 3);
            star.depth -= star.speed;
        } else {
            star.depth = star.depth + 252 - star.speed;
        }
    }
}

void tunnel_set_fade(uint16_t pos) {
    if (pos < FADE_COUNTDOWN) {
        const long double v =
            std::sin(tunnel.previous_time * static_cast<long double>(PI) / 90.0) * 10.0 + 50.0;
        tunnel.fade = static_cast<uint8_t>(trunc_i32(v));
    } else if (tunnel.fade > 0) {
        --tunnel.fade;
    }
}

void tunnel_darken_echo() {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(tunnel.echo_image);
    const uint8_t f = tunnel.fade;
    for (int i = 0; i < 320 * 200 * 4; ++i) bytes[i] = bytes[i] > f ? bytes[i] - f : 0;
}

void tunnel_blur() {
    // In place, so the left and upper neighbours already hold their new values.
    uint32_t* p = frame.buffer;
    for (int i = 321; i < 199 * 320; ++i)
        p[i] = quarter(p[i - 1]) + quarter(p[i + 1]) + quarter(p[i - 320]) + quarter(p[i + 320]);
    // Linear addressing runs past the image into tunnel.echo_image for the last row.
    for (int i = 199 * 320; i < 200 * 320; ++i) {
        const uint32_t right = i + 1 < 200 * 320 ? p[i + 1] : tunnel.echo_image[0];
        p[i] = quarter(p[i - 1]) + quarter(right) + quarter(p[i - 320]) +
               quarter(tunnel.echo_image[i - 199 * 320]);
    }
}

void tunnel_shake_cue(uint16_t pos) {
    // One cue per frame: a cue passed late fires on the next frames in turn.
    if (tunnel.cue_index < 6 && pos > tunnel_shake_cues[tunnel.cue_index]) {
        timing.shake_level = 15.0f;
        ++tunnel.cue_index;
    }
}

void tunnel_decay_shake() {
    if (tunnel.frame_count > 4 && timing.shake_level > 1.0f) {
        timing.shake_level = timing.shake_level - 1.0f;
        tunnel.frame_count = 0;
    }
    ++tunnel.frame_count;
}

void run_tunnel_scene(const ShowStep& step) {
    timing.shake_level = 1.0f; // the first scene neither waits nor fades
    const float start = static_cast<float>(clock_ticks());
    for (;;) {
        const float t = static_cast<float>(scene_elapsed(start, 36.0, 0.0));
        if (static_cast<int32_t>(music_position()) > step.end) return;
        tunnel_zoom();
        std::memcpy(tunnel.echo_image, frame.buffer, sizeof tunnel.echo_image);
        tunnel_move_stars();
        tunnel_set_fade(music_position());
        tunnel.previous_time = t;
        tunnel_darken_echo();
        tunnel_blur();
        tunnel_shake_cue(music_position());
        tunnel_decay_shake();
        jitter_lines(frame.buffer);
        wait_for_refresh();
        present_frame(gen.jitter_image, 1280);
    }
}

} // namespace vantor
