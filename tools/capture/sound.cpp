#include "tools/capture/sound.h"

#include <cstring>
#include <vector>

#include "platform/offline/offline.h"
#include "core/virtual_clock.h"

namespace vantor {

namespace {

// Song samples received and not yet used: song sample n is sample
// song_first + n of the capture's grid.
std::vector<int16_t> queue;
uint64_t queue_first = 0; // song sample of queue[0]
uint64_t received = 0;    // song samples received in all
uint64_t song_start = SONG_NOT_PLAYING;
int channels = 2;

// The capture's sample at which song sample 0 plays: the first whose start
// lies at or after the song's start, less than a sample late.
uint64_t song_first(int fps, int rate) {
    const uint64_t per_second = units_per_second(fps);
    return (song_start * static_cast<uint64_t>(rate) + per_second - 1) / per_second;
}

void collect() {
    if (song_start == SONG_NOT_PLAYING) song_start = offline_song_start();
    channels = offline_sound_channels();
    static int16_t chunk[4096 * 2];
    for (;;) {
        const uint32_t n = offline_sound_pcm(chunk, 4096);
        if (n == 0) break;
        queue.insert(queue.end(), chunk, chunk + static_cast<size_t>(n) * channels);
        received += n;
    }
}

void drop_before(uint64_t song_sample) {
    if (song_sample <= queue_first) return;
    const uint64_t held = queue.size() / channels;
    const uint64_t drop = song_sample - queue_first < held ? song_sample - queue_first : held;
    queue.erase(queue.begin(), queue.begin() + static_cast<long>(drop * channels));
    queue_first += drop;
}

} // namespace

void capture_sound_follow(uint64_t keep_from, int fps, int rate) {
    collect();
    if (song_start == SONG_NOT_PLAYING) return;
    const uint64_t first = song_first(fps, rate);
    drop_before(keep_from > first ? keep_from - first : 0);
}

void capture_sound_samples(uint64_t first, uint32_t count, int out_channels, int fps, int rate,
                           int16_t* out) {
    collect();
    std::memset(out, 0, static_cast<size_t>(count) * out_channels * sizeof(int16_t));
    if (song_start == SONG_NOT_PLAYING) return;
    const uint64_t song0 = song_first(fps, rate);
    const uint64_t held = queue.size() / channels;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t s = first + i;
        if (s < song0) continue;
        const uint64_t n = s - song0;
        if (n < queue_first || n >= queue_first + held) continue;
        const int16_t* src = &queue[(n - queue_first) * channels];
        int16_t* dst = out + static_cast<size_t>(i) * out_channels;
        if (channels == out_channels) {
            for (int c = 0; c < channels; ++c) dst[c] = src[c];
        } else if (out_channels == 1) {
            dst[0] = static_cast<int16_t>((src[0] + src[1]) / 2);
        } else {
            dst[0] = dst[1] = src[0];
        }
    }
    if (first + count > song0) drop_before(first + count - song0);
}

void capture_sound_reset() {
    queue.clear();
    queue_first = received = 0;
    song_start = SONG_NOT_PLAYING;
    channels = 2;
}

} // namespace vantor
