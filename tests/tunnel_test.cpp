#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "core/frame.h"
#include "core/state.h"
#include "core/timing.h"
#include "scenes/tunnel.h"

namespace vantor {
namespace {

class TunnelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        build_fade_tables();
        restart(tunnel); // the echo image as at program start
        prepare_tunnel_scene();
        saved_shake = timing.shake_level;
    }
    void TearDown() override { timing.shake_level = saved_shake; }
    // Every star but the first parked off the image for two frames.
    void only_star(TunnelStar star) {
        for (TunnelStar& s : tunnel.stars) s = {0, 30, 1, 1};
        tunnel.stars[0] = star;
    }
    float saved_shake = 0.0f;
};

TEST_F(TunnelTest, StarFieldComesFromSeedOneInOrder) {
    // rand() after srand(1): 16838 (angle 278), then depth 214 and speed 2.
    EXPECT_EQ(tunnel.stars[0].x, -29);
    EXPECT_EQ(tunnel.stars[0].y, 4);
    EXPECT_EQ(tunnel.stars[0].depth, 214);
    EXPECT_EQ(tunnel.stars[0].speed, 2);
    for (const TunnelStar& s : tunnel.stars) {
        ASSERT_GE(s.depth, 0);
        ASSERT_LE(s.depth, 251);
        ASSERT_TRUE(s.speed == 1 || s.speed == 2);
    }
}

TEST_F(TunnelTest, QuarterTurnsFallShortOfRadiusThirty) {
    // The short pi and the truncation give 29 where the exact circle has 30;
    // only angle 0 reaches 30.
    std::set<std::pair<int, int>> seen;
    for (const TunnelStar& s : tunnel.stars) seen.insert({s.x, s.y});
    for (auto p : {std::pair{0, 30}, {29, 0}, {0, -29}, {-29, 0}}) EXPECT_TRUE(seen.count(p));
    for (auto p : {std::pair{30, 0}, {0, -30}, {-30, 0}}) EXPECT_FALSE(seen.count(p));
    for (const auto& [x, y] : seen) EXPECT_LE(x * x + y * y, 900);
}

TEST_F(TunnelTest, ZoomTableMagnifiesAboutTheCentre) {
    EXPECT_EQ(tunnel_zoom_table[0], 26 * 320 + 40);                 // (-160, -100)
    EXPECT_EQ(tunnel_zoom_table[100 * 320 + 160], 101 * 320 + 160); // centre
    EXPECT_EQ(tunnel_zoom_table[100 * 320 + 161], 101 * 320 + 160); // 3/4 truncates to 0
    EXPECT_EQ(tunnel_zoom_table[100 * 320 + 159], 101 * 320 + 160);
    EXPECT_EQ(tunnel_zoom_table[TUNNEL_ZOOM_ENTRIES - 1], 173 * 320 + 279); // (159, 97)
}

TEST_F(TunnelTest, ZoomOfABlackEchoIsBlackAndTurnsThePicture) {
    std::memset(frame.buffer, 0, sizeof frame.buffer);
    tunnel_zoom();
    tunnel_blur();
    for (uint32_t p : frame.buffer) ASSERT_EQ(p, 0u);

    // One lit echo pixel right of the sampled centre reaches the output at the
    // centre of the turned picture.
    tunnel.echo_image[101 * 320 + 161] = 0x00404040;
    tunnel_zoom();
    EXPECT_EQ(frame.buffer[199 * 320 - (100 * 320 + 160)], 0x00101010u);
    EXPECT_EQ(frame.buffer[0], 0u); // row 0 is never written
}

TEST_F(TunnelTest, NearStarOffTheImageChangesNothingAndReturnsToTheFarEnd) {
    only_star({0, 30, 1, 2});
    tunnel_move_stars(); // py = 30 * 20 / 1 + 100 = 700
    for (uint32_t p : tunnel.echo_image) ASSERT_EQ(p, 0u);
    EXPECT_EQ(tunnel.stars[0].depth, -1);
    tunnel_move_stars();
    EXPECT_EQ(tunnel.stars[0].depth, 249); // -1 + 252 - 2
    for (uint32_t p : tunnel.echo_image) ASSERT_EQ(p, 0u);
}

TEST_F(TunnelTest, VisibleStarAddsAnOrangeDot) {
    only_star({0, 30, 20, 1});
    tunnel.echo_image[130 * 320 + 160] = 0xAAF8FFFE;
    tunnel_move_stars();
    // Saturating per channel; the top byte is carried along.
    EXPECT_EQ(tunnel.echo_image[130 * 320 + 160], 0xAAFFFFFFu);
    EXPECT_EQ(tunnel.echo_image[130 * 320 + 161], 0x00100803u);
    EXPECT_EQ(tunnel.echo_image[131 * 320 + 160], 0x00100803u);
    EXPECT_EQ(tunnel.echo_image[131 * 320 + 161], 0x00100803u);
    EXPECT_EQ(tunnel.echo_image[130 * 320 + 162], 0u);
    EXPECT_EQ(tunnel.stars[0].depth, 19);
}

TEST_F(TunnelTest, AddPixelIgnoresPointsOutsideTheImage) {
    for (auto [x, y] : {std::pair{-1, 0}, {320, 0}, {0, -1}, {0, 200}, {-1000, 5000}})
        tunnel_add_pixel(x, y, 16, 8, 3);
    for (uint32_t p : tunnel.echo_image) ASSERT_EQ(p, 0u);
    tunnel_add_pixel(319, 199, 16, 8, 3);
    EXPECT_EQ(tunnel.echo_image[199 * 320 + 319], 0x00100803u);
}

TEST_F(TunnelTest, FadeFollowsThePreviousTimeThenCountsDown) {
    struct Case {
        float previous_time;
        int fade;
    };
    for (Case c : {Case{0.0f, 50}, {45.0f, 59}, {135.0f, 40}, {90.0f, 50}}) {
        tunnel.previous_time = c.previous_time;
        tunnel_set_fade(1364);
        EXPECT_EQ(tunnel.fade, c.fade) << c.previous_time;
    }
    tunnel_set_fade(0x0555); // from 1365 on: one level per frame down to 0
    EXPECT_EQ(tunnel.fade, 49);
    for (int i = 0; i < 60; ++i) tunnel_set_fade(0x0570);
    EXPECT_EQ(tunnel.fade, 0);
}

TEST_F(TunnelTest, DarkeningTakesTheFadeOffEveryByte) {
    tunnel.echo_image[0] = 0x30FF0520;
    tunnel.fade = 0x10;
    tunnel_darken_echo();
    EXPECT_EQ(tunnel.echo_image[0], 0x20EF0010u);
}

TEST_F(TunnelTest, LateShakeCuesFireOnePerFrame) {
    timing.shake_level = 0.0f;
    tunnel_shake_cue(0x0300); // not past the first cue yet
    EXPECT_EQ(tunnel.cue_index, 0);
    EXPECT_EQ(timing.shake_level, 0.0f);
    for (int frame = 1; frame <= 6; ++frame) {
        timing.shake_level = 0.0f;
        tunnel_shake_cue(0x0541);
        EXPECT_EQ(tunnel.cue_index, frame);
        EXPECT_EQ(timing.shake_level, 15.0f);
    }
    timing.shake_level = 0.0f;
    tunnel_shake_cue(0x0570);
    EXPECT_EQ(tunnel.cue_index, 6);
    EXPECT_EQ(timing.shake_level, 0.0f);
}

TEST_F(TunnelTest, ShakeDecaysByOneEveryFifthFrame) {
    timing.shake_level = 15.0f;
    tunnel.frame_count = 0;
    for (int i = 0; i < 5; ++i) tunnel_decay_shake();
    EXPECT_EQ(timing.shake_level, 15.0f);
    tunnel_decay_shake(); // count 5 > 4
    EXPECT_EQ(timing.shake_level, 14.0f);
    EXPECT_EQ(tunnel.frame_count, 1);
    timing.shake_level = 1.0f; // not above 1: the count runs on
    for (int i = 0; i < 10; ++i) tunnel_decay_shake();
    EXPECT_EQ(timing.shake_level, 1.0f);
    EXPECT_EQ(tunnel.frame_count, 11);
}

} // namespace
} // namespace vantor
