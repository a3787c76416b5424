#pragma once

namespace vantor {

// Debian 13's emscripten (clang 19) crashes folding the 128-bit sinl, cosl
// and sqrtl of a constant, as a fully unrolled loop of a test gives it; the
// tests' own inputs to them go through memory the compiler cannot see into.
// The value is the same: only when it is worked out changes.
template <typename T> T opaque(T x) {
    volatile T v = x;
    return v;
}

} // namespace vantor
