#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/frame.h"
#include "scenes/swirl.h"
#include "scenes/tunnel.h"
#include "tests/scene_loop.h"

namespace vantor {
namespace {

TEST(SwirlTables, DimTableFadesAByteOutIn28Frames) {
    prepare_swirl_scene();
    EXPECT_EQ(swirl_dim_table[255], 219);
    EXPECT_EQ(swirl_dim_table[1], 0);
    EXPECT_EQ(swirl_dim_table[116], 100);
    int v = 255, frames = 0;
    while (v != 0) {
        v = swirl_dim_table[v];
        ++frames;
    }
    EXPECT_EQ(frames, 28);
}

TEST(SwirlTables, ZoomAndDivideTables) {
    prepare_swirl_scene();
    for (int k : {0, 321, 32160, 63999}) EXPECT_EQ(ray_zoom_tables[0][k], k);
    // (x, y) = (-160, -100) shrunk by 5.8 lands at (-27, -17) from the centre.
    EXPECT_EQ(ray_zoom_tables[4][0], 83 * 320 + 133);
    // (159, 99) by 3.4: (46, 29).
    EXPECT_EQ(ray_zoom_tables[2][63999], 129 * 320 + 206);
    const int divisors[RAY_LAYERS] = {1, 4, 7, 10, 13};
    for (int layer = 0; layer < RAY_LAYERS; ++layer)
        EXPECT_EQ(ray_divide_tables[layer][255], 255 / divisors[layer]);
    // Layer 0 also limits sums of all layers, up to 255 + 63 + 36 + 25 + 19.
    EXPECT_EQ(ray_divide_tables[0][254], 254);
    EXPECT_EQ(ray_divide_tables[0][398], 255);
}

TEST(SwirlRays, SingleWhitePixelStreaksOutwards) {
    prepare_swirl_scene();
    clear_image(frame.buffer);
    frame.buffer[100 * 320 + 160] = 0xFFFFFFFFu;
    for (uint32_t& p : tunnel.echo_image) p = 0xAB000000u; // the top byte is never written
    draw_swirl_rays();
    struct Case {
        int x, y;
        uint32_t byte;
    };
    const Case cases[] = {{160, 100, 255}, {161, 100, 143}, {162, 100, 143}, {163, 100, 80},
                          {159, 100, 143}, {160, 101, 143}, {160, 99, 143},  {200, 100, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(tunnel.echo_image[c.y * 320 + c.x], 0xAB000000u | c.byte * 0x010101u)
            << c.x << "," << c.y;
}

TEST(SwirlRays, ChannelsStayApartAndSaturate) {
    prepare_swirl_scene();
    for (uint32_t& p : frame.buffer) p = 0x00FF4000u; // red 255, green 64, blue 0
    draw_swirl_rays();
    // Red: 255 + 63 + 36 + 25 + 19, limited; green: 64 + 16 + 9 + 6 + 4 = 99.
    EXPECT_EQ(tunnel.echo_image[12345] & 0x00FFFFFFu, 0x00FF6300u);
}

TEST(SwirlDarken, KeepsTheTopByte) {
    prepare_swirl_scene();
    for (uint32_t& p : frame.buffer) p = 0x7FFF7401u;
    darken_swirl_picture();
    EXPECT_EQ(frame.buffer[777], 0x7FDB6400u); // 255 -> 219, 116 -> 100, 1 -> 0
}

// In the last 14 rows of a run the shake climbs by 4 a frame (the frame timing
// takes 0.25 per nominal frame off again) until it reaches 20.
TEST(SwirlRun, ShakeClimbsInTheLastRowsAndTimeCountsFrames) {
    SceneRecording rec = record_scene(20, 0, [] { run_step(6); });
    ASSERT_GT(rec.frames.size(), 100u);
    EXPECT_EQ(rec.frames.front().position, 0x1200);
    // Every frame drawn counts, the last one too, whose rays are never shown.
    EXPECT_EQ(swirl.time, static_cast<float>(rec.frames.size() + 1));
    int climbing = 0;
    for (size_t i = 1; i < rec.frames.size(); ++i) {
        const SceneFrame& f = rec.frames[i];
        float expected = rec.frames[i - 1].shake_level;
        if (f.position > 0x1200 + 368 && expected < 20.0f) {
            expected += 4.0f;
            ++climbing;
        }
        expected = std::max(0.0f, expected - 0.75f); // 3 nominal frames at 20 a second
        ASSERT_NEAR(f.shake_level, expected, 1e-3) << "frame " << i;
    }
    EXPECT_GE(climbing, 6);
    EXPECT_GE(rec.frames.back().shake_level + 0.75f, 20.0f);
    EXPECT_LE(rec.frames.back().position, 0x1200 + 382);
    offline_reset_run();
}

// The first frames of both variants from a fresh start-up, as a regression check.
TEST(SwirlRun, FirstFramesAsRecorded) {
    struct Case {
        int step;
        std::vector<uint64_t> expected;
    };
    const Case cases[] = {
        {6,
         {0xed58f35019dbbf85u, 0xb6b851d7795a7368u, 0xd6deace3154fa8d1u, 0x89acce44544b059bu,
          0x4272d89f40820940u, 0x1ab2cbf5a35c317au}},
        {8,
         {0x4d5742a76789f433u, 0x2c42c5f4b9c4cfc2u, 0x03895f5c02941e41u, 0xa91a74f4e47fc972u,
          0xe76c643d08f2f805u, 0xba0e610d2b8dfe1cu}},
    };
    for (const Case& c : cases) {
        // tunnel.echo_image as at program start: the rays never write its top bytes.
        std::memset(tunnel.echo_image, 0, sizeof tunnel.echo_image);
        const SceneRecording rec = record_scene(60, 6, [&] { run_step(c.step); });
        EXPECT_EQ(frame_hashes(rec), c.expected) << "step " << c.step;
    }
    offline_reset_run();
}

} // namespace
} // namespace vantor
