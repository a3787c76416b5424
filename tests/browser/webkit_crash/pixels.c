// A picture a frame into the module's own memory, in the shape of the show's
// pixel loops (vectorized with -msimd128).
#include <stdint.h>

static uint32_t picture[640 * 480];

uint32_t* pixels(void) { return picture; }

void draw(uint32_t t) {
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x)
            picture[y * 640 + x] = 0xFF000000u | (((x * x + y * y) >> 4) + t) % 251 << 8 | ((x ^ y) + 3 * t) & 0xFF;
}
