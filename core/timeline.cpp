#include "core/timeline.h"

#include "core/control.h"
#include "core/frame.h"
#include "core/state.h"
#include "core/timing.h"
#include "platform/platform.h"

namespace vantor {

TimelineState timeline;

void reset_scene_state() {
    timeline.offset_x = timeline.offset_y = timeline.offset_z = 0.0f;
    timeline.angle_x = timeline.angle_y = timeline.angle_z = 0.0f;
}

void reset_timeline_state() {
    restart(timeline);
}

void wait_for_position(int32_t start) {
    // Signed compare: 0xFFFF after Escape ends every wait at once.
    while (static_cast<int32_t>(music_position()) < start)
        show_headless() ? control_wait_pause() : wait_pause();
}

void wait_for_refresh() {
    if (!show_headless()) wait_for_retrace();
}

void standard_tail() {
    if (timing.fade_level != 0) fade_frame(timing.fade_level, frame.buffer, 0);
    present_frame(frame.buffer, 0);
}

long double scene_elapsed(float start, double k, double c) {
    return (clock_ticks() - start) / SCENE_TICKS_PER_SECOND * k + c;
}

void enter_step(const ShowStep& step) {
    wait_for_position(step.start);
    if (step.fade.rate == 0) return;
    timing.fade_white = step.fade.white;
    timing.fade_level = 255;
    timing.fade_rate = step.fade.rate;
}

void set_clip_window(const ClipWindow& clip) {
    timeline.clip_top = clip.top;
    timeline.clip_bottom = clip.bottom;
    timeline.clip_left = clip.left;
    timeline.clip_right = clip.right;
}

} // namespace vantor
