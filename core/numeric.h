// Number rules every pixel and sample depends on: truncation to int32, wrapping
// 32-bit sums, the shared pseudo-random generator and pi as the original wrote it.
#pragma once
#include <cstdint>

// clang 19 (Debian 13's emscripten) crashes folding 128-bit sinl and cosl of
// constants, which a fully unrolled loop over a fixed count gives it. Loops
// that take such sines of their counter are kept as loops: they compute
// exactly what they did.
#if defined(__clang__)
#define KEEP_LOOP _Pragma("clang loop unroll(disable)")
#else
#define KEEP_LOOP
#endif

namespace vantor {

// pi as the decimal the original used; mesh shapes depend on the missing digits
// (a ring radius comes out as 63, not 64).
inline constexpr double PI = 3.1415926;
inline constexpr double HALF_PI = 1.5707963;
inline constexpr double TWO_PI = 6.2831852;

// Float to int32 toward zero; out of range and NaN give -2147483648, as the x87
// store did. A plain cast is undefined behaviour there.
inline int32_t trunc_i32(long double v) {
    if (!(v > -2147483649.0L && v < 2147483648.0L)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// 32-bit two's complement sums and products that must wrap.
inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// a + b limited to 255, written as the wrap-around test that compilers turn
// into a saturating vector add of sixteen bytes (x86 and WebAssembly alike).
inline uint8_t add_saturating(uint8_t a, uint8_t b) {
    const uint8_t sum = static_cast<uint8_t>(a + b);
    return sum < b ? 255 : sum;
}

// The one generator the whole program shares. Textures, star fields and jitter
// depend on this exact sequence, so it is ours and not the C library's.
struct RandomState {
    uint32_t seed = 1;
};
extern RandomState random_state;
void srand(uint32_t seed);
int rand();
uint32_t rand_seed(); // the current seed, for tests and dumps

} // namespace vantor
