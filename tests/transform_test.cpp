#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/numeric.h"

#include "core/timeline.h"
#include "engine/transform.h"

namespace vantor {
namespace {

class Transform : public ::testing::Test {
  protected:
    void SetUp() override { reset_scene_state(); }
    void TearDown() override { reset_scene_state(); }

    Vec3i project(Vec3i p, float ax = 0, float ay = 0, float az = 0, float scale = 1.0f,
                  float perspective = 1.0f) {
        Vec3i out{-1, -1, -1};
        transform_points(&p, &out, ax, ay, az, 1, scale, perspective);
        return out;
    }
};

void expect_point(Vec3i got, Vec3i want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

TEST_F(Transform, PointAtDepthZeroKeepsItsPlace) {
    expect_point(project({37, -21, 0}), {37, -21, 32768});
    // Nearer points move away from the centre; points behind the eye mirror.
    expect_point(project({10, -10, 100}), {16, -16, 32868});                      // d = 500
    expect_point(project({10, -10, 300}), {-80, 80, 33068});                      // d = -100
    expect_point(project({10, -10, 100}, 0, 0, 0, 1.0f, 2.0f), {40, -40, 32868}); // d = 200
}

TEST_F(Transform, EveryStepTruncates) {
    // Scale first: 4.5 and -7.5 become 4 and -7.
    expect_point(project({3, -5, 0}, 0, 0, 0, 1.5f), {4, -7, 32768});
    // A quarter turn about Y with pi as 3.1415926: 100 x sin lands just below 100.
    expect_point(project({100, 0, 0}, 0, 64.0f), {0, 0, 32768 - 99});
    // Offsets are added before truncation.
    timeline.offset_x = 2.7f;
    timeline.offset_y = -3.9f;
    expect_point(project({0, 0, 0}), {2, -3, 32768});
}

TEST_F(Transform, ProductsWrapAndTheDivisorIsSinglePrecision) {
    // 800 x 3000000 wraps to -1894967296 in 32 bits.
    expect_point(project({3000000, 0, 0}), {-2368709, 0, 32768});
    // d = 800 - 3 x 0.3f rounds to 799.0999755859375; the exact divisor would
    // give 23110.
    timeline.offset_z = 1.0f;
    expect_point(project({23085, 0, 0}, 0, 0, 0, 1.0f, 0.3f), {23111, 0, 32769});
}

TEST_F(Transform, ZeroCountWritesNothing) {
    const Vec3i src{1, 2, 3};
    Vec3i dst{7, 7, 7};
    transform_points(&src, &dst, 0, 0, 0, 0, 1.0f, 1.0f);
    expect_point(dst, {7, 7, 7});
}

// The double way must give every int the long double way gives, on every
// target: x87 natively, 128-bit IEEE in the WebAssembly suite. Quarter and
// half turns put x sin and x cos within 1e-13 of an int (only long double can
// tell those), tiny offsets and perspectives make the sums inexact in double,
// and large points and scales leave the exact range; the rest is the show's
// kind of numbers.
TEST(TransformDouble, GivesTheLongDoubleIntsEverywhere) {
    const float inf = std::numeric_limits<float>::infinity();
    const float angles[] = {0.0f,  64.0f,    128.0f, 192.0f,    -64.0f, 256.0f,
                            32.0f, 1.0f / 3, 17.3f,  -1234.56f, 1e7f,   inf};
    const float scales[] = {1.0f, 4.0f, 0.5f, 1.2f, 1.5f, -3.0f, 1e-30f, 1e30f};
    const float perspectives[] = {1.0f, 0.0f, 0.3f, 2.0f, -1.0f, 1e-30f, 3.7e-5f};
    const float offsets[][3] = {{0, 0, 0},
                                {2.7f, -3.9f, 1.0f},
                                {28.4f, -37.1f, 600.5f},
                                {1e-30f, -1e-30f, 1e-20f},
                                {0.5f, -0.5f, 266.6667f}};
    std::vector<Vec3i> points;
    for (int32_t x = -300; x <= 300; x += 37)
        for (int32_t y = -300; y <= 300; y += 53)
            for (int32_t z = -300; z <= 300; z += 61) points.push_back({x, y, z});
    const int32_t big[] = {INT32_MIN, -1073741824, -536870913, -536870912, -99999,
                           536870911, 536870912,   1073741823, INT32_MAX};
    for (const int32_t b : big) {
        points.push_back({b, 7, -3});
        points.push_back({11, b, b / 3});
        points.push_back({b, -b / 7, b});
    }
    srand(25);
    for (int i = 0; i < 2000; ++i)
        points.push_back({rand() % 4001 - 2000, rand() % 4001 - 2000, rand() % 4001 - 2000});
    std::vector<Vec3i> want(points.size()), got(points.size());
    int cases = 0, differ = 0;
    for (const float ax : angles) {
        for (const float ay : {angles[0], angles[1], angles[4], angles[7], angles[8]}) {
            for (const float az : {angles[0], angles[2], angles[3], angles[9]}) {
                const int k = cases++;
                const float scale = scales[k % 8], perspective = perspectives[k % 7];
                const float* offset = offsets[k % 5];
                timeline.offset_x = offset[0];
                timeline.offset_y = offset[1];
                timeline.offset_z = offset[2];
                transform_points<long double>(points.data(), want.data(), ax, ay, az,
                                              static_cast<int>(points.size()), scale, perspective);
                transform_points<Bounded>(points.data(), got.data(), ax, ay, az,
                                          static_cast<int>(points.size()), scale, perspective);
                for (size_t i = 0; i < points.size(); ++i) {
                    if (got[i].x == want[i].x && got[i].y == want[i].y && got[i].z == want[i].z)
                        continue;
                    if (++differ <= 5)
                        ADD_FAILURE()
                            << "point (" << points[i].x << ", " << points[i].y << ", "
                            << points[i].z << ") angles " << ax << " " << ay << " " << az
                            << " scale " << scale << " perspective " << perspective << ": "
                            << got[i].x << " " << got[i].y << " " << got[i].z << " instead of "
                            << want[i].x << " " << want[i].y << " " << want[i].z;
                }
            }
        }
    }
    timeline.offset_x = timeline.offset_y = timeline.offset_z = 0.0f;
    EXPECT_EQ(differ, 0) << "of " << cases << " x " << points.size() << " points";
}

std::vector<int32_t> ids(const SortItem* items, int count) {
    std::vector<int32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(items[i].id);
    return out;
}

TEST(DepthSort, EqualKeysKeepTheirInputOrder) {
    SortItem items[6] = {{0, 500}, {1, 300}, {2, 500}, {3, 300}, {4, 0x10300}, {5, 500}};
    SortItem scratch[6];
    depth_sort(items, scratch, 6);
    const std::vector<int32_t> want{1, 3, 0, 2, 5, 4};
    EXPECT_EQ(ids(items, 6), want);
    EXPECT_EQ(ids(scratch, 6), want);
}

TEST(DepthSort, HighKeysAreOrderedInTheFirstArrayOnly) {
    // 2^24 + 5 sorts last by its full value but by its low 24 bits (5) in the
    // second array; 0x80000000 is unsigned, so above everything.
    SortItem items[4] = {{0, 0x01000005}, {1, 9}, {2, static_cast<int32_t>(0x80000000u)}, {3, 7}};
    SortItem scratch[4];
    depth_sort(items, scratch, 4);
    EXPECT_EQ(ids(items, 4), (std::vector<int32_t>{3, 1, 0, 2}));
    EXPECT_EQ(ids(scratch, 4), (std::vector<int32_t>{2, 0, 3, 1}));
    EXPECT_EQ(items[2].key, 0x01000005) << "both words travel with the record";
}

TEST(DepthSort, ZeroCountLeavesBothArrays) {
    SortItem items[1] = {{4, 4}}, scratch[1] = {{5, 5}};
    depth_sort(items, scratch, 0);
    EXPECT_EQ(items[0].id, 4);
    EXPECT_EQ(scratch[0].id, 5);
}

TEST(DepthSort, OnePassSortsByOneByte) {
    const SortItem src[3] = {{0, 0x0201}, {1, 0x0100}, {2, 0x0102}};
    SortItem dst[3];
    radix_sort_pass(1, 3, src, dst);
    EXPECT_EQ(ids(dst, 3), (std::vector<int32_t>{1, 2, 0}));
}

TEST(DepthSort, FaceKeyIsMeanDepthPlus400) {
    const Vec3i points[3] = {{0, 0, 32768}, {0, 0, 32769}, {0, 0, 32770}};
    EXPECT_EQ(face_depth_key(points, 0, 1, 2), 32769 + 400);
    const Vec3i negative[3] = {{0, 0, -1}, {0, 0, -1}, {0, 0, 0}};
    EXPECT_EQ(face_depth_key(negative, 0, 1, 2), 400) << "-2 / 3 truncates toward zero";
}

} // namespace
} // namespace vantor
