// The show's sound for the capture, on the grid of the virtual clock: sample s
// starts at s / rate seconds of virtual time, so the frame presented at t_k
// holds the samples floor(t_k x rate) .. floor(t_k+1 x rate) - 1. Before the
// song starts it is silence; song sample 0 is the first capture sample at or
// after the song's start, less than one sample late.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/offline/offline.h"

namespace vantor {

// The song's samples received from the offline platform and not yet used:
// song sample n is the capture's sample n places after the first one at or
// after song_start. One per run.
struct CaptureSound {
    std::vector<int16_t> queue;
    uint64_t queue_first = 0;               // song sample of queue[0]
    uint64_t received = 0;                  // song samples received in all
    uint64_t song_start = SONG_NOT_PLAYING; // virtual time of the song's start
    int channels = 2;
};

// Takes the sound the offline platform has rendered so far and keeps what
// lies at or after sample keep_from; to be called once per presented frame, so
// that nothing the capture needs is dropped.
void capture_sound_follow(CaptureSound* s, uint64_t keep_from, int fps, int rate);

// Interleaved 16-bit samples [first, first + count) in out, first at or after
// the keep_from of the last follow call.
void capture_sound_samples(CaptureSound* s, uint64_t first, uint32_t count, int channels, int fps,
                           int rate, int16_t* out);

} // namespace vantor
