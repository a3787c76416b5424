#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/numeric.h"
#include "core/timeline.h"
#include "engine/engine_state.h"
#include "engine/raster.h"

namespace vantor {
namespace {

// Texel (u, v) = 0x0001vvuu: a pixel tells where it sampled and is never black.
alignas(64) uint32_t coordinate_texture[TEXTURE_TEXELS];
alignas(64) uint32_t flat_texture[TEXTURE_TEXELS];
alignas(64) uint32_t second_texture[TEXTURE_TEXELS];

constexpr uint32_t BACKGROUND = 0xAB000000u; // no colour, a top byte to keep

struct Row {
    int y, first, end; // columns first to end - 1
    bool operator==(const Row&) const = default;
};

struct Corners {
    int x0, y0, x1, y1, x2, y2;
};

class Raster : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_timeline_state();
        for (uint32_t i = 0; i < TEXTURE_TEXELS; ++i) {
            coordinate_texture[i] = 0x00010000u | i; // never 0 in the colour bytes
            flat_texture[i] = 0x00404040u;
            second_texture[i] = 0x00202020u;
        }
        fill(BACKGROUND);
        build_shade_table();
    }
    void TearDown() override { reset_timeline_state(); }

    static void fill(uint32_t value) {
        for (uint32_t& p : frame.buffer) p = value;
    }
    static uint32_t pixel(int x, int y) { return frame.buffer[y * SCREEN_W + x]; }

    // The rows of drawn pixels; a row with a gap fails the test.
    static std::vector<Row> coverage() {
        std::vector<Row> rows;
        for (int y = 0; y < SCREEN_H; ++y) {
            int first = -1, end = -1;
            for (int x = 0; x < SCREEN_W; ++x) {
                if ((pixel(x, y) & 0x00FFFFFFu) == 0) continue;
                if (first < 0) first = x;
                EXPECT_TRUE(end < 0 || end == x) << "gap in row " << y;
                end = x + 1;
            }
            if (first >= 0) rows.push_back({y, first, end});
        }
        return rows;
    }

    static void textured(const Corners& c, int32_t u = 0, int32_t v = 0) {
        engine.tex_triangle[0] = {c.x0, c.y0, u, v};
        engine.tex_triangle[1] = {c.x1, c.y1, u, v};
        engine.tex_triangle[2] = {c.x2, c.y2, u, v};
    }
    static void dual(const Corners& c) {
        engine.dual_tex_triangle[0] = {c.x0, c.y0, 0, 0, 0, 0};
        engine.dual_tex_triangle[1] = {c.x1, c.y1, 0, 0, 0, 0};
        engine.dual_tex_triangle[2] = {c.x2, c.y2, 0, 0, 0, 0};
    }
    static void shaded(const Corners& c, int32_t shade = 128) {
        engine.shaded_triangle[0] = {c.x0, c.y0, 0, 0, shade};
        engine.shaded_triangle[1] = {c.x1, c.y1, 0, 0, shade};
        engine.shaded_triangle[2] = {c.x2, c.y2, 0, 0, shade};
    }
};

TEST_F(Raster, CoverageOfTheEdgeWalk) {
    struct Case {
        const char* name;
        Corners corners;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"all corners on one row", {10, 10, 40, 10, 25, 10}, {}},
        {"flat top: lower half only",
         {10, 10, 20, 10, 10, 20},
         {{10, 10, 20},
          {11, 10, 19},
          {12, 10, 18},
          {13, 10, 17},
          {14, 10, 16},
          {15, 10, 15},
          {16, 10, 14},
          {17, 10, 13},
          {18, 10, 12},
          {19, 10, 11}}},
        {"flat bottom: upper half only; row 10 has zero width",
         {10, 10, 10, 20, 20, 20},
         {{11, 10, 11},
          {12, 10, 12},
          {13, 10, 13},
          {14, 10, 14},
          {15, 10, 15},
          {16, 10, 16},
          {17, 10, 17},
          {18, 10, 18},
          {19, 10, 19}}},
        {"one row high", {5, 50, 15, 50, 5, 51}, {{50, 5, 15}}},
        {"both halves, corners in any order",
         {8, 4, 4, 0, 0, 2},
         {{1, 2, 5}, {2, 0, 6}, {3, 4, 7}}},
        {"fractional edges floor", {0, 0, 3, 2, 0, 2}, {{1, 0, 1}}},
    };
    for (const Case& c : cases) {
        fill(BACKGROUND);
        textured(c.corners);
        draw_textured_triangle(coordinate_texture, 0);
        EXPECT_EQ(coverage(), c.rows) << c.name;
    }
}

TEST_F(Raster, NeighbouringTrianglesCoverASquareOnce) {
    // The bottom row and right column of each triangle are left to its
    // neighbour, so adding 1 twice nowhere is visible as 2.
    fill(0);
    for (uint32_t& t : flat_texture) t = 0x00000001u;
    textured({0, 0, 10, 0, 10, 10});
    draw_textured_triangle(flat_texture, 2);
    textured({0, 0, 10, 10, 0, 10});
    draw_textured_triangle(flat_texture, 2);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(pixel(x, y), (x < 10 && y < 10) ? 1u : 0u) << x << "," << y;
        }
    }
}

TEST_F(Raster, ClipWindowCutsEveryEdge) {
    struct Case {
        const char* name;
        int top, bottom, left, right;
        Corners corners;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"top", 0, 200, 0, 320, {0, -3, 0, 3, 6, 3}, {{0, 0, 3}, {1, 0, 4}, {2, 0, 5}}},
        {"top, scene window", 1, 199, 1, 319, {0, -3, 0, 3, 6, 3}, {{1, 1, 4}, {2, 1, 5}}},
        {"bottom",
         0,
         200,
         0,
         320,
         {0, 196, 6, 196, 0, 202},
         {{196, 0, 6}, {197, 0, 5}, {198, 0, 4}, {199, 0, 3}}},
        {"bottom, scene window",
         1,
         199,
         1,
         319,
         {0, 196, 6, 196, 0, 202},
         {{196, 1, 6}, {197, 1, 5}, {198, 1, 4}}},
        {"left", 0, 200, 0, 320, {-30, 5, 10, 5, -30, 7}, {{5, 0, 10}}},
        {"right", 0, 200, 0, 320, {310, 5, 400, 5, 310, 7}, {{5, 310, 320}, {6, 310, 320}}},
        {"right, scene window",
         1,
         199,
         1,
         319,
         {310, 5, 400, 5, 310, 7},
         {{5, 310, 319}, {6, 310, 319}}},
        {"wholly outside", 0, 200, 0, 320, {-50, 5, -10, 5, -50, 9}, {}},
    };
    for (const Case& c : cases) {
        timeline.clip_top = c.top;
        timeline.clip_bottom = c.bottom;
        timeline.clip_left = c.left;
        timeline.clip_right = c.right;
        fill(BACKGROUND);
        textured(c.corners);
        draw_textured_triangle(coordinate_texture, 0);
        EXPECT_EQ(coverage(), c.rows) << c.name;
    }
}

TEST_F(Raster, CutOffRowsAndColumnsStillMoveTheCoordinates) {
    // u runs with x and v with y, one texel per pixel: every pixel drawn must
    // sample its own position, however much was cut away before it.
    engine.tex_triangle[0] = {-40, -30, 0, 0};
    engine.tex_triangle[1] = {360, -30, 400, 0};
    engine.tex_triangle[2] = {-40, 250, 0, 280};
    draw_textured_triangle(coordinate_texture, 0);
    int drawn = 0;
    for (int y = 0; y < SCREEN_H; ++y) {
        for (int x = 0; x < SCREEN_W; ++x) {
            if ((pixel(x, y) & 0xFFFFFF) == 0) continue;
            ++drawn;
            const uint32_t u = (x + 40) & 255, v = (y + 30) & 255;
            ASSERT_EQ(pixel(x, y), 0x00010000u | (v << 8) | u) << x << "," << y;
        }
    }
    EXPECT_GT(drawn, 20000);
    EXPECT_EQ(pixel(0, 0), 0x00011E28u) << "column 40, row 30 of the texture";
}

TEST_F(Raster, SpansOutsideTheWindowOrEmptyDrawNothing) {
    draw_textured_triangle(coordinate_texture, 0); // selects texture and mode
    fill(BACKGROUND);
    struct Case {
        int32_t xl, xr, y;
    };
    const Case cases[] = {{-20, -1, 5}, {320, 400, 5}, {50, 50, 5}, {10, 20, -1}, {10, 20, 200}};
    for (const Case& c : cases) {
        draw_textured_span(c.xl << 16, c.xr << 16, 0, 0, 0, 0, c.y);
        draw_dual_textured_span(c.xl << 16, c.xr << 16, 0, 0, 0, 0, 0, 0, 0, 0, c.y);
        draw_shaded_span(c.xl << 16, c.xr << 16, 0, 0, 0, 0, 0, 0, c.y);
    }
    EXPECT_TRUE(coverage().empty());
}

TEST_F(Raster, ThreeRasterizersCoverTheSamePixels) {
    vantor::srand(4);
    auto coord = [](int lo, int span) { return lo + vantor::rand() % span; };
    for (int i = 0; i < 300; ++i) {
        const Corners c{coord(-60, 440), coord(-60, 320), coord(-60, 440),
                        coord(-60, 320), coord(-60, 440), coord(-60, 320)};
        if (i % 3 == 0) {
            timeline.clip_top = timeline.clip_left = 1;
            timeline.clip_bottom = 199;
            timeline.clip_right = 319;
        } else {
            reset_timeline_state();
        }
        fill(0);
        textured(c);
        draw_textured_triangle(flat_texture, 0);
        const std::vector<Row> expected = coverage();
        fill(0);
        dual(c);
        draw_dual_textured_triangle(flat_texture, second_texture, 0);
        ASSERT_EQ(coverage(), expected) << "dual, triangle " << i;
        fill(0);
        shaded(c);
        draw_shaded_triangle(flat_texture);
        ASSERT_EQ(coverage(), expected) << "shaded, triangle " << i;
    }
}

TEST_F(Raster, FarOffCornersNeitherCrashNorStall) {
    // Points projected from behind the eye can land anywhere in 32 bits. Rows
    // above the window are passed over at once, not one by one.
    const int32_t far[] = {INT32_MIN, INT32_MIN + 100, -70000,          -5,
                           150,       70000,           INT32_MAX - 100, INT32_MAX};
    const auto start = std::chrono::steady_clock::now();
    vantor::srand(9);
    for (int i = 0; i < 200; ++i) {
        const Corners c{far[vantor::rand() % 8], far[vantor::rand() % 8], far[vantor::rand() % 8],
                        far[vantor::rand() % 8], far[vantor::rand() % 8], far[vantor::rand() % 8]};
        textured(c);
        draw_textured_triangle(coordinate_texture, i % 3);
        dual(c);
        draw_dual_textured_triangle(flat_texture, second_texture, i % 2);
        shaded(c, i % 255);
        draw_shaded_triangle(flat_texture);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Raster, CoordinatesWrapAt256) {
    textured({0, 0, 30, 0, 0, 30}, 260, 3 + 512);
    draw_textured_triangle(coordinate_texture, 0);
    EXPECT_EQ(pixel(5, 5), 0x00010304u) << "u = 260 samples column 4";
    textured({0, 0, 30, 0, 0, 30}, -1, -2);
    draw_textured_triangle(coordinate_texture, 0);
    EXPECT_EQ(pixel(5, 5), 0x0001FEFFu);
}

TEST_F(Raster, FirstPixelOfASpan) {
    // One pixel wide, u from 0 to 8 (step 8): the textured rasterizer samples
    // the left value, the dual one the left value plus one step.
    draw_textured_triangle(coordinate_texture, 0);
    draw_textured_span(10 << 16, 11 << 16, 0, 8 << 16, 0, 0, 3);
    EXPECT_EQ(pixel(10, 3), 0x00010000u);
    for (uint32_t& t : second_texture) t = 0;
    draw_dual_textured_triangle(coordinate_texture, second_texture, 1);
    draw_dual_textured_span(10 << 16, 11 << 16, 0, 8 << 16, 0, 0, 0, 8 << 16, 0, 0, 3);
    EXPECT_EQ(pixel(10, 3), 0x00010008u);
    // The shaded one samples texels like the textured one but the shade one
    // step in: 64 to 128 over one pixel gives shade 128, the colour itself.
    draw_shaded_triangle(coordinate_texture);
    draw_shaded_span(10 << 16, 11 << 16, 0, 8 << 16, 0, 0, 64 << 16, 128 << 16, 3);
    EXPECT_EQ(pixel(10, 3), 0x00010000u);
    // A wide span: u advances 8 per pixel after the first.
    draw_textured_triangle(coordinate_texture, 0);
    draw_textured_span(10 << 16, 14 << 16, 0, 32 << 16, 0, 0, 4);
    EXPECT_EQ(pixel(13, 4), 0x00010018u);
}

TEST_F(Raster, TexturedBlendModes) {
    struct Case {
        int32_t mode;
        uint32_t image, texel, result;
    };
    const Case cases[] = {
        {0, 0x12345678u, 0xFF123456u, 0xFF123456u}, // the whole word
        {1, 0x12030507u, 0x00FF0301u, 0x09800303u}, // low bits lost, carries shift down
        {1, 0x80000000u, 0x80000000u, 0x00000000u}, // the carry out of the top is lost
        {1, 0x00FEFEFEu, 0x00FEFEFEu, 0x00FEFEFEu},
        {2, 0x7F10F0FFu, 0xAA20F001u, 0x7F30FFFFu}, // saturates, keeps the image's top byte
        {2, 0x00FFFFFFu, 0x00123456u, 0x00FFFFFFu}, // white stays white
        {2, 0x00808080u, 0x00808080u, 0x00FFFFFFu},
        {2, 0x00010203u, 0x00102030u, 0x00112233u},
        {3, 0x00111111u, 0x00222222u, 0x00111111u}, // unknown modes draw nothing
        {-1, 0x00111111u, 0x00222222u, 0x00111111u},
    };
    for (const Case& c : cases) {
        fill(c.image);
        for (uint32_t& t : flat_texture) t = c.texel;
        textured({0, 0, 8, 0, 0, 8});
        draw_textured_triangle(flat_texture, c.mode);
        EXPECT_EQ(pixel(1, 1), c.result) << "mode " << c.mode << " texel " << std::hex << c.texel;
        EXPECT_EQ(engine.blend_mode, c.mode);
    }
}

TEST_F(Raster, DualTexturedModes) {
    struct Case {
        int32_t mode;
        uint32_t first, second, result;
    };
    const Case cases[] = {
        {0, 0x00FF0301u, 0x12030507u, 0x09800303u}, // the whole word, image ignored
        {1, 0x00F08010u, 0x00208020u, 0x55FFFF30u}, // saturated sum, image's top byte
        {7, 0x00010203u, 0x00102030u, 0x55112233u},
    };
    for (const Case& c : cases) {
        fill(0x55ABCDEFu);
        for (uint32_t& t : flat_texture) t = c.first;
        for (uint32_t& t : second_texture) t = c.second;
        dual({0, 0, 8, 0, 0, 8});
        draw_dual_textured_triangle(flat_texture, second_texture, c.mode);
        EXPECT_EQ(pixel(1, 1), c.result) << "mode " << c.mode;
    }
}

TEST_F(Raster, ShadedPixelsComeFromTheTable) {
    struct Case {
        int32_t shade;
        uint32_t texel, result;
    };
    const Case cases[] = {
        {128, 0x00C84000u, 0x55C84000u}, // the texel itself
        {128, 0x00FFFF80u, 0x55FFFF80u}, // bytes of 255 stay 255
        {0, 0x00FFFFFFu, 0x55000000u},   // black
        {64, 0x0080C8FEu, 0x0040647Fu | 0x55000000u},
        {254, 0x0000C880u, 0x55FCFEFEu}, // near white
        {192, 0x00C80000u, 0x55E38080u},
    };
    for (const Case& c : cases) {
        fill(0x55ABCDEFu);
        for (uint32_t& t : flat_texture) t = c.texel;
        shaded({0, 0, 8, 0, 0, 8}, c.shade);
        draw_shaded_triangle(flat_texture);
        EXPECT_EQ(pixel(1, 1), c.result) << "shade " << c.shade;
    }
}

TEST(ShadeTable, SampleRows) {
    build_shade_table();
    const int columns[5] = {0, 64, 128, 200, 254};
    const struct {
        int shade;
        uint8_t values[5];
    } rows[] = {
        {64, {0, 32, 64, 100, 127}},      {128, {0, 64, 128, 200, 254}},
        {160, {64, 112, 160, 213, 254}},  {224, {192, 208, 224, 241, 254}},
        {254, {252, 253, 254, 254, 254}}, {192, {128, 160, 192, 227, 254}},
    };
    for (const auto& row : rows) {
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(shade_table[row.shade * 256 + columns[k]], row.values[k])
                << "shade " << row.shade << " colour " << columns[k];
        }
    }
}

TEST(ShadeTable, EveryEntryFollowsTheExactFormulaColourAndShade255Included) {
    build_shade_table();
    for (int s = 0; s < 256; ++s) {
        for (int c = 0; c < 256; ++c) {
            const int exact = s <= 128 ? s * c / 128 : (127 * s + (255 - s) * (c - 128)) / 127;
            ASSERT_EQ(shade_table[s * 256 + c], exact) << "shade " << s << " colour " << c;
        }
    }
    EXPECT_EQ(shade_table[128 * 256 + 255], 255);
    EXPECT_EQ(shade_table[255 * 256 + 0], 255);
}

} // namespace
} // namespace vantor
