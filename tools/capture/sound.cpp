#include "tools/capture/sound.h"

#include <cstring>

namespace vantor {

void capture_sound_samples(uint64_t, uint32_t count, int channels, int16_t* out) {
    std::memset(out, 0, static_cast<size_t>(count) * channels * sizeof(int16_t));
}

} // namespace vantor
