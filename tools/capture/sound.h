// The show's sound for the capture.
#pragma once
#include <cstdint>

namespace vantor {

// Interleaved 16-bit samples [first, first + count) of the show's sound at the
// configured rate and channel count, sample 0 at virtual time 0 (program
// start). Gives silence while the offline sound only follows the song's timing
// and renders no samples.
void capture_sound_samples(uint64_t first, uint32_t count, int channels, int16_t* out);

} // namespace vantor
