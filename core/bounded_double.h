// Long double expressions followed in double with a bound on how far the two
// can be apart, to take the double result where that bound makes it sure to be
// the long double one. Where long double is done in software (128-bit IEEE:
// WebAssembly, arm64) each of its operations costs a library call; the x87 does
// them in hardware and keeps the long double code.
//
// The scenes write each hot formula once, generic over its number type N:
// `long double` (always sure) or `Bounded` (sure when its bound decides, else
// the caller works that element out again as long double). `SceneNumber` is
// the one this target runs.
#pragma once
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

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
inline bool trunc_of_interval(double a, double e, int32_t& out) {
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

// A long double expression followed in double, with a bound on how far apart
// the two are: the value the expression has in long double (either kind: the
// x87's 64-bit significand or the 128-bit format's 113 bits) lies within e of
// v. Each operation adds its own rounding: the double result's and the long
// double result's together are within |result| x 2^-52 (plus DBL_MIN for a
// result too small to be normal). The bound, itself worked out in double
// from positive terms, is enlarged by 2^-30 of it, more than its own few
// roundings could take off. An infinite or NaN bound decides nothing.
//
// What long double holds exactly converts implicitly, with no bound: an int
// (below 2^53), a float, or a double constant (which long double takes over
// unchanged), so that a formula reads the same in both types. A long double
// value is rounded() explicitly, never taken as exact.
struct Bounded {
    double v = 0.0, e = 0.0;
    Bounded() = default;
    constexpr Bounded(double value, double bound) : v(value), e(bound) {}
    constexpr Bounded(int32_t x) : v(x) {}
    constexpr Bounded(float x) : v(x) {}
    constexpr Bounded(double x) : v(x) {}
    Bounded(long double) = delete;
};

namespace bounded_detail {
inline double grown(double bound) {
    return bound * (1.0 + 0x1p-30);
}
inline double rounding(double v) {
    return std::fabs(v) * 0x1p-52 + DBL_MIN;
}
} // namespace bounded_detail

// A value the long double expression holds exactly, where the conversion
// should be seen.
inline Bounded exact(double x) {
    return {x, 0.0};
}
inline Bounded exact(float x) {
    return {x, 0.0};
}
inline Bounded exact(int32_t x) {
    return {static_cast<double>(x), 0.0};
}
Bounded exact(long double) = delete; // a long double is rounded(), never exact
// A long double value, rounded to double.
inline Bounded rounded(long double x) {
    const double v = static_cast<double>(x);
    return {v, bounded_detail::rounding(v)};
}

// The sum of two exact values that the two-sum finds exact in double is exact
// in long double too (its significand is wider): it stays exact, so that a
// sum landing on a float's or an int's edge is still decided.
inline Bounded operator+(Bounded a, Bounded b) {
    const double v = a.v + b.v;
    if (a.e == 0.0 && b.e == 0.0 && sum_error(a.v, b.v) == 0.0) return {v, 0.0};
    return {v, bounded_detail::grown(a.e + b.e + bounded_detail::rounding(v))};
}
inline Bounded operator-(Bounded a, Bounded b) {
    const double v = a.v - b.v;
    if (a.e == 0.0 && b.e == 0.0 && sum_error(a.v, -b.v) == 0.0) return {v, 0.0};
    return {v, bounded_detail::grown(a.e + b.e + bounded_detail::rounding(v))};
}
// |AB - ab| <= |a| eb + |b| ea + ea eb for A within ea of a, B within eb of b.
// An exact zero times a value whose sign its bound settles is an exact zero of
// the same sign in both types (a beam of width 0, say).
inline Bounded operator*(Bounded a, Bounded b) {
    const double v = a.v * b.v;
    if ((a.e == 0.0 && a.v == 0.0 && std::fabs(b.v) > b.e) ||
        (b.e == 0.0 && b.v == 0.0 && std::fabs(a.v) > a.e))
        return {v, 0.0};
    return {v, bounded_detail::grown(std::fabs(a.v) * b.e + std::fabs(b.v) * a.e + a.e * b.e +
                                     bounded_detail::rounding(v))};
}
// |A/B - a/b| <= (ea + |a/b| eb) / (|b| - eb), when |b| > eb.
inline Bounded operator/(Bounded a, Bounded b) {
    const double v = a.v / b.v, room = std::fabs(b.v) - b.e;
    if (!(room > 0.0)) return {v, std::numeric_limits<double>::infinity()};
    return {v, bounded_detail::grown((a.e + std::fabs(v) * b.e) / room +
                                     bounded_detail::rounding(v))};
}

// sin and cos of arguments below 2^12 in size. The double functions are within
// one unit in the last place (2^-53 for results up to 1), the long double ones
// within a few of theirs (the x87's reduction by its 66-bit pi loses at most
// 2^-54 there); both move no more than their argument does. 2^-50 covers the
// two libraries.
inline Bounded sine(Bounded x) {
    const double v = std::sin(x.v);
    if (!(std::fabs(x.v) < 4096.0)) return {v, std::numeric_limits<double>::infinity()};
    return {v, bounded_detail::grown(x.e + 0x1p-50)};
}
inline Bounded cosine(Bounded x) {
    const double v = std::cos(x.v);
    if (!(std::fabs(x.v) < 4096.0)) return {v, std::numeric_limits<double>::infinity()};
    return {v, bounded_detail::grown(x.e + 0x1p-50)};
}
inline long double sine(long double x) {
    return std::sin(x);
}
inline long double cosine(long double x) {
    return std::cos(x);
}

// The long double value's reach: twice its bound, and never less than 2^-49
// of v, so that v +- reach, rounded to double, still bracket the value.
inline double reach(Bounded x) {
    return 2.0 * std::max(x.e, std::fabs(x.v) * 0x1p-50);
}

// trunc_i32 of the value, true when that is sure: always in long double; for a
// Bounded when every value in reach truncates alike or the value is exact.
inline bool trunc_if_sure(long double x, int32_t& out) {
    out = trunc_i32(x);
    return true;
}
inline bool trunc_if_sure(Bounded x, int32_t& out) {
    if (x.e == 0.0 && std::isfinite(x.v)) {
        out = trunc_i32_double(x.v);
        return true;
    }
    return trunc_of_interval(x.v, reach(x), out);
}

// The value rounded to float, true when that is sure: always in long double;
// for a Bounded when both ends of its reach round to one float (rounding never
// decreases, so the value between them rounds to it too), or the exact value
// rounded as long double rounds it. A zero within bounds comes back as -0
// whatever the sign of the long double one: the scenes only add, multiply and
// truncate these floats on their way to ints.
inline bool float_if_sure(long double x, float& out) {
    out = static_cast<float>(x);
    return true;
}
inline bool float_if_sure(Bounded x, float& out) {
    if (x.e == 0.0 && std::isfinite(x.v)) { // the long double value itself
        out = static_cast<float>(x.v);
        return true;
    }
    const double r = reach(x);
    const float low = static_cast<float>(x.v - r);
    if (!(low == static_cast<float>(x.v + r))) return false;
    out = low;
    return true;
}

// A long double value as N holds it: itself, or rounded to double.
template <class N> N held(long double x) {
    if constexpr (std::is_same_v<N, Bounded>)
        return rounded(x);
    else
        return x;
}

// The number type the scenes' formulas run in on this target.
using SceneNumber = std::conditional_t<SOFTWARE_LONG_DOUBLE, Bounded, long double>;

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

} // namespace vantor
