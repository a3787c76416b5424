#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/frame.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "data/side_logo.h"
#include "scenes/blob.h"
#include "tests/scene_support.h"

namespace vantor {
namespace {

class BlobTest : public ::testing::Test {
  protected:
    void SetUp() override { test::precalculate_scenes_once(); }
};

TEST_F(BlobTest, WeldingLeaves258VerticesOfASphereOfRadius66) {
    ASSERT_EQ(blob_vertex_count, 258);
    // (1, 0, 0) x 80 = 80, divided by 1.2 and truncated.
    EXPECT_EQ(blob_rest_points[0].x, 66);
    EXPECT_EQ(blob_rest_points[0].y, 0);
    EXPECT_EQ(blob_rest_points[0].z, 0);
    for (int i = 0; i < blob_vertex_count; ++i) {
        const Vec3i& p = blob_rest_points[i];
        const double r = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
        EXPECT_GE(r, 64.0) << i;
        EXPECT_LE(r, 66.7) << i;
        for (int j = 0; j < i; ++j)
            ASSERT_FALSE(p.x == blob_rest_points[j].x && p.y == blob_rest_points[j].y &&
                         p.z == blob_rest_points[j].z)
                << i << " repeats " << j;
    }
    for (const Face& f : blob_faces) {
        for (int32_t v : {f.a, f.b, f.c}) {
            ASSERT_GE(v, 0);
            ASSERT_LT(v, blob_vertex_count);
        }
        EXPECT_TRUE(f.a != f.b && f.b != f.c && f.a != f.c);
    }
}

TEST_F(BlobTest, EqualCornersAreWeldedToTheFirstOfThem) {
    Face faces[BLOB_FACE_COUNT];
    Vec3i corners[BLOB_CORNER_COUNT], rest[BLOB_CORNER_COUNT];
    const int32_t count = blob_vertex_count;
    std::memcpy(faces, blob_faces, sizeof faces);
    std::memcpy(corners, blob_corners, sizeof corners);
    std::memcpy(rest, blob_rest_points, sizeof rest);

    for (int k = 0; k < BLOB_CORNER_COUNT; ++k) blob_corners[k] = {k % 3, 0, 0};
    for (int f = 0; f < BLOB_FACE_COUNT; ++f) blob_faces[f] = {3 * f, 3 * f + 1, 3 * f + 2};
    weld_blob_vertices();
    EXPECT_EQ(blob_vertex_count, 3);
    for (const Face& f : blob_faces) {
        EXPECT_EQ(f.a, 0);
        EXPECT_EQ(f.b, 1);
        EXPECT_EQ(f.c, 2);
    }

    std::memcpy(blob_faces, faces, sizeof faces);
    std::memcpy(blob_corners, corners, sizeof corners);
    std::memcpy(blob_rest_points, rest, sizeof rest);
    blob_vertex_count = count;
}

TEST_F(BlobTest, FlashesGrowStrongerOnePerFrame) {
    const int32_t saved_level = timing.fade_level, saved_rate = timing.fade_rate;
    int next = 0;
    timing.fade_level = 0;
    blob_flash_cue(0x0B60, next); // not past the first cue
    EXPECT_EQ(next, 0);
    EXPECT_EQ(timing.fade_level, 0);
    // Every cue passed at once: they still come one a frame.
    for (int level : {175, 195, 215, 235, 255}) {
        timing.fade_rate = 0;
        blob_flash_cue(0x0B7F, next);
        EXPECT_EQ(timing.fade_level, level);
        EXPECT_EQ(timing.fade_rate, -6);
    }
    timing.fade_level = 7;
    blob_flash_cue(0x0B7F, next);
    EXPECT_EQ(next, 5);
    EXPECT_EQ(timing.fade_level, 7);
    timing.fade_level = saved_level;
    timing.fade_rate = saved_rate;
}

TEST_F(BlobTest, MorphAtRestTimeSwaysTheBall) {
    const float saved = timeline.scene_time;
    timeline.scene_time = 0.0f;
    morph_blob();
    // Vertex 0 at (66, 0, 0): A = 0, so only the y wave moves it.
    EXPECT_EQ(blob.points[0].x, 66);
    EXPECT_EQ(blob.points[0].y, 0);
    EXPECT_EQ(blob.points[0].z, 0);
    for (int i = 0; i < blob_vertex_count; ++i) {
        const Vec3i& p = blob.points[i];
        const Vec3i& r = blob_rest_points[i];
        EXPECT_LE(std::abs(p.x), std::abs(r.x) * 4 / 3 + 21);
        EXPECT_LE(std::abs(p.y - r.y), 20);
        EXPECT_LE(std::abs(p.z - r.z), 10);
    }
    timeline.scene_time = saved;
}

TEST(SideLogo, IsAGreyEmblemOnBlack) {
    EXPECT_EQ(side_logo.size(), 64u * 189u);
    EXPECT_EQ(side_logo[0], 0);
    EXPECT_EQ(side_logo[63], 0);
    EXPECT_EQ(side_logo[188 * 64], 0);
    int lit = 0, brightest = 0;
    for (uint8_t g : side_logo) {
        lit += g > 0;
        brightest = std::max<int>(brightest, g);
    }
    EXPECT_GT(lit, 64 * 189 / 10);
    EXPECT_LT(lit, 64 * 189 / 2);
    EXPECT_GT(brightest, 200);
}

TEST_F(BlobTest, EmblemOnlyEverLightensItsColumn) {
    for (int i = 0; i < SCREEN_PIXELS; ++i) frame.buffer[i] = 0x80402010u + (i & 0x0F0F0F);
    uint32_t before[SCREEN_PIXELS];
    std::memcpy(before, frame.buffer, sizeof before);
    // Time 6: the pulse is brightest (M = 1); time 18: darkest (M = 126, as
    // the short pi keeps the sine below 1).
    for (float time : {6.0f, 18.0f}) {
        std::memcpy(frame.buffer, before, sizeof before);
        draw_side_logo(time);
        const int dim = time == 6.0f ? 1 : 126;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint32_t a = before[y * 320 + x], b = frame.buffer[y * 320 + x];
                const bool inside = y >= 5 && y < 194 && x >= 241 && x < 305;
                const int g = inside ? std::max(0, side_logo[(y - 5) * 64 + x - 241] - dim) : 0;
                for (int s = 0; s < 32; s += 8) {
                    const int want = std::min(255, int((a >> s) & 255) + g);
                    ASSERT_EQ(int((b >> s) & 255), want) << x << "," << y << " byte " << s / 8;
                }
            }
        }
    }
}

} // namespace
} // namespace vantor
