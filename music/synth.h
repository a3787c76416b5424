// The sample synthesizer: renders the song's 22 instrument samples at start-up
// into the empty sample slots of the song image. The slot layout below is what
// the song image is built around.
#pragma once
#include <cstdint>

namespace vantor {

inline constexpr int SAMPLE_SLOTS = 22;
inline constexpr int SYNTH_PARAM_COUNT = 298;
inline constexpr int SYNTH_BUFFER_SIZE = 262144;

// Each slot's sample length in bytes as its XM sample header gives it. The
// synthesizer writes two samples fewer; the last two keep zero deltas.
inline constexpr int32_t sample_slot_lengths[SAMPLE_SLOTS] = {
    32772, 40964, 20484, 131076, 65540, 65540, 32772, 12292, 2052,  10244, 20484,
    40964, 10244, 10244, 10244,  40964, 16388, 65540, 20484, 20484, 8196,  8196};

// Where each slot's sample data starts in the song image, in slot order.
inline constexpr int32_t sample_data_offsets[SAMPLE_SLOTS] = {
    120545, 153649, 194916, 215877, 347314, 413157, 479058, 512133, 524728, 527083, 537746,
    558533, 599800, 610347, 620894, 631528, 672795, 689544, 755387, 776174, 796961, 805460};

// The values the synthesizer writes into a slot (its length less two samples).
constexpr int32_t slot_sample_count(int slot) {
    return sample_slot_lengths[slot] / 2 - 2;
}

// The parameter table with the slot offsets stored directly behind it, as one
// block: 22 records of (layer count, layers of 8 floats, length / 1024, rate).
struct SynthTables {
    float synth_params[SYNTH_PARAM_COUNT];
    int32_t sample_data_offsets[SAMPLE_SLOTS];
};
extern SynthTables synth_tables;

inline constexpr int KICK_SLOT = 1;
inline constexpr int KICK_SAMPLES = 20480;

// The steps of the synthesis, for tests. render_layer renders the layer at
// index b of synth_params into the buffer for the current slot and runs its
// after-effects (fold, wobble, smooth) over the whole buffer; mix_into_buffer
// adds with a 32-bit wrap and then saturates; render_kick writes the kick drum
// over slot 1.
void render_layer(int b);
void mix_into_buffer(int i, int32_t v);
void render_kick();

// Declared with the song (music/song.h): synthesize_samples(), which lays out
// the song image first, fills the 22 slots and then renders the kick drum into
// slot 1, advancing the progress bar 7 steps per slot.

} // namespace vantor
