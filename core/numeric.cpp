#include "core/numeric.h"

namespace vantor {

RandomState random_state;

void srand(uint32_t seed) {
    random_state.seed = seed;
}

int rand() {
    random_state.seed = random_state.seed * 1103515245u + 12345u;
    return static_cast<int>((random_state.seed >> 16) & 0x7FFF);
}

uint32_t rand_seed() {
    return random_state.seed;
}

} // namespace vantor
