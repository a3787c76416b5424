#include "core/timing.h"

#include "core/control.h"
#include "core/numeric.h"
#include "core/state.h"
#include "core/timeline.h"
#include "music/music_state.h"
#include "music/song.h"
#include "music/sound.h"
#include "platform/platform.h"

namespace vantor {

TimingState timing;

void reset_frame_timing() {
    restart(timing);
}

long double clock_ticks() {
    return control_milliseconds() * TICKS_PER_MS;
}

void update_frame_timing() {
    const long double t = clock_ticks();
    timing.current_reading = static_cast<float>(t);
    // When no time has passed since the last frame (two frames within one clock
    // step) the frame has no length: the levels stay where they are rather than
    // jumping to their limits.
    long double d = 0.0L;
    if (t > timing.previous_reading)
        d = static_cast<long double>(timing.current_reading) -
            static_cast<long double>(timing.previous_reading);
    timing.frame_factor = static_cast<float>(d / TICKS_PER_SECOND * 60.0);
    timing.previous_reading = timing.current_reading;

    // The fade moves by whole levels only.
    int32_t f = trunc_i32(static_cast<long double>(timing.fade_level) +
                          static_cast<long double>(timing.fade_rate) * timing.frame_factor);
    timing.fade_level = f > 255 ? 255 : (f < 0 ? 0 : f);

    float r = static_cast<float>(static_cast<long double>(timing.ramp_level) -
                                 static_cast<long double>(timing.ramp_rate) * timing.frame_factor);
    timing.ramp_level = r < 0.0f ? 0.0f : r;

    float s = static_cast<float>(static_cast<long double>(timing.shake_level) -
                                 0.25 * timing.frame_factor);
    timing.shake_level = s < 0.0f ? 0.0f : s;
}

uint16_t music_position() {
    return pack_position(control_song_position());
}

uint16_t heard_position() {
    return pack_position(sound_position(music.song_handle));
}

} // namespace vantor
