#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "core/numeric.h"

namespace vantor {
namespace {

TEST(Numeric, TruncatesTowardZeroWithTheOutOfRangeValue) {
    struct Case {
        long double in;
        int32_t out;
    };
    const Case cases[] = {
        {2.9L, 2},
        {-2.9L, -2},
        {-0.5L, 0},
        {2147483647.0L, INT32_MAX},
        {2147483647.9L, INT32_MAX},
        {-2147483648.0L, INT32_MIN},
        {-2147483648.9L, INT32_MIN},
        {2147483648.0L, INT32_MIN}, // out of range: the x87 store's "integer indefinite"
        {-2147483649.0L, INT32_MIN},
        {1e20L, INT32_MIN},
        {std::numeric_limits<long double>::infinity(), INT32_MIN},
        {std::numeric_limits<long double>::quiet_NaN(), INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(trunc_i32(c.in), c.out) << static_cast<double>(c.in);
}

TEST(Numeric, SumsAndProductsWrap) {
    EXPECT_EQ(wrap_add(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(wrap_sub(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(wrap_mul(65536, 65536), 0);
    EXPECT_EQ(wrap_mul(-7, 3), -21);
}

TEST(Numeric, RandFollowsTheLinearCongruentialRule) {
    // seed = seed x 1103515245 + 12345, result (seed >> 16) & 0x7FFF; the first
    // value after srand(1) is 16838, not what glibc's rand gives (1804289383).
    srand(1);
    EXPECT_EQ(rand(), 16838);
    EXPECT_EQ(rand(), 5758);
    EXPECT_EQ(rand(), 10113);
    srand(0);
    EXPECT_EQ(rand(), 0);
    EXPECT_EQ(rand_seed(), 12345u);
    // The seed wraps at 32 bits.
    srand(0xFFFFFFFFu);
    EXPECT_EQ(rand(), static_cast<int>(((0xFFFFFFFFu * 1103515245u + 12345u) >> 16) & 0x7FFF));
}

TEST(Numeric, PiIsTheDecimalAsWritten) {
    EXPECT_EQ(PI, 3.1415926);
    EXPECT_EQ(HALF_PI, 1.5707963);
    EXPECT_EQ(TWO_PI, 6.2831852);
}

} // namespace
} // namespace vantor
