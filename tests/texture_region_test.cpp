#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>

#include "core/numeric.h"
#include "gen/gen_state.h"
#include "gen/sprites.h"
#include "gen/texture_region.h"

namespace vantor {
namespace {

// The whole region as at program start, and the disc sprite built.
class TextureRegion : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(gen.texture_region, 0, sizeof gen.texture_region);
        build_disc_sprite();
    }
    static uint32_t& texel(int x, int y) { return texture_work[y * 256 + x]; }
    static uint32_t& frame(int column, int row) { return texture_scratch[row * 260 + column]; }
};

constexpr uint32_t kColour = 0x00482010; // red 72, green 32, blue 16: AND 127 keeps them

TEST_F(TextureRegion, AreasFollowEachOther) {
    EXPECT_EQ(texture_scratch, texture_work + 65536);
    EXPECT_EQ(texture_save, texture_scratch + 260 * 260);
}

TEST_F(TextureRegion, SpanHalvesAndAddsAcrossRowEndsIntoScratch) {
    for (int x = 248; x < 256; ++x) texel(x, 3) = 0xFFFFFFFF;
    for (int x = 0; x < 8; ++x) texel(x, 4) = 0xFFFFFFFF;
    // Colour bytes keep their low 7 bits only: 200 -> 72, 160 -> 32, 144 -> 16.
    plot_span(252, 3, 200, 160, 144, 7);
    for (int x = 248; x < 256; ++x)
        EXPECT_EQ(texel(x, 3), x >= 252 ? 0x7F7F7F7F + kColour : 0xFFFFFFFF) << x;
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(texel(x, 4), x <= 2 ? 0x7F7F7F7F + kColour : 0xFFFFFFFF) << x;

    // Coordinates wrap; a run from the last texels goes on into the scratch area.
    plot_span(256 + 253, -1, 72, 32, 16, 7);
    EXPECT_EQ(texel(253, 255), kColour);
    EXPECT_EQ(texel(255, 255), kColour);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texture_scratch[i], kColour) << i;
    EXPECT_EQ(texture_scratch[4], 0u);
}

// Hit counts of single-texel spans of kColour on a zero texture: one hit gives
// the colour, two give half of it plus the colour.
void expect_hits(const std::map<std::pair<int, int>, int>& hits) {
    const uint32_t twice = ((kColour >> 1) & 0x7F7F7F7F) + kColour;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const auto it = hits.find({x, y});
            const int n = it == hits.end() ? 0 : it->second;
            const uint32_t expected = n == 0 ? 0 : n == 1 ? kColour : twice;
            ASSERT_EQ(texture_work[y * 256 + x], expected) << x << "," << y;
        }
}

TEST_F(TextureRegion, WrappingHorizontalLine) {
    // 291 spans: columns 44 down to 0, then 255 down to 10 (300 wraps to 44).
    draw_span_line(300, 5, 10, 5, 72, 32, 16, 1);
    std::map<std::pair<int, int>, int> hits;
    for (int k = 0; k <= 290; ++k) ++hits[{(300 - k) & 255, 5}];
    EXPECT_EQ(hits[std::make_pair(44, 5)], 2);
    EXPECT_EQ(hits[std::make_pair(45, 5)], 1);
    expect_hits(hits);
}

TEST_F(TextureRegion, LineStepsTruncateInFixedPoint) {
    struct Case {
        int x0, y0, x1, y1;
        std::map<std::pair<int, int>, int> hits;
    };
    const Case cases[] = {
        // Steps of 0.75 and 0.25: X 0, 0.75, 1.5, 2.25, 3 and Y 0, .25, .5, .75, 1.
        {0, 0, 3, 1, {{{0, 0}, 2}, {{1, 0}, 1}, {{2, 0}, 1}, {{3, 1}, 1}}},
        {3, 0, 0, 1, {{{3, 0}, 1}, {{2, 0}, 1}, {{1, 0}, 1}, {{0, 0}, 1}, {{0, 1}, 1}}},
        // The arithmetic shift takes -1 to column 255.
        {0, 0, -1, 0, {{{0, 0}, 1}, {{255, 0}, 1}}},
        {7, 9, 7, 9, {}}, // no length, nothing drawn
    };
    for (const Case& c : cases) {
        std::memset(texture_work, 0, 65536 * 4);
        draw_span_line(c.x0, c.y0, c.x1, c.y1, 72, 32, 16, 1);
        expect_hits(c.hits);
    }
}

TEST_F(TextureRegion, CircleOutline) {
    // Radius 3 around (1, 1): the axis points and the diagonals are drawn twice.
    draw_span_circle(1, 1, 3, 72, 32, 16, 1);
    std::map<std::pair<int, int>, int> hits;
    auto at = [&](int dx, int dy, int n) { hits[{(1 + dx) & 255, (1 + dy) & 255}] = n; };
    for (int s : {-1, 1}) {
        at(0, 3 * s, 2);
        at(3 * s, 0, 2);
        for (int t : {-1, 1}) {
            at(t, 3 * s, 1);
            at(3 * s, t, 1);
            at(2 * s, 2 * t, 2);
        }
    }
    expect_hits(hits);
}

TEST_F(TextureRegion, WalkWithSpreadOneGoesDownRight) {
    srand(77);
    random_walk(254, 254, 5, 1, 72, 32, 16, 1);
    expect_hits({{{254, 254}, 1}, {{255, 255}, 1}, {{0, 0}, 1}, {{1, 1}, 1}, {{2, 2}, 1}});
    srand(77);
    for (int i = 0; i < 20; ++i) rand(); // four numbers per step
    const uint32_t expected_seed = rand_seed();
    srand(77);
    random_walk(254, 254, 5, 1, 72, 32, 16, 1);
    EXPECT_EQ(rand_seed(), expected_seed);
}

TEST_F(TextureRegion, DiscAtFullSizeCopiesTheSprite) {
    stamp_disc(64, 64, 128, 0, 0, 0);
    for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 128; ++c)
            ASSERT_EQ(texel(c, r), disc_sprite[r * 128 + c] & 0x00FFFFFF) << c << "," << r;
    EXPECT_EQ(texel(128, 0), 0u);
    EXPECT_EQ(texel(0, 128), 0u);
}

TEST_F(TextureRegion, DiscIsCutAtTheEdgeNeverWrapped) {
    stamp_disc(250, 10, 40, 0, 0, 0);
    bool drawn_at_255 = false;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 230; ++x) ASSERT_EQ(texel(x, y), 0u) << x << "," << y;
        drawn_at_255 |= texel(255, y) != 0;
    }
    EXPECT_TRUE(drawn_at_255);
    EXPECT_EQ(texture_scratch[0], 0u);
    // Clipped at the top and left: the lower right quarter, from sprite texel (64, 64).
    std::memset(texture_work, 0, 65536 * 4);
    stamp_disc(0, 0, 64, 0, 0, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(texel(x, y), disc_sprite[(64 + 2 * y) * 128 + 64 + 2 * x] & 0x00FFFFFF);
}

TEST_F(TextureRegion, DiscAddsShiftedAndSaturates) {
    // The centre of the disc is 170 in every byte.
    texel(128, 128) = 0xAB64C8FF; // red 100, green 200, blue 255
    stamp_disc(128, 128, 128, 8, 1, 0);
    EXPECT_EQ(texel(128, 128), 0xAB64FFFFu); // red off, 200 + 85 and 255 + 170 saturate
    stamp_disc(128, 128, 0, 0, 0, 0);
    stamp_disc(128, 128, -3, 0, 0, 0);
    EXPECT_EQ(texel(128, 128), 0xAB64FFFFu);
}

TEST_F(TextureRegion, FramedBlurReadsTheRingsLeftInScratch) {
    for (int x = 0; x < 260; ++x) frame(x, 0) = 0x40404040;
    blur_framed(1);
    // Inner ring texel (1, 1): a quarter of the outer ring above it; it keeps
    // that value after the blur.
    EXPECT_EQ(frame(1, 1), 0x10101010u);
    EXPECT_EQ(frame(2, 1), 0x14141414u); // plus a quarter of its new left neighbour
    EXPECT_EQ(frame(5, 0), 0x40404040u); // the outer ring is only read
    EXPECT_NE(texel(0, 0), 0u);          // and it bleeds into the texture's edge
    EXPECT_EQ(texel(128, 128), 0u);

    // With a clean scratch area a blank texture stays blank.
    std::memset(gen.texture_region, 0, sizeof gen.texture_region);
    blur_framed(3);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(texture_work[i], 0u);
}

TEST_F(TextureRegion, MirrorCopiesTheBlockIntoFourQuadrants) {
    for (int i = 0; i < 65536; ++i) texture_work[i] = static_cast<uint32_t>(i);
    // x = 200: the block runs past column 255 and continues in the next row.
    for (auto [bx, by] : {std::pair{70, 60}, std::pair{200, 3}, std::pair{127, 0}}) {
        for (int i = 0; i < 65536; ++i) texture_work[i] = static_cast<uint32_t>(i);
        mirror_quadrant(bx, by);
        for (int r = 0; r < 128; ++r)
            for (int c = 0; c < 128; ++c) {
                const uint32_t v = static_cast<uint32_t>(256 + by * 256 + bx + r * 256 + c);
                ASSERT_EQ(texel(c, r), v);
                ASSERT_EQ(texel(255 - c, r), v);
                ASSERT_EQ(texel(c, 255 - r), v);
                ASSERT_EQ(texel(255 - c, 255 - r), v);
                ASSERT_EQ(texture_scratch[r * 128 + c], v); // the block buffer
            }
    }
    // A block reaching past the texture does nothing.
    mirror_quadrant(0, 128);
    EXPECT_EQ(texel(0, 0), 256u + 127);
}

TEST_F(TextureRegion, WarpTable) {
    int8_t table[256];
    build_warp_table(64, 64, table);
    EXPECT_EQ(table[0], 64);
    EXPECT_EQ(table[64], -63); // cos(3.1415926) is a hair above -1
    EXPECT_EQ(table[32], 0);
    EXPECT_EQ(table[128], 63);
    build_warp_table(255, 1, table);
    EXPECT_EQ(table[0], -1); // 255 kept as a two's-complement byte
    EXPECT_EQ(table[1], 2);  // -254.99... truncates to -254, which wraps to 2
}

TEST_F(TextureRegion, WarpWithoutAmplitudeTurnsHalfWay) {
    for (int i = 0; i < 65536; ++i) texture_work[i] = static_cast<uint32_t>(i);
    for (int i = 65536; i < 260 * 260; ++i) texture_scratch[i] = 0xEE;
    warp_texture(0, 0, 37);
    EXPECT_EQ(texel(1, 0), 255u);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(texel(x, y), static_cast<uint32_t>(((-y) & 255) * 256 + ((-x) & 255)));
    // Only the copy's 65536 scratch texels are zeroed.
    EXPECT_EQ(texture_scratch[65535], 0u);
    EXPECT_EQ(texture_scratch[65536], 0xEEu);

    // With amplitude 64 and period 64, D at (0, 0) is 64 + 64 = 128.
    for (int i = 0; i < 65536; ++i) texture_work[i] = static_cast<uint32_t>(i);
    warp_texture(0, 64, 64);
    EXPECT_EQ(texel(0, 0), 128u * 256 + 128);
}

} // namespace
} // namespace vantor
