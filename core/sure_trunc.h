// Truncations of long double expressions worked out in double where that is
// sure to give the same int. Where long double is done in software (128-bit
// IEEE: WebAssembly, arm64) each of its operations costs a library call; the
// x87 does them in hardware and keeps the long double code.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/numeric.h"

namespace vantor {

// long double is the x87's 80-bit format on x86-64; wider means software.
inline constexpr bool SOFTWARE_LONG_DOUBLE = std::numeric_limits<long double>::digits > 64;

// trunc_i32 of a double: the same bounds, so the same int for the same value.
inline int32_t trunc_i32_double(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The truncation of every value within e of a, if they all truncate alike.
// The caller guarantees that the exact long double result lies within e / 2
// of a and that e >= |a| x 2^-50 (then a - e and a + e, rounded, still bracket
// it). Truncation never decreases, so bracketing values with one truncation
// leave the value between them no other.
inline bool sure_trunc(double a, double e, int32_t& out) {
    if (!(a > -1073741824.0 && a < 1073741824.0 && e < 1.0)) return false;
    const int32_t low = static_cast<int32_t>(a - e), high = static_cast<int32_t>(a + e);
    out = low;
    return low == high;
}

// a + b in double is exact when this is 0 (the rounding error of the sum,
// found exactly by the two-sum of Knuth); NaN when a value is not finite.
inline double sum_error(double a, double b) {
    const double s = a + b, bb = s - a;
    return (a - (s - bb)) + (b - bb);
}

// The shortcuts below give the long double expression's result on every target
// (Checked, the default where long double is software) or are that expression
// (the x87's default); the tests run both ways on each target and compare.

// trunc_i32(a x f): a 29-bit int times a float is exact in double (53 bits), so
// both types hold the exact product.
template <bool Checked = SOFTWARE_LONG_DOUBLE> int32_t trunc_product(int32_t a, float f) {
    if (Checked && a > -536870912 && a < 536870912)
        return trunc_i32_double(a * static_cast<double>(f));
    return trunc_i32(a * static_cast<long double>(f));
}

// trunc_i32(a x f + c): the exact product as above, and a sum the two-sum
// finds exact in double is exact in long double too.
template <bool Checked = SOFTWARE_LONG_DOUBLE>
int32_t trunc_product_plus(int32_t a, float f, double c) {
    if (Checked && a > -536870912 && a < 536870912) {
        const double p = a * static_cast<double>(f);
        if (sum_error(p, c) == 0.0) return trunc_i32_double(p + c);
    }
    return trunc_i32(a * static_cast<long double>(f) + c);
}

// (float)(k / sqrt(q)) for q > 0. In double the root and the quotient are each
// within 2^-53 of their size, so within 2^-51 of k / sqrt(q) together; long
// double is within 2^-63. Rounding to float never decreases either, so when
// both ends of that interval round to one float, so does the long double value.
template <bool Checked = SOFTWARE_LONG_DOUBLE> float float_over_root(double k, int32_t q) {
    if (Checked && q > 0 && k > 0.0) {
        const double r = k / std::sqrt(static_cast<double>(q)), e = r * 0x1p-49;
        const float low = static_cast<float>(r - e);
        if (low == static_cast<float>(r + e)) return low;
    }
    return static_cast<float>(k / std::sqrt(static_cast<long double>(q)));
}

// trunc_i32((float)((r x c + q) x k)) for |k| <= 1. With r, c and q rounded to
// double, each of the five roundings in double is within 2^-53 of the sizes
// involved, so (|r c| + |q|) x 2^-50 bounds the error, long double's included.
// Rounding to float and truncating never decrease: when both ends of twice that
// interval give one int, the long double value gives it too.
template <bool Checked = SOFTWARE_LONG_DOUBLE>
int32_t trunc_float_of_product_sum(long double r, long double c, long double q, double k) {
    if (Checked) {
        const double dr = static_cast<double>(r), dc = static_cast<double>(c);
        const double dq = static_cast<double>(q), p = dr * dc;
        const double v = (p + dq) * k, e = (std::fabs(p) + std::fabs(dq)) * 0x1p-49;
        if (v > -1073741824.0 && v < 1073741824.0 && e < 1.0 && std::fabs(k) <= 1.0) {
            const int32_t low = trunc_i32_double(static_cast<float>(v - e));
            if (low == trunc_i32_double(static_cast<float>(v + e))) return low;
        }
    }
    return trunc_i32(static_cast<float>((r * c + q) * k));
}

} // namespace vantor
