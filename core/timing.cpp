#include "core/timing.h"

#include "core/numeric.h"
#include "core/timeline.h"
#include "music/song.h"
#include "music/sound.h"
#include "platform/platform.h"

namespace vantor {

int32_t fade_level = 0;
int32_t fade_rate = 0;
uint8_t fade_white = 0;
float ramp_level = 0.0f;
float ramp_rate = 0.0f;
float shake_level = 0.0f;
float frame_factor = 0.0f;

static float current_reading = 0.0f;
static float previous_reading = 0.0f;

long double clock_ticks() {
    return platform_milliseconds() * 1194.63;
}

void update_frame_timing() {
    const long double t = clock_ticks();
    current_reading = static_cast<float>(t);
    // When no time has passed since the last frame (two frames within one clock
    // step) the frame has no length: the levels stay where they are rather than
    // jumping to their limits.
    long double d = 0.0L;
    if (t > previous_reading)
        d = static_cast<long double>(current_reading) - static_cast<long double>(previous_reading);
    frame_factor = static_cast<float>(d / 1194630.0 * 60.0);
    previous_reading = current_reading;

    // The fade moves by whole levels only.
    int32_t f = trunc_i32(static_cast<long double>(fade_level) +
                          static_cast<long double>(fade_rate) * frame_factor);
    fade_level = f > 255 ? 255 : (f < 0 ? 0 : f);

    float r = static_cast<float>(static_cast<long double>(ramp_level) -
                                 static_cast<long double>(ramp_rate) * frame_factor);
    ramp_level = r < 0.0f ? 0.0f : r;

    float s = static_cast<float>(static_cast<long double>(shake_level) - 0.25 * frame_factor);
    shake_level = s < 0.0f ? 0.0f : s;
}

uint16_t music_position() {
    return pack_position(sound_position(song_handle));
}

void reset_frame_timing() {
    fade_level = fade_rate = 0;
    fade_white = 0;
    ramp_level = ramp_rate = shake_level = frame_factor = 0.0f;
    current_reading = previous_reading = 0.0f;
}

} // namespace vantor
