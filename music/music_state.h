// What the music layer writes: the synthesizer's working buffer and values
// during the start-up, and the handle of the song being played.
#pragma once
#include <cstdint>

#include "music/synth.h"

namespace vantor {

struct MusicState {
    // Persists from slot to slot (a slot clears only its own length).
    int16_t synth_buffer[SYNTH_BUFFER_SIZE];
    int32_t harmonic = 0;
    // The current slot's length L (whole samples, held as a float) and design
    // rate V.
    float slot_length = 0.0f;
    float slot_rate = 0.0f;
    // 0 until start_music loads the song.
    uint32_t song_handle = 0;
};
extern MusicState music;

} // namespace vantor
