// The clock, the per-frame timing with its self-decaying levels, and the music
// position.
#pragma once
#include <cstdint>

namespace vantor {

// The clock counts 1194.63 ticks a millisecond; the scenes' elapsed time
// divides by 1193046 a second instead (SCENE_TICKS_PER_SECOND), so a scene's
// second is 0.13% shorter than the clock's. Every scene's motion hangs on both.
inline constexpr double TICKS_PER_SECOND = 1194630.0;
inline constexpr double TICKS_PER_MS = 1194.63;
inline constexpr double SCENE_TICKS_PER_SECOND = 1193046.0;
inline constexpr uint16_t NO_POSITION = 0xFFFF;

// The virtual clocks (the capture tool's, the page's checks') count units of
// 1 / (fps x 64) s: a presented frame moves one by 64 units, a poll while a
// scene waits for its start by 1.
inline constexpr int UNITS_PER_FRAME = 64;

// Shared levels moved once per presented frame; all zero at program start.
struct TimingState {
    int32_t fade_level = 0; // kept in 0..255
    int32_t fade_rate = 0;
    uint8_t fade_white = 0;  // 0: towards black, else towards white
    float ramp_level = 0.0f; // never below 0
    float ramp_rate = 0.0f;
    float shake_level = 0.0f;  // never below 0
    float frame_factor = 0.0f; // last frame's length in nominal frames of 1/60 s
    // The clock as the last two frames read it, in float.
    float current_reading = 0.0f;
    float previous_reading = 0.0f;
};
extern TimingState timing;

// The levels and readings back to their program-start values.
void reset_frame_timing();

// Milliseconds since program start times 1194.63, in extended precision.
long double clock_ticks();

void update_frame_timing();

// (order << 8) | row of the playing song; 0xFFFF when none is available, and
// while a jump or a frame back ends the step. What the show reads: recorded
// for a frame back, and on a replay taken from the tape or the timeline.
uint16_t music_position();
// The song heard now, as the platform reports it, and nothing else.
uint16_t heard_position();

// Packs the library's position word (order in the low half, row in the high half).
inline uint16_t pack_position(uint32_t p) {
    return static_cast<uint16_t>(((p & 0xFF) << 8) | ((p >> 16) & 0xFF));
}

} // namespace vantor
