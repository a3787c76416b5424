#include "core/timeline.h"

#include "core/frame.h"
#include "core/timing.h"
#include "platform/platform.h"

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
    set_clip_window(WHOLE_PICTURE);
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

void enter_step(const ShowStep& step) {
    wait_for_position(step.start);
    if (step.fade.rate == 0) return;
    fade_white = step.fade.white;
    fade_level = 255;
    fade_rate = step.fade.rate;
}

void set_clip_window(const ClipWindow& clip) {
    clip_top = clip.top;
    clip_bottom = clip.bottom;
    clip_left = clip.left;
    clip_right = clip.right;
}

} // namespace vantor
