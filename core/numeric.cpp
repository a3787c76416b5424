#include "core/numeric.h"

namespace vantor {

static uint32_t seed_state = 1;

void srand(uint32_t seed) {
    seed_state = seed;
}

int rand() {
    seed_state = seed_state * 1103515245u + 12345u;
    return static_cast<int>((seed_state >> 16) & 0x7FFF);
}

uint32_t rand_seed() {
    return seed_state;
}

} // namespace vantor
