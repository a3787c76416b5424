#include <gtest/gtest.h>

#include <algorithm>

#include "core/frame.h"
#include "core/timing.h"
#include "scenes/coil.h"

namespace vantor {
namespace {

class CoilTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_radius = coil.radius;
        saved_twist = coil.twist;
        saved_shake = timing.shake_level;
        build_coil_vertices(); // each test may run in a process of its own
    }
    void TearDown() override {
        coil.radius = saved_radius;
        coil.twist = saved_twist;
        timing.shake_level = saved_shake;
        build_coil_vertices();
    }
    float saved_radius = 0, saved_twist = 0, saved_shake = 0;
};

TEST_F(CoilTest, FirstFramesPulsePhases) {
    // First frame: phase 0; second: the 650 the first wave ended on.
    EXPECT_EQ(coil_glow_size(0.0f), 20);
    EXPECT_EQ(coil_backdrop_margin(0.0f), 60);
    EXPECT_EQ(coil_glow_size(650.0f), 25);
    EXPECT_EQ(coil_backdrop_margin(650.0f), 25);
    for (float p = 0.0f; p < 2000.0f; p += 7.5f) {
        EXPECT_GE(coil_glow_size(p), 14);
        EXPECT_LE(coil_glow_size(p), 26);
        EXPECT_GE(coil_backdrop_margin(p), 20);
        EXPECT_LE(coil_backdrop_margin(p), 100);
    }
}

TEST_F(CoilTest, RadiusSwellsAndShrinksWithinItsLimits) {
    struct Case {
        float radius;
        uint16_t pos;
        float after_one, after_many;
    };
    const Case cases[] = {
        {44.0f, 0x0620, 46.0f, 46.0f}, // second half of a 64-row block
        {45.0f, 0x063F, 45.0f, 45.0f}, // not below 45: stays
        {30.0f, 0x0660, 32.0f, 46.0f}, {26.0f, 0x0600, 24.0f, 24.0f}, // first half
        {24.0f, 0x061F, 24.0f, 24.0f}, {46.0f, 0x0640, 44.0f, 24.0f},
    };
    for (const Case& c : cases) {
        coil.radius = c.radius;
        coil_radius_step(c.pos);
        EXPECT_EQ(coil.radius, c.after_one) << c.radius << " at " << c.pos;
        for (int i = 0; i < 20; ++i) coil_radius_step(c.pos);
        EXPECT_EQ(coil.radius, c.after_many) << c.radius << " at " << c.pos;
    }
}

TEST_F(CoilTest, AllShakeCuesFireWhenFramesKeepComing) {
    timing.shake_level = 0.0f;
    int next = 0;
    for (int pos = 0x0600; pos <= 0x097E; ++pos) coil_shake_cue(static_cast<uint16_t>(pos), next);
    EXPECT_EQ(next, 24);
    EXPECT_EQ(timing.shake_level, 24 * 25.0f);
}

TEST_F(CoilTest, CuesPassedTogetherFireOnConsecutiveFrames) {
    timing.shake_level = 0.0f;
    int next = 0;
    coil_shake_cue(0x0630, next); // not past the first cue
    EXPECT_EQ(next, 0);
    coil_shake_cue(0x0651, next); // three cues passed at once
    coil_shake_cue(0x0651, next);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(timing.shake_level, 50.0f);
    coil_shake_cue(0x0651, next);
    coil_shake_cue(0x0651, next);
    EXPECT_EQ(next, 3);
    EXPECT_EQ(timing.shake_level, 75.0f);
}

TEST_F(CoilTest, TubeClosesToAPointAtBothEnds) {
    coil.radius = 30.0f;
    coil.twist = 0.0f;
    build_coil_vertices();
    for (int n = 0; n < COIL_AROUND; ++n) {
        // 30 x 0.7 is a hair below 21 until it is stored as a float.
        const Vec3i& first = coil.points[n];
        const Vec3i& last = coil.points[64 * COIL_AROUND + n];
        EXPECT_EQ(first.x, 0);
        EXPECT_EQ(first.y, -113);
        EXPECT_EQ(first.z, 21);
        EXPECT_EQ(last.x, 0);
        EXPECT_EQ(last.y, 113);
        EXPECT_EQ(last.z, 21);
    }
    // The middle ring: 30 x (1 + cos 0) + 30 from the axis at b = 0.
    const Vec3i& mid = coil.points[32 * COIL_AROUND];
    EXPECT_EQ(mid.x, 0);
    EXPECT_EQ(mid.y, 0);
    EXPECT_EQ(mid.z, 63);
}

TEST_F(CoilTest, TextureRunsAroundAndAlongTheTube) {
    EXPECT_EQ(coil.texcoords[7].u, 63);
    EXPECT_EQ(coil.texcoords[7].v, 0);
    EXPECT_EQ(coil.texcoords[64 * 8 + 3].u, 27);
    EXPECT_EQ(coil.texcoords[64 * 8 + 3].v, 1024);
}

TEST_F(CoilTest, TrianglesAlternateTexturesRingByRing) {
    build_coil_triangles();
    EXPECT_EQ(coil_triangles[0].a, 0);
    EXPECT_EQ(coil_triangles[0].b, 8);
    EXPECT_EQ(coil_triangles[0].c, 9);
    EXPECT_EQ(coil_triangles[1].a, 9);
    EXPECT_EQ(coil_triangles[1].b, 1);
    EXPECT_EQ(coil_triangles[1].c, 0);
    // The last quad of a ring wraps to its first point.
    EXPECT_EQ(coil_triangles[14].c, 8);
    EXPECT_EQ(coil_triangles[15].b, 0);
    // Bit 4 of the triangle number is the parity of the ring it starts on.
    for (int t = 0; t < COIL_TRIANGLE_COUNT; ++t) {
        const Face& f = coil_triangles[t];
        const int lo = std::min({f.a, f.b, f.c}), hi = std::max({f.a, f.b, f.c});
        ASSERT_EQ(lo / 8, t / 16) << t;
        ASSERT_EQ(hi / 8, t / 16 + 1) << t;
    }
}

TEST_F(CoilTest, ThumbnailIsAFramedCopyOfTheUpperPicture) {
    for (int i = 0; i < SCREEN_PIXELS; ++i) frame.buffer[i] = static_cast<uint32_t>(i);
    draw_coil_thumbnail();
    EXPECT_EQ(frame.buffer[148 * 320 + 237], 0xAFAFAFAFu);
    EXPECT_EQ(frame.buffer[198 * 320 + 318], 0xAFAFAFAFu);
    EXPECT_EQ(frame.buffer[170 * 320 + 237], 0xAFAFAFAFu);
    EXPECT_EQ(frame.buffer[148 * 320 + 236], 148u * 320 + 236);
    EXPECT_EQ(frame.buffer[149 * 320 + 238], 0u);
    EXPECT_EQ(frame.buffer[197 * 320 + 317], 144u * 320 + 316); // r 48, q 79
}

} // namespace
} // namespace vantor
