#include "core/timeline.h"

#include "core/frame.h"
#include "core/timing.h"
#include "gen/effects.h"
#include "music/song.h"
#include "music/sound.h"
#include "platform/platform.h"
#include "scenes/beams.h"
#include "scenes/blob.h"
#include "scenes/cell.h"
#include "scenes/coil.h"
#include "scenes/cube.h"
#include "scenes/finale.h"
#include "scenes/pump.h"
#include "scenes/swirl.h"
#include "scenes/tunnel.h"
#include "scenes/washer.h"
#include "scenes/wave.h"
#include "scenes/wheels.h"

namespace vantor {

float angle_x = 0.0f, angle_y = 0.0f, angle_z = 0.0f;
float offset_x = 0.0f, offset_y = 0.0f, offset_z = 0.0f;
int32_t clip_top = 0, clip_bottom = 200, clip_left = 0, clip_right = 320;
float scene_time = 0.0f, scene_time2 = 0.0f;
int current_step = 0;

void reset_scene_state() {
    offset_x = offset_y = offset_z = 0.0f;
    angle_x = angle_y = angle_z = 0.0f;
}

void reset_timeline_state() {
    reset_scene_state();
    clip_top = 0;
    clip_bottom = 200;
    clip_left = 0;
    clip_right = 320;
    scene_time = scene_time2 = 0.0f;
    current_step = 0;
}

void wait_for_position(int32_t start) {
    // Signed compare: 0xFFFF after Escape ends every wait at once.
    while (static_cast<int32_t>(music_position()) < start) wait_pause();
}

void standard_tail() {
    if (fade_level != 0) fade_frame(fade_level, frame_buffer, 0);
    present_frame(frame_buffer, 0);
}

long double scene_elapsed(float start, double k, double c) {
    return (clock_ticks() - start) / 1193046.0 * k + c;
}

// A timeline step whose scene has not been built yet: it keeps the scene
// contract (set-up, wait, start fade, end rule, cues of the timeline, frame
// tail) and draws a plain picture that moves with the scene's time.
namespace {

enum class Tail { standard, jitter_retrace, jitter_fade };

struct StepRule {
    int32_t start;  // -1: no wait
    bool sets_fade; // fade at start
    uint8_t start_white;
    int32_t start_level, start_rate;
    double k, c;    // time base
    int32_t end;    // ends when pos > end; -1: the last scene's rule
    bool per_frame; // draws first, tests the position after drawing
    Tail tail;
    uint32_t colour; // of the stand-in picture
};

constexpr StepRule step_rules[14] = {
    {-1, false, 0, 0, 0, 36, 0, 0x057E, false, Tail::jitter_retrace, 0x101840},
    {0x0600, true, 1, 255, -4, 45, 0, 0x097E, false, Tail::jitter_fade, 0x204010},
    {0x000A, true, 1, 255, -5, 60, 0, 0x0B7F, false, Tail::standard, 0x402010},
    {0x0C00, true, 1, 255, -5, 43, 300, 0x0D7E, false, Tail::standard, 0x303030},
    {0x0E00, true, 1, 255, -5, 53, 0, 0x117E, false, Tail::standard, 0x102040},
    {0x1200, false, 0, 0, 0, 1, 0, 0x1200 + 382, true, Tail::jitter_retrace, 0x401030},
    {0x1400, true, 0, 255, -24, 75, 0, 0x177E, false, Tail::standard, 0x003040},
    {0x1800, false, 0, 0, 0, 1, 0, 0x1800 + 382, true, Tail::jitter_retrace, 0x403000},
    {0x1A00, true, 1, 255, -5, 45, 200, 0x1B7E, false, Tail::standard, 0x204020},
    {0x1C00, true, 1, 255, -5, 60, 0, 0x1D7E, false, Tail::standard, 0x002020},
    {0x1E00, true, 1, 255, -6, 48, 0, 0x1E00 + 382, false, Tail::standard, 0x302010},
    {0x2000, true, 1, 255, -6, 48, 0, 0x2000 + 382, false, Tail::standard, 0x201030},
    {0x2200, true, 1, 255, -6, 65, 0, 0x237E, false, Tail::standard, 0x103020},
    {0x2400, true, 1, 255, -6, 42, 0, -1, false, Tail::standard, 0x202020},
};

void draw_stand_in(uint32_t colour, int32_t t) {
    const int bar = static_cast<int>(static_cast<uint32_t>(t) % 320u);
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x)
            frame_buffer[y * SCREEN_W + x] = (x == bar || y == bar % SCREEN_H) ? 0xFFFFFF : colour;
}

bool past_end(const StepRule& rule, uint16_t pos) {
    if (rule.end < 0) return pos < 256 || pos == NO_POSITION;
    return static_cast<int32_t>(pos) > rule.end;
}

// The fade cues of the timeline; fired keeps the once-only ones from repeating.
void timeline_cues(int step, uint16_t pos, bool& fired) {
    const int32_t p = static_cast<int32_t>(pos);
    if (step == 5 && !fired && p > 0x0F7E) {
        fired = true;
        fade_white = 1;
        fade_level = 255;
        fade_rate = -5;
    } else if (step == 7 && !fired && p > 0x157E) {
        fired = true;
        fade_white = 0;
        fade_level = 170;
        fade_rate = -18;
    } else if (step == 14 && p > 0x2660 && fade_white == 1) {
        fade_white = 0;
        fade_level = 0;
        fade_rate = 5;
    }
}

void end_frame(Tail tail) {
    switch (tail) {
    case Tail::standard:
        standard_tail();
        break;
    case Tail::jitter_retrace:
        jitter_lines(frame_buffer);
        wait_for_retrace();
        present_frame(jitter_image, 1280);
        break;
    case Tail::jitter_fade:
        jitter_lines(frame_buffer);
        if (fade_level != 0) fade_frame(fade_level, jitter_image, 1280);
        present_frame(jitter_image, 1280);
        break;
    }
}

} // namespace

void run_stand_in_scene(int step) {
    const StepRule& rule = step_rules[step - 1];
    switch (step) { // set-up before waiting
    case 1:
        shake_level = 1.0f;
        break;
    case 2:
        shake_level = 4.0f;
        break;
    case 6:
    case 8:
        shake_level = 1.0f;
        break;
    case 7:
        fade_white = 0;
        break;
    case 14:
        ramp_rate = 0.0f;
        ramp_level = 10000.0f;
        break;
    default:
        break;
    }
    if (rule.start >= 0) wait_for_position(rule.start);
    if (rule.sets_fade) {
        fade_white = rule.start_white;
        fade_level = rule.start_level;
        fade_rate = rule.start_rate;
    }
    if (step == 7) ramp_rate = 0.04f;
    const float start = static_cast<float>(clock_ticks());
    int32_t frames = 0;
    bool cue_fired = false;
    for (;;) {
        if (rule.per_frame) { // motion per frame, position tested after drawing
            draw_stand_in(rule.colour, frames++);
            if (past_end(rule, music_position())) return;
            end_frame(rule.tail);
            continue;
        }
        const long double e = scene_elapsed(start, rule.k, rule.c);
        const uint16_t pos = music_position();
        if (past_end(rule, pos)) return;
        timeline_cues(step, pos, cue_fired);
        scene_time = static_cast<float>(e);
        draw_stand_in(rule.colour, static_cast<int32_t>(e));
        end_frame(rule.tail);
    }
}

static void run_step(int step) {
    current_step = step;
    switch (step) {
    case 1:
        run_tunnel_scene();
        break;
    case 2:
        run_coil_scene();
        break;
    case 3:
        run_blob_scene();
        break;
    case 4:
        run_cube_scene();
        break;
    case 5:
        run_washer_scene();
        break;
    case 6:
        run_swirl_scene(0, 0x1200);
        break;
    case 7:
        run_beam_scene();
        break;
    case 8:
        run_swirl_scene(1, 0x1800);
        break;
    case 9:
        run_pump_scene();
        break;
    case 10:
        run_wave_scene();
        break;
    case 11:
        run_wheels_scene(0, 0x1E00);
        break;
    case 12:
        run_wheels_scene(1, 0x2000);
        break;
    case 13:
        run_cell_scene();
        break;
    case 14:
        run_finale_scene();
        break;
    default:
        run_stand_in_scene(step);
        break;
    }
}

void run_demo() {
    sound_play(song_handle);
    for (int step = 1; step <= 14; ++step) {
        if (step == 7) {
            clip_top = 1;
            clip_bottom = 199;
            clip_left = 1;
            clip_right = 319;
        }
        run_step(step);
        if (step == 7) {
            clip_top = 0;
            clip_bottom = 200;
            clip_left = 0;
            clip_right = 320;
        }
        if (step < 14) reset_scene_state();
    }
    current_step = 0;
}

} // namespace vantor
