#include <cstring>

#include "core/numeric.h"
#include "core/timing.h"
#include "gen/effects.h"
#include "gen/gen_state.h"

namespace vantor {

GenState gen;

void jitter_lines(const uint32_t* source) {
    int32_t range = wrap_add(trunc_i32(timing.shake_level), 1);
    // A shake level between -2 and -1 would divide by zero; it means no shake.
    if (range == 0) range = 1;
    for (int i = 0; i < 200; ++i) {
        const int32_t s = rand() % range - range / 2;
        // A shift of a whole row or more moves every source pixel off the
        // picture, so the row keeps all of its previous content.
        if (s >= 320 || s <= -320) continue;
        const uint32_t* src = source + i * 320;
        uint32_t* dst = gen.jitter_image + (i + 1) * 320;
        // The uncovered margin keeps what the previous call left there.
        if (s > 0)
            std::memmove(dst + s, src, static_cast<size_t>(320 - s) * 4);
        else
            std::memmove(dst, src - s, static_cast<size_t>(320 + s) * 4);
    }
}

} // namespace vantor
