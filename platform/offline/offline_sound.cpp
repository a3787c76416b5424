// The offline sound output. Until the song plays through a real player, the
// position follows the song's fixed timing: 3 ticks of 2.5/140 s per row, 128
// rows per order, 39 orders, looping to order 0.
#include "music/sound.h"
#include "platform/offline/offline.h"

namespace vantor {

namespace {
bool initialised = false;
bool freed = false;
bool playing = false;
uint64_t play_start = 0;
uint32_t free_calls = 0;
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
    play_start = offline_time_units();
}

uint32_t sound_position(uint32_t handle) {
    if (freed) return SOUND_NO_POSITION;
    if (!playing || handle == 0) return 0;
    // A row lasts 7.5/140 s, so rows = seconds x 56 / 3.
    const uint64_t units = offline_time_units() - play_start;
    const uint64_t rows = units * 56 / (3ull * offline_fps() * UNITS_PER_FRAME);
    const uint32_t order = static_cast<uint32_t>((rows / 128) % 39);
    const uint32_t row = static_cast<uint32_t>(rows % 128);
    return order | (row << 16);
}

void sound_free() {
    ++free_calls;
    freed = true;
    playing = false;
}

uint32_t offline_sound_free_calls() {
    return free_calls;
}

void offline_reset_sound() {
    initialised = freed = playing = false;
    play_start = 0;
    free_calls = 0;
}

} // namespace vantor
