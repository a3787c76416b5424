#include "core/bounded_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/numeric.h"
#include "tests/opaque.h"

// The double shortcuts against the long double expressions they stand for, on
// whatever long double this target has (x87 natively, 128-bit IEEE in the
// WebAssembly suite): over the ints the show's meshes use, their edges where
// double stops being exact, and floats that make products and sums inexact.
namespace vantor {
namespace {

std::vector<int32_t> some_ints() {
    std::vector<int32_t> v;
    for (int32_t a = -5000; a <= 5000; ++a) v.push_back(a);
    for (const int32_t a : {INT32_MIN, INT32_MIN + 1, -1073741824, -536870913, -536870912,
                            -536870911, 536870911, 536870912, 1073741823, INT32_MAX})
        v.push_back(a);
    srand(7);
    for (int i = 0; i < 3000; ++i) v.push_back(static_cast<int32_t>(rand() << 16 ^ rand() << 1));
    return v;
}

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();
const float factors[] = {1.0f,  2.0f,   0.5f,  -1.0f,  4.0f,   1.2f, 1.0f / 3, 0.7f,
                         63.9f, 1e-30f, 1e30f, 1e-45f, -2.75f, inf,  nan,      16777215.0f};

TEST(BoundedDouble, ProductsAsLongDouble) {
    int differ = 0;
    for (const int32_t a : some_ints())
        for (const float f : factors)
            if (trunc_product<true>(a, f) != trunc_product<false>(a, f) && ++differ < 5)
                ADD_FAILURE() << a << " x " << f;
    EXPECT_EQ(differ, 0);
}

TEST(BoundedDouble, ProductsPlusAConstantAsLongDouble) {
    int differ = 0;
    for (const int32_t a : some_ints())
        for (const float f : factors)
            for (const double c : {128.0, -0.5, 1e-300, 3e9})
                if (trunc_product_plus<true>(a, f, c) != trunc_product_plus<false>(a, f, c) &&
                    ++differ < 5)
                    ADD_FAILURE() << a << " x " << f << " + " << c;
    EXPECT_EQ(differ, 0);
}

// Every q up to 2^18, and a sweep through the rest of the positive ints;
// zero and negative q (wrapped sums of squares) take the long double way.
TEST(BoundedDouble, FloatOverRootAsLongDouble) {
    int differ = 0;
    auto check = [&](int32_t q) {
        const float got = float_over_root<true>(160.0, q), want = float_over_root<false>(160.0, q);
        if (!(got == want || (std::isnan(got) && std::isnan(want))) && ++differ < 5)
            ADD_FAILURE() << "160 / sqrt(" << q << "): " << got << " instead of " << want;
    };
    for (int32_t q = -100; q <= (1 << 18); ++q) check(q);
    for (int64_t q = 1 << 18; q <= INT32_MAX; q += 16411) check(static_cast<int32_t>(q));
    check(opaque(INT32_MAX));
    check(opaque(INT32_MIN));
    EXPECT_EQ(differ, 0);
}

// The coil's x and z: every ring and column, twists across the scene's range
// and beyond, radii as the pulse moves them; near-zero sines give the
// near-zero products whose truncation only long double can tell.
// trunc_i32((float)((rs x around + qs) x 0.7)) with the three rounded to double
// and bounded, against long double: 1 the same int, 0 left open by the bounds,
// -1 another int.
int product_sum_agrees(long double rs, long double around, long double qs) {
    const auto through = [](auto r, auto c, auto q, int32_t& out) {
        float f;
        return float_if_sure((r * c + q) * 0.7, f) && trunc_if_sure(decltype(r)(f), out);
    };
    int32_t want, got;
    through(rs, around, qs, want);
    if (!through(rounded(rs), rounded(around), rounded(qs), got)) return 0;
    return got == want ? 1 : -1;
}

TEST(BoundedDouble, FloatOfProductSumAsLongDouble) {
    int differ = 0, cases = 0, decided = 0;
    for (int m = 0; m < 65; ++m) {
        const float a = static_cast<float>(m * static_cast<long double>(PI) * 0.015625);
        const long double r = 30 * std::sin(opaque<long double>(a));
        for (int t = 0; t < 120; ++t) {
            const float twist = t < 100 ? 6.0f + t * 0.0201f : -50.0f + 0.37f * t * t;
            const long double q = twist * static_cast<long double>(a);
            const long double s = std::sin(opaque(q)), c = std::cos(opaque(q));
            for (const float radius : {30.0f, 21.5f, 44.7f, 60.0f}) {
                for (int n = 0; n < 8; ++n) {
                    const float b = static_cast<float>(n * static_cast<long double>(PI) * 0.25);
                    const long double around = 1 + std::cos(opaque<long double>(b));
                    for (const long double sine : {s, c}) {
                        ++cases;
                        const long double rs = r * sine, qs = radius * sine;
                        const int way = product_sum_agrees(rs, around, qs);
                        decided += way != 0;
                        if (way < 0 && ++differ < 5)
                            ADD_FAILURE() << "ring " << m << " twist " << twist << " radius "
                                          << radius << " column " << n;
                    }
                }
            }
        }
    }
    // Sums that land, give or take the last bits, half a float step from an
    // int: where rounding to float decides the truncation.
    for (int k = -40; k <= 40; ++k) {
        if (k == 0) continue;
        const int magnitude = k < 0 ? -k : k;
        const double half = std::ldexp(1.0, std::ilogb(magnitude - 0.5) - 24);
        const long double target = k < 0 ? k + half : k - half;
        for (int n = 1; n < 8; ++n) {
            ++cases;
            const long double rs = 3.3 * n, around = 1 + std::cos(opaque<long double>(n));
            const long double qs = target / 0.7 - rs * around;
            const int way = product_sum_agrees(rs, around, qs);
            decided += way != 0;
            if (way < 0 && ++differ < 5)
                ADD_FAILURE() << "near " << k << " column " << n;
        }
    }
    EXPECT_EQ(differ, 0) << "of " << cases;
    // Bounds that decided nothing would pass the above: most cases are clear.
    EXPECT_GT(decided, cases / 2);
}

// The bounds of the double values that follow long double expressions: for
// operands spread over many sizes, with and without bounds of their own, the
// long double result lies within the bound of the double one. Divisors
// within their own bound of zero, and sines of arguments past 2^12, give an
// infinite bound, or NaN once multiplied by 0: they decide nothing.
TEST(Bounded, BoundsHoldTheLongDoubleResult) {
    srand(11);
    auto some = [] {
        const int exponent = rand() % 40 - 20;
        const long double x = std::ldexp(static_cast<long double>(rand()) / 32768 + 0.5L, exponent);
        return rand() % 2 ? -x : x;
    };
    int outside = 0;
    auto check = [&](const char* what, long double want, const Bounded& got) {
        if (!std::isfinite(got.e)) return; // decides nothing
        if (!(std::fabs(want - static_cast<long double>(got.v)) <=
              static_cast<long double>(got.e)) &&
            ++outside < 5)
            ADD_FAILURE() << what << ": " << static_cast<double>(want) << " not within " << got.e
                          << " of " << got.v;
    };
    for (int i = 0; i < 20000; ++i) {
        // A long double operand, as a table would hold it, and an exact one.
        const long double a = opaque(some()) * opaque(some()), b = some();
        const Bounded na = rounded(a), nb = exact(static_cast<double>(b));
        const long double bb = static_cast<double>(b);
        check("sum", a + bb, na + nb);
        check("difference", a - bb, na - nb);
        check("product", a * bb, na * nb);
        check("quotient", a / bb, na / nb);
        check("quotient by a rounded value", bb / a, nb / na);
        check("sine", std::sin(opaque(a)), sine(na));
        check("cosine", std::cos(opaque(a)), cosine(na));
        // Chains: the bounds grow with each step.
        check("chain", std::sin(opaque((a + bb) * 3.1415926)) * 20 + 100,
              sine((na + nb) * exact(3.1415926)) * exact(20) + exact(100));
        const long double c = (a * bb - 7) / 3;
        check("chain with a quotient", c * c + a,
              (na * nb - exact(7)) / exact(3) * ((na * nb - exact(7)) / exact(3)) + na);
    }
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(std::isinf((exact(1.0) / Bounded{1e-3, 2e-3}).e));
    EXPECT_TRUE(std::isinf(sine(exact(5000.0)).e));
}

// What the decisions give on and next to a boundary: a value with a bound on
// an int, or halfway between two floats, is left open; an exact one there is
// decided as long double decides it (truncated, or rounded half to even).
TEST(Bounded, DecisionsOnBoundaries) {
    int32_t n = 0;
    EXPECT_TRUE(trunc_if_sure(exact(2.5), n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(trunc_if_sure(exact(-2.5), n));
    EXPECT_EQ(n, -2);
    EXPECT_FALSE(trunc_if_sure(Bounded{3.0, 1e-20}, n)); // 2.99999... or 3
    EXPECT_FALSE(trunc_if_sure(Bounded{0.5, 0.6}, n));
    EXPECT_FALSE(trunc_if_sure(Bounded{3e9, 1e-3}, n)); // beyond the shortcut's range
    EXPECT_TRUE(trunc_if_sure(exact(3.0), n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(trunc_if_sure(exact(3e9), n));
    EXPECT_EQ(n, trunc_i32(3e9));
    // 2.75 + 0.25 and 2 - (-1) in double are exact, so exact in long double.
    EXPECT_TRUE(trunc_if_sure(exact(2.75) + exact(0.25), n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(trunc_if_sure(exact(2) - exact(-1), n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(trunc_if_sure(exact(1.0) + exact(0x1p-60) + exact(2.0), n)); // rounded: open
    // An exact zero times a value of known sign, then an int: exact.
    EXPECT_TRUE(trunc_if_sure(exact(0) * cosine(exact(0.5)) + exact(7), n));
    EXPECT_EQ(n, 7);
    EXPECT_FALSE(trunc_if_sure(exact(0) * Bounded{1e-30, 1e-20} + exact(7), n)); // its sign open
    float f = 0.0f;
    EXPECT_TRUE(float_if_sure(exact(0.1), f));
    EXPECT_EQ(f, 0.1f);
    const double halfway = 1.0 + 0x1p-24;
    EXPECT_FALSE(float_if_sure(Bounded{halfway, 0x1p-60}, f));
    EXPECT_TRUE(float_if_sure(exact(halfway), f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(float_if_sure(exact(1.0f) + exact(0x1p-24f), f)); // a tie from a sum of floats
    EXPECT_EQ(f, static_cast<float>(static_cast<long double>(1.0) + 0x1p-24));
    EXPECT_TRUE(float_if_sure(Bounded{halfway + 0x1p-40, 0x1p-60}, f));
    EXPECT_EQ(f, 1.0f + 0x1p-23f);
    EXPECT_FALSE(float_if_sure(Bounded{1.0, std::numeric_limits<double>::infinity()}, f));
    EXPECT_FALSE(float_if_sure(Bounded{std::numeric_limits<double>::quiet_NaN(), 0.0}, f));
    EXPECT_FALSE(trunc_if_sure(Bounded{std::numeric_limits<double>::quiet_NaN(), 0.0}, n));
}

} // namespace
} // namespace vantor
