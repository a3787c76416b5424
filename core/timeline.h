// The show: the scene table, the scene contract and the values the timeline owns.
#pragma once
#include <cstdint>

namespace vantor {

// Read by transform_points; zeroed between scenes.
extern float angle_x, angle_y, angle_z;
extern float offset_x, offset_y, offset_z;

// Clip window of the triangle rasterizers: 0, 200, 0, 320 except during step 7.
extern int32_t clip_top, clip_bottom, clip_left, clip_right;

// Per-scene times; never reset, so a scene's first frame may read the last one's.
extern float scene_time, scene_time2;

void reset_scene_state();
// The clip window, scene times and step back to their program-start values.
void reset_timeline_state();
void run_demo();

// Scene contract helpers shared by every scene loop.
// Polls the position until it is at least start (signed compare, so 0xFFFF ends
// the wait at once).
void wait_for_position(int32_t start);
// The standard frame tail: fade if fade_level is not 0, then present.
void standard_tail();
// e = (clock_ticks - start) / 1193046.0 x K + C, as the scenes compute it.
long double scene_elapsed(float start, double k, double c);

// The steps of the timeline: twelve scenes, two of them run twice.
inline constexpr int TIMELINE_STEP_COUNT = 14;

// Which timeline step is running (1..TIMELINE_STEP_COUNT, 0 before and after);
// for tests and the capture tool's scene ranges.
extern int current_step;

} // namespace vantor
