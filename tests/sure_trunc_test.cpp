#include "core/sure_trunc.h"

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

TEST(SureTrunc, ProductsAsLongDouble) {
    int differ = 0;
    for (const int32_t a : some_ints())
        for (const float f : factors)
            if (trunc_product<true>(a, f) != trunc_product<false>(a, f) && ++differ < 5)
                ADD_FAILURE() << a << " x " << f;
    EXPECT_EQ(differ, 0);
}

TEST(SureTrunc, ProductsPlusAConstantAsLongDouble) {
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
TEST(SureTrunc, FloatOverRootAsLongDouble) {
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
TEST(SureTrunc, FloatOfProductSumAsLongDouble) {
    int differ = 0, cases = 0;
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
                        if (trunc_float_of_product_sum<true>(rs, around, qs, 0.7) !=
                                trunc_float_of_product_sum<false>(rs, around, qs, 0.7) &&
                            ++differ < 5)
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
            if (trunc_float_of_product_sum<true>(rs, around, qs, 0.7) !=
                    trunc_float_of_product_sum<false>(rs, around, qs, 0.7) &&
                ++differ < 5)
                ADD_FAILURE() << "near " << k << " column " << n;
        }
    }
    EXPECT_EQ(differ, 0) << "of " << cases;
}

} // namespace
} // namespace vantor
