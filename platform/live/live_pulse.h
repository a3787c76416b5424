// The sound on a stream of a PulseAudio server of its own (live_pulse.cpp).
#pragma once

#include <cstdint>

namespace vantor {

// Fills frames of 16-bit samples; called on the server's thread, under the lock.
using PulseFill = void (*)(int16_t* out, uint32_t frames);

// Connects to the server (never starting one) and opens a paused stream on
// its default sink holding about buffer_frames ahead; again after a failure.
// False when there is no server or it refuses.
bool pulse_open(int rate, int channels, uint32_t buffer_frames, PulseFill fill);
void pulse_lock();
void pulse_unlock();
void pulse_start();
// The stream or the connection is gone (under the lock).
bool pulse_failed();
// The frames of the stream that have been heard so far, the server's latency
// taken off (under the lock); false while the server has not said.
bool pulse_frames_played(int rate, uint64_t* frames);
void pulse_close();

} // namespace vantor
