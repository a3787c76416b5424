// Stand-in for the live sound output until the song plays through a real
// player: silent, with the position following the song's fixed timing (3 ticks
// of 2.5/140 s per row, 128 rows per order, 39 orders, looping to order 0) on a
// monotonic clock from the moment the song starts.
#include <chrono>

#include "music/sound.h"

namespace vantor {

namespace {
bool initialised = false;
bool freed = false;
bool playing = false;
std::chrono::steady_clock::time_point play_start;
} // namespace

uint32_t sound_version() {
    return SOUND_VERSION;
}

bool sound_init(int, int) {
    initialised = true;
    freed = false;
    return true;
}

uint32_t sound_load_song(const uint8_t*, uint32_t) {
    return initialised ? 1 : 0;
}

void sound_start() {}

void sound_play(uint32_t handle) {
    if (handle == 0 || freed) return;
    playing = true;
    play_start = std::chrono::steady_clock::now();
}

uint32_t sound_position(uint32_t handle) {
    if (freed) return SOUND_NO_POSITION;
    if (!playing || handle == 0) return 0;
    // A row lasts 7.5/140 s, so rows = microseconds x 56 / 3000000.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - play_start)
                        .count();
    const uint64_t rows = static_cast<uint64_t>(us) * 56 / 3000000;
    const uint32_t order = static_cast<uint32_t>((rows / 128) % 39);
    const uint32_t row = static_cast<uint32_t>(rows % 128);
    return order | (row << 16);
}

void sound_free() {
    freed = true;
    playing = false;
}

} // namespace vantor
