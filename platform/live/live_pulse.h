// The sound on a stream of a PulseAudio server of its own (live_pulse.cpp).
#pragma once

#include <cstdint>

namespace vantor {

// Fills frames of 16-bit samples; called on the server's thread.
using PulseFill = void (*)(int16_t* out, uint32_t frames);

// Connects to the server (never starting one) and opens a paused stream on
// its default sink holding about buffer_frames ahead, growing up to
// most_frames each time it runs dry; again after a failure. False when there
// is no server or it refuses.
bool pulse_open(int rate, int channels, uint32_t buffer_frames, uint32_t most_frames,
                PulseFill fill);
void pulse_start();
// The stream or the connection is gone.
bool pulse_failed();
// The frames of the stream that have been heard so far, the server's latency
// taken off; false while the server has not said. Neither takes the loop's
// lock: the server's thread never waits for the caller's.
bool pulse_frames_played(int rate, uint64_t* frames);
void pulse_close();

} // namespace vantor
