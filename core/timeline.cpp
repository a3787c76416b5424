#include "core/timeline.h"

#include "core/frame.h"
#include "core/timing.h"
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
        break;
    }
}

void run_demo() {
    sound_play(song_handle);
    for (int step = 1; step <= TIMELINE_STEP_COUNT; ++step) {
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
        if (step < TIMELINE_STEP_COUNT) reset_scene_state();
    }
    current_step = 0;
}

} // namespace vantor
