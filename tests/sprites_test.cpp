#include <gtest/gtest.h>

#include <cmath>

#include "core/numeric.h"
#include "engine/mesh.h"
#include "gen/gen_state.h"
#include "gen/sprites.h"

namespace vantor {
namespace {

struct SpriteCase {
    int column, row;
    uint32_t value;
};

uint32_t at(const uint32_t* sprite, int column, int row) {
    return sprite[row * 128 + column];
}

TEST(Sprites, DiscIsFlatThenFallsByFourPerTexel) {
    build_disc_sprite();
    const SpriteCase cases[] = {
        {64, 64, 170}, {127, 64, 3}, {0, 64, 0}, {0, 0, 0}, {64, 85, 170}, // d = 84: still flat
        {64, 86, 167},                                                     // d = 88
        {64, 87, 163},                                                     // d = 92
        {64, 127, 3},                                                      // d = 252
    };
    for (const SpriteCase& c : cases) {
        EXPECT_EQ(at(disc_sprite, c.column, c.row), c.value * 0x01010101u)
            << c.column << "," << c.row;
    }
    for (int i = 0; i < 128 * 128; ++i) {
        const uint32_t v = disc_sprite[i] & 0xFF;
        ASSERT_LE(v, 170u);
        ASSERT_EQ(disc_sprite[i], v * 0x01010101u);
    }
}

TEST(Sprites, FlareHasCoreRingAndHalo) {
    build_flare_sprite();
    // Row 64 to the right of the centre, then the corner.
    const uint32_t row64[] = {255, 255, 245, 227, 210, 194, 178, 164, 152,
                              140, 130, 122, 114, 124, 117, 94,  89};
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(at(flare_sprite, 64 + k, 64), row64[k] * 0x01010101u) << "column " << 64 + k;
    }
    EXPECT_EQ(at(flare_sprite, 127, 64), 6 * 0x01010101u);
    EXPECT_EQ(at(flare_sprite, 0, 0), 2 * 0x01010101u);
    for (int i = 0; i < 128 * 128; ++i) {
        const uint32_t v = flare_sprite[i] & 0xFF;
        ASSERT_GT(v, 0u) << "the halo lightens every pixel";
        ASSERT_EQ(flare_sprite[i], v * 0x01010101u);
    }
    // A second build gives the same image.
    const uint32_t centre = at(flare_sprite, 70, 60);
    build_flare_sprite();
    EXPECT_EQ(at(flare_sprite, 70, 60), centre);
}

class Geosphere : public ::testing::Test {
  protected:
    void TearDown() override { gen.geosphere_levels = GEOSPHERE_START_LEVELS; }
};

TEST_F(Geosphere, NoLevelsLeavesTheOctahedronInTheFirstList) {
    for (Vec3f& v : geosphere_output) v = {9.0f, 9.0f, 9.0f};
    gen.geosphere_levels = 0;
    build_geosphere();
    const Vec3f first[6] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(geosphere_vertices[i].x, first[i].x);
        EXPECT_EQ(geosphere_vertices[i].y, first[i].y);
        EXPECT_EQ(geosphere_vertices[i].z, first[i].z);
    }
    EXPECT_EQ(geosphere_vertices[23].z, -1.0f);
    EXPECT_EQ(geosphere_output[0].x, 9.0f) << "the second list is not written";
}

TEST_F(Geosphere, TwoLevelsGiveTheStatedFirstTriangles) {
    gen.geosphere_levels = GEOSPHERE_START_LEVELS;
    build_geosphere();
    const float c = static_cast<float>(std::cos(PI / 8)), s = static_cast<float>(std::sin(PI / 8));
    const float r2 = static_cast<float>(1 / std::sqrt(2.0));
    const float r6 = static_cast<float>(1 / std::sqrt(6.0));
    const float r6b = static_cast<float>(2 / std::sqrt(6.0));
    const Vec3f expected[6] = {{1, 0, 0}, {c, 0, s},   {c, s, 0},
                               {c, 0, s}, {r2, 0, r2}, {r6b, r6, r6}};
    for (int i = 0; i < 6; ++i) {
        // Single precision through two roundings: within one unit in the last place.
        EXPECT_NEAR(geosphere_output[i].x, expected[i].x, 1.2e-7) << i;
        EXPECT_NEAR(geosphere_output[i].y, expected[i].y, 1.2e-7) << i;
        EXPECT_NEAR(geosphere_output[i].z, expected[i].z, 1.2e-7) << i;
    }
    for (int i = 0; i < 384; ++i) {
        const Vec3f& v = geosphere_output[i];
        ASSERT_EQ(v.x, geosphere_vertices[i].x);
        ASSERT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0, 1e-6) << i;
    }
    build_sphere_object();
    const Vec3i first[3] = {{80, 0, 0}, {73, 0, 30}, {73, 30, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(object_vertices[i].x, first[i].x);
        EXPECT_EQ(object_vertices[i].y, first[i].y);
        EXPECT_EQ(object_vertices[i].z, first[i].z);
    }
    EXPECT_EQ(object_faces[127].a, 381);
    EXPECT_EQ(object_faces[127].c, 383);
}

TEST_F(Geosphere, ThreeLevelsFillBothLists) {
    gen.geosphere_levels = 3;
    build_geosphere();
    EXPECT_NEAR(geosphere_output[1535].z, -1.0f, 0) << "the last corner is the last octant's";
    EXPECT_EQ(geosphere_vertices[1535].z, geosphere_output[1535].z);
}

} // namespace
} // namespace vantor
