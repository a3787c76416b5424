// The texture scripts of the scenes, in the order the precalculation runs them:
// the seed, then each opcode with its operands.
#include "gen/texture_script.h"

namespace vantor {

using namespace texture_op;

// clang-format off

const int16_t script_6_5[28] = {
    2, // seed
    LINES, 500, 2, 4, 3, 5,
    WARP, 25, 64, 64,
    DISCS, 100, 20, 25, 1, 3, 5,
    WARP, 25, 16, 64,
    BLUR, 16,
    MIRROR, 70, 60,
    END,
};

const int16_t script_6_7[21] = {
    2, // seed
    LINES, 500, 2, 0, 0, 0,
    DISCS, 200, 20, 25, 3, 3, 3,
    BLUR, 40,
    TINT, 120, 100, 20,
    END,
};

const int16_t script_6_8_a[19] = {
    12, // seed
    DISCS, 100, 20, 25, 1, 3, 5,
    WARP, 25, 64, 4,
    BLUR, 5,
    TINT, 130, 130, 80,
    END,
};

const int16_t script_6_8_b[42] = {
    5, // seed
    WALKS, 800, 220, 3, 2, 1, 3,
    WARP, 25, 4, 2,
    BLUR, 5,
    MIRROR, 60, 50,
    TINT, 60, 80, 40,
    SAVE,
    CLEAR,
    DISCS, 25, 30, 40, 2, 2, 2,
    ADD,
    WARP, 10, 4, 16,
    BLUR, 5,
    TINT, 50, 60, 50,
    END,
};

const int16_t script_6_4_a[32] = {
    2, // seed
    LINES, 500, 2, 3, 4, 2,
    WARP, 25, 64, 64,
    DISCS, 200, 20, 25, 4, 2, 1,
    WARP, 25, 16, 64,
    BLUR, 25,
    MIRROR, 70, 60,
    TINT, 30, 150, 150,
    END,
};

const int16_t script_6_4_b[41] = {
    2, // seed
    WALKS, 800, 220, 3, 2, 1, 3,
    WARP, 25, 4, 2,
    BLUR, 5,
    TINT, 80, 60, 40,
    SAVE,
    CLEAR,
    CIRCLES, 55, 30, 2, 1, 3,
    ADD,
    WARP, 10, 4, 4,
    BLUR, 5,
    TINT, 120, 90, 40,
    MIRROR, 20, 30,
    END,
};

const int16_t script_6_10_a[30] = {
    1, // seed
    LINES, 120, 2, 1, 0, 3,
    CIRCLES, 25, 100, 2, 1, 3,
    DISCS, 55, 86, 32, 1, 3, 5,
    WARP, 25, 20, 4,
    BLUR, 6,
    MIRROR, 127, 0,
    END,
};

const int16_t script_6_10_b[24] = {
    1, // seed
    LINES, 120, 2, 1, 3, 6,
    CIRCLES, 25, 100, 2, 1, 3,
    WARP, 25, 20, 4,
    BLUR, 6,
    TINT, 115, 115, 115,
    END,
};

const int16_t script_6_3_a[15] = {
    35, // seed
    DISCS, 140, 20, 25, 8, 2, 0,
    WARP, 5, 50, 6,
    BLUR, 8,
    END,
};

const int16_t script_6_3_b[46] = {
    2, // seed
    LINES, 500, 2, 3, 4, 2,
    WARP, 25, 64, 64,
    DISCS, 200, 20, 25, 4, 2, 1,
    BLUR, 20,
    TINT, 80, 80, 80,
    SAVE,
    CLEAR,
    LINES, 100, 2, 3, 4, 2,
    WARP, 25, 32, 64,
    BLUR, 6,
    ADD,
    BLUR, 2,
    TINT, 120, 90, 60,
    END,
};

const int16_t script_6_9[22] = {
    12, // seed
    DISCS, 100, 20, 25, 1, 3, 5,
    WARP, 25, 20, 4,
    BLUR, 10,
    MIRROR, 70, 60,
    TINT, 120, 120, 70,
    END,
};

const int16_t script_6_11_a[33] = {
    199, // seed
    LINES, 10, 2, 3, 5, 4,
    CIRCLES, 45, 100, 5, 4, 3,
    WALKS, 400, 1000, 25, 4, 6, 5,
    DISCS, 35, 96, 32, 4, 3, 5,
    BLUR, 5,
    MIRROR, 20, 20,
    END,
};

const int16_t script_6_11_b[21] = {
    12, // seed
    LINES, 200, 1, 1, 3, 5,
    WARP, 25, 20, 4,
    BLUR, 10,
    MIRROR, 70, 60,
    TINT, 120, 120, 70,
    END,
};

const int16_t script_6_2_a[32] = {
    2, // seed
    LINES, 500, 2, 3, 4, 2,
    WARP, 25, 64, 64,
    DISCS, 200, 20, 25, 4, 2, 1,
    WARP, 25, 16, 64,
    BLUR, 20,
    MIRROR, 70, 60,
    TINT, 30, 120, 120,
    END,
};

const int16_t script_6_2_b[32] = {
    2, // seed
    LINES, 500, 2, 2, 4, 3,
    WARP, 25, 64, 64,
    DISCS, 200, 20, 25, 1, 2, 4,
    WARP, 25, 16, 64,
    BLUR, 20,
    MIRROR, 70, 60,
    TINT, 120, 120, 30,
    END,
};

const int16_t script_6_2_c[22] = {
    4, // seed
    DISCS, 200, 20, 25, 4, 2, 1,
    WARP, 50, 16, 2,
    BLUR, 10,
    MIRROR, 70, 60,
    TINT, 80, 60, 20,
    END,
};

const int16_t script_6_12_a[20] = {
    5, // seed
    LINES, 500, 2, 3, 2, 3,
    DISCS, 200, 20, 25, 3, 2, 3,
    BLUR, 40,
    MIRROR, 70, 60,
    END,
};

const int16_t script_6_12_b[20] = {
    2, // seed
    LINES, 500, 2, 3, 2, 3,
    DISCS, 200, 20, 25, 3, 2, 3,
    BLUR, 40,
    MIRROR, 70, 60,
    END,
};
// clang-format on

} // namespace vantor
