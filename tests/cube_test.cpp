#include <gtest/gtest.h>

#include "core/timeline.h"
#include "gen/sprites.h"
#include "scenes/cube.h"
#include "tests/scene_loop.h"

namespace vantor {
namespace {

const Vec3i& cube_point(int ring, int around) {
    return cube.points[CUBE_AROUND * ring + around];
}

class CubeTest : public ::testing::Test {
  protected:
    void TearDown() override { timeline.scene_time = 0.0f; }
};

TEST_F(CubeTest, FlatFacesRoundedCornersAndTheEquatorRing) {
    timeline.scene_time = 0.0f;
    build_cube_vertices();
    // The faces lie at 1.2 x 41 = 49 from the centre.
    EXPECT_EQ(cube_point(8, 0).x, 49);
    EXPECT_EQ(cube_point(8, 6).z, 49);
    EXPECT_EQ(cube_point(4, 0).y, 49);
    // Ring 8 has radius 63, not 64 (the decimal pi): at 60 degrees round,
    // 1.2 x 31.5 gives 37 where a radius of 64 would give 38.
    EXPECT_EQ(cube_point(8, 4).x, 37);
    EXPECT_EQ(cube_point(8, 4).y, 0);
}

TEST_F(CubeTest, PoleRingsCollapseToPoints) {
    timeline.scene_time = 0.0f;
    build_cube_vertices();
    for (int j = 0; j < CUBE_AROUND; ++j) {
        EXPECT_EQ(cube_point(0, j).x, 0);
        EXPECT_EQ(cube_point(0, j).z, 0);
        EXPECT_EQ(cube_point(0, j).y, cube_point(0, 0).y);
        EXPECT_EQ(cube_point(16, j).y, cube_point(16, 0).y);
    }
    build_cube_triangles();
    // Every second triangle next to a pole has two corners in the same point.
    for (int k = 0; k < CUBE_AROUND; ++k) {
        const Face& f = cube_triangles[2 * k + 1];
        EXPECT_LT(f.b, CUBE_AROUND);
        EXPECT_LT(f.c, CUBE_AROUND);
    }
    EXPECT_EQ(cube_triangles[0].a, 0);
    EXPECT_EQ(cube_triangles[0].b, 24);
    EXPECT_EQ(cube_triangles[0].c, 25);
    EXPECT_EQ(cube_triangles[47].a, 24);
    EXPECT_EQ(cube_triangles[47].b, 0);
    EXPECT_EQ(cube_triangles[47].c, 23);
    EXPECT_EQ(cube_triangles[767].a, 384);
    EXPECT_EQ(cube_triangles[767].b, 360);
    EXPECT_EQ(cube_triangles[767].c, 383);
}

// The pole stretch s = 0.7 sin(timeline.scene_time x pi / 32) + 0.8 moves the dome tips;
// below s = 0.64 they sink inside the flat faces at 49.
TEST_F(CubeTest, DomesPumpWithThePoleStretch) {
    struct Case {
        float scene_time;
        int32_t tip, ring1;
    };
    const Case cases[] = {
        {0.0f, 61, 60},    // s = 0.8
        {16.0f, 115, 112}, // s = 1.5
        {-16.0f, 7, 7},    // s = 0.1
        {-2.5f, 48, 47},   // s = 0.63: the tip sinks inside the face
    };
    for (const Case& c : cases) {
        timeline.scene_time = c.scene_time;
        build_cube_vertices();
        EXPECT_EQ(cube_point(0, 0).y, c.tip) << c.scene_time;
        EXPECT_EQ(cube_point(16, 0).y, -c.tip) << c.scene_time;
        EXPECT_EQ(cube_point(1, 0).y, c.ring1) << c.scene_time;
        EXPECT_EQ(cube_point(2, 0).y, 49) << c.scene_time; // ring 2 is on the face
    }
}

TEST_F(CubeTest, CapTextureIsTheFlareDoubledWithRedRaised) {
    build_flare_sprite();
    prepare_cube_scene();
    // Flare corner value 2: red 114; the centre 255 stays 255.
    for (int texel : {0, 1, 256, 257}) EXPECT_EQ(cube_cap_texture[texel], 0x02720202u);
    EXPECT_EQ(cube_cap_texture[128 * 256 + 128], 0xFFFFFFFFu);
    EXPECT_EQ(cube_cap_texture[129 * 256 + 129], 0xFFFFFFFFu);
    // Flare (76, 64) is 114: texels (152..153, 128..129) get red 226.
    EXPECT_EQ(cube_cap_texture[128 * 256 + 152], 0x72E27272u);
    EXPECT_EQ(cube_cap_texture[129 * 256 + 153], 0x72E27272u);
}

// The first frames of the scene from a fresh start-up, as a regression check:
// they change whenever anything the scene draws with changes.
TEST(CubeRun, FirstFramesAsRecorded) {
    const SceneRecording rec = record_scene(60, 6, [] { run_step(4); });
    const std::vector<uint64_t> expected = {0x8927538c3dcf8b83u, 0x22da2eea40524d0eu,
                                            0xc5cbe98cde67d167u, 0xf5d2cd3273d4df24u,
                                            0xb3d5251832ffc446u, 0xed20a8d06d8904f2u};
    EXPECT_EQ(frame_hashes(rec), expected);
    EXPECT_EQ(rec.frames.front().position, 0x0C00);
    offline_reset_run();
}

} // namespace
} // namespace vantor
