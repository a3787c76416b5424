#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/numeric.h"
#include "scenes/pump.h"
#include "tests/scene_support.h"

namespace vantor {
namespace {

class PumpTest : public ::testing::Test {
  protected:
    void SetUp() override { test::precalculate_scenes_once(); }
    void TearDown() override { build_pump_points(1.0f, 1.0f, 1.0f); }
};

TEST_F(PumpTest, FactorsOfOneGiveThePlainRingSphere) {
    build_pump_points(1.0f, 1.0f, 1.0f);
    // Ring radius trunc(64 sin(i pi / 16)): 63 at the equator with the short pi.
    const int radius[17] = {0, 12, 24, 35, 45, 53, 59, 62, 63, 62, 59, 53, 45, 35, 24, 12, 0};
    const int height[17] = {64,  62,  59,  53,  45,  35,  24,  12, 0,
                            -12, -24, -35, -45, -53, -59, -62, -64};
    for (int i = 0; i < PUMP_RINGS; ++i) {
        const Vec3i* ring = pump.points + 16 * i;
        EXPECT_EQ(ring[0].x, radius[i]) << i;
        EXPECT_EQ(ring[0].z, 0) << i;
        EXPECT_EQ(ring[4].z, radius[i]) << i;
        EXPECT_EQ(ring[8].x, -radius[i]) << i;
        for (int j = 0; j < PUMP_AROUND; ++j) EXPECT_EQ(ring[j].y, height[i]) << i << "," << j;
    }
}

TEST_F(PumpTest, OnlyCoordinatesBeyond54FollowTheirCapFactor) {
    build_pump_points(1.0f, 1.0f, 1.0f);
    Vec3i plain[PUMP_POINT_COUNT];
    std::copy(pump.points, pump.points + PUMP_POINT_COUNT, plain);
    build_pump_points(2.0f, 0.6f, 1.5f);
    EXPECT_EQ(pump.points[0].y, 38);          // 64 x 0.6: the cap sinks inside 54
    EXPECT_EQ(pump.points[16 * 8].x, 126);    // 63 x 2
    EXPECT_EQ(pump.points[16 * 8 + 4].z, 94); // 63 x 1.5
    // The test is on the untruncated value, so a stored 54 may have been 54.5.
    for (int i = 0; i < PUMP_POINT_COUNT; ++i) {
        const Vec3i& p = plain[i];
        const Vec3i& q = pump.points[i];
        if (std::abs(p.x) >= 55) {
            EXPECT_EQ(std::abs(q.x), std::abs(p.x) * 2) << i;
        }
        if (std::abs(p.x) <= 53) {
            EXPECT_EQ(q.x, p.x) << i;
        }
        if (std::abs(p.z) <= 53) {
            EXPECT_EQ(q.z, p.z) << i;
        }
        if (std::abs(p.y) <= 53) {
            EXPECT_EQ(q.y, p.y) << i;
        }
        if (std::abs(p.y) >= 55) {
            EXPECT_LT(std::abs(q.y), 54) << i;
        }
    }
}

TEST_F(PumpTest, CapFactorsStayBetween06And2) {
    float fx, fy, fz;
    pump_cap_factors(0.0f, fx, fy, fz);
    EXPECT_EQ(fx, 1.3f);
    pump_cap_factors(32.0f, fx, fy, fz);
    EXPECT_EQ(fx, 2.0f);
    pump_cap_factors(96.0f, fx, fy, fz);
    EXPECT_EQ(fx, 0.6f);
    for (float t = 0.0f; t < 400.0f; t += 0.7f) {
        pump_cap_factors(t, fx, fy, fz);
        for (float f : {fx, fy, fz}) {
            ASSERT_GE(f, 0.6f);
            ASSERT_LE(f, 2.0f);
        }
    }
}

TEST_F(PumpTest, PoleTrianglesCollapse) {
    EXPECT_EQ(pump_triangles[0].a, 0);
    EXPECT_EQ(pump_triangles[0].b, 16);
    EXPECT_EQ(pump_triangles[0].c, 17);
    EXPECT_EQ(pump_triangles[31].a, 16); // the last quad of a ring wraps
    EXPECT_EQ(pump_triangles[31].b, 0);
    EXPECT_EQ(pump_triangles[31].c, 15);
    build_pump_points(1.0f, 1.0f, 1.0f);
    // The second triangle of every quad of ring 0 has two corners on the pole.
    for (int i = 0; i < 16; ++i) {
        const Face& f = pump_triangles[2 * i + 1];
        const Vec3i& b = pump.points[f.b];
        const Vec3i& c = pump.points[f.c];
        EXPECT_TRUE(b.x == c.x && b.y == c.y && b.z == c.z) << i;
    }
}

TEST_F(PumpTest, GlowTextureIsAGreyGlowAtItsCentre) {
    const uint32_t centre = glow_texture[128 * 256 + 128];
    EXPECT_EQ(centre & 0xFF, (centre >> 8) & 0xFF);
    EXPECT_EQ(centre & 0xFF, (centre >> 16) & 0xFF);
    EXPECT_GT(centre & 0xFF, 200u);
    EXPECT_LT(glow_texture[10 * 256 + 10] & 0xFF, 40u);
    for (uint32_t t : glow_texture) {
        ASSERT_EQ(t & 0xFF, (t >> 8) & 0xFF);
        ASSERT_EQ(t & 0xFF, (t >> 16) & 0xFF);
    }
}

} // namespace
} // namespace vantor
