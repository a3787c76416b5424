// The scene contract: what a step of the show is, the helpers every scene loop
// shares and the values the timeline owns. The steps themselves, in order, are
// in scenes/show.h.
#pragma once
#include <cstdint>

namespace vantor {

struct TimelineState {
    // Read by transform_points; zeroed between scenes.
    float angle_x = 0.0f, angle_y = 0.0f, angle_z = 0.0f;
    float offset_x = 0.0f, offset_y = 0.0f, offset_z = 0.0f;
    // Clip window of the triangle rasterizers: the step's window while it
    // runs, the whole picture otherwise.
    int32_t clip_top = 0, clip_bottom = 200, clip_left = 0, clip_right = 320;
    // Per-scene times; not reset between steps, so a scene's first frame may
    // read the last one's.
    float scene_time = 0.0f, scene_time2 = 0.0f;
    // Which timeline step is running (1..TIMELINE_STEP_COUNT, 0 before and
    // after); for tests and the capture tool's scene ranges.
    int current_step = 0;
};
extern TimelineState timeline;

// The shared angles and offsets back to zero, as between two steps.
void reset_scene_state();
// The whole timeline state back to its program-start value.
void reset_timeline_state();

// Rows top to bottom - 1 and columns left to right - 1 of the picture.
struct ClipWindow {
    int32_t top, bottom, left, right;
};
inline constexpr ClipWindow WHOLE_PICTURE = {0, 200, 0, 320};

// How a scene comes in once its start is reached: the fade at full strength
// towards white (white 1) or black (0), lessening by rate per nominal frame.
struct FadeIn {
    uint8_t white;
    int32_t rate;
};
inline constexpr FadeIn NO_FADE = {0, 0};

// The end of a step that runs until the song wraps to its first order.
inline constexpr int32_t UNTIL_SONG_WRAPS = -1;

// One step of the timeline: which scene runs, in which of its ways, from and
// to which music position, how it fades in and where it may draw.
struct ShowStep {
    void (*run)(const ShowStep& step);
    const char* name; // the scene, as the position display shows it
    int variant;   // for a scene run twice: 0 the first way, 1 the second
    int32_t start; // the position the scene waits for
    int32_t end;   // the last position it draws, or UNTIL_SONG_WRAPS
    FadeIn fade;
    ClipWindow clip;
};

// Waits for the step's start, then sets its fade-in (if it has one).
void enter_step(const ShowStep& step);
void set_clip_window(const ClipWindow& clip);

// Scene contract helpers shared by every scene loop.
// Polls the position until it is at least start (signed compare, so 0xFFFF ends
// the wait at once).
void wait_for_position(int32_t start);
// The scenes' own wait for the retrace before presenting; none on a replay.
void wait_for_refresh();
// The standard frame tail: fade if timing.fade_level is not 0, then present.
void standard_tail();
// e = (clock_ticks - start) / SCENE_TICKS_PER_SECOND x K + C, as the scenes compute it.
long double scene_elapsed(float start, double k, double c);

} // namespace vantor
