// The flash screen of vantor-flashes on made-up luminance: which changes count
// towards flashes, and when they are too many in one second.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "tools/flashes/flash_screen.h"

namespace vantor {
namespace {

constexpr int FPS = 60;

// Time in frames: a second is FPS units.
std::vector<uint64_t> frame_times(size_t n) {
    std::vector<uint64_t> t(n);
    std::iota(t.begin(), t.end(), 0);
    return t;
}

std::vector<double> frames_of(double seconds, const std::function<double(int)>& value) {
    std::vector<double> luma(static_cast<size_t>(seconds * FPS));
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = value(static_cast<int>(i));
    return luma;
}

// Between lo and hi, changing changes_per_second times a second.
std::vector<double> alternating(double lo, double hi, int changes_per_second, double seconds) {
    return frames_of(seconds, [=](int i) { return (i * changes_per_second / FPS) % 2 ? hi : lo; });
}

struct ScreenCase {
    const char* name;
    std::vector<double> luma;
    int most;      // the most changes in one second
    int stretches; // over the limit
};

TEST(FlashScreen, SequencesOfOneWindow) {
    const ScreenCase cases[] = {
        {"steady", frames_of(3, [](int) { return 0.4; }), 0, 0},
        // Up over two seconds and down over two: one change each way.
        {"slow fade", frames_of(4, [](int i) { return 1.0 - std::abs(i - 2.0 * FPS) / (2 * FPS); }),
         1, 0},
        // Ripples of 0.06 on the way are no turns.
        {"rippled fade", frames_of(2, [](int i) { return i / (2.0 * FPS) + (i % 2 ? 0.06 : 0); }),
         1, 0},
        {"3 flashes a second", alternating(0.05, 0.5, 6, 3), 6, 0},
        {"3.5 flashes a second", alternating(0.05, 0.5, 7, 3), 7, 1},
        {"4 flashes a second", alternating(0.05, 0.5, 8, 3), 8, 1},
        {"changes under 0.1", alternating(0.40, 0.47, 20, 3), 0, 0},
        {"bright side only", alternating(0.82, 0.98, 20, 3), 0, 0},
        {"darker side just below 0.8", alternating(0.79, 0.95, 8, 3), 8, 1},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<size_t>> changes = {flash_changes(c.luma)};
        const FlashFindings found = find_flashes(changes, frame_times(c.luma.size()), FPS);
        EXPECT_EQ(found.most, c.most);
        EXPECT_EQ(found.stretches.size(), static_cast<size_t>(c.stretches));
    }
}

TEST(FlashScreen, AChangeEndsWhereItsLightReachesItsEnd) {
    // Dark, then a ramp up over frames 10..14 held until 30, then down at once.
    std::vector<double> luma(40, 0.1);
    for (int i = 10; i < 30; ++i) luma[i] = std::min(0.9, 0.1 + 0.2 * (i - 9));
    EXPECT_EQ(flash_changes(luma), (std::vector<size_t>{13, 30}));
}

TEST(FlashScreen, AStretchRunsFromItsFirstToItsLastChange) {
    // Quiet, two seconds at 4 flashes a second from frame 60, quiet again.
    std::vector<double> luma(60, 0.2);
    const std::vector<double> burst = alternating(0.2, 0.7, 8, 2);
    luma.insert(luma.end(), burst.begin() + 1, burst.end());
    luma.resize(luma.size() + 120, burst.back());
    const std::vector<std::vector<size_t>> changes = {flash_changes(luma)};
    const FlashFindings found = find_flashes(changes, frame_times(luma.size()), FPS);
    ASSERT_EQ(found.stretches.size(), 1u);
    EXPECT_EQ(changes[0].front(), 60 + 7u); // 0-based frame 8 of the burst
    EXPECT_EQ(found.stretches[0].first, changes[0].front());
    EXPECT_EQ(found.stretches[0].last, changes[0].back());
    EXPECT_EQ(found.stretches[0].most, 8);
}

TEST(FlashScreen, SecondsAreTheClocksNotFrames) {
    // Eight changes in eight frames: over the limit when the frames come a
    // sixtieth apart, not when waits hold each for a quarter of a second.
    const std::vector<double> luma = {0.1, 0.6, 0.1, 0.6, 0.1, 0.6, 0.1, 0.6, 0.1};
    const std::vector<std::vector<size_t>> changes = {flash_changes(luma)};
    ASSERT_EQ(changes[0].size(), 8u);
    EXPECT_EQ(find_flashes(changes, frame_times(luma.size()), FPS).stretches.size(), 1u);
    std::vector<uint64_t> held = frame_times(luma.size());
    for (uint64_t& t : held) t *= FPS / 4;
    const FlashFindings found = find_flashes(changes, held, FPS);
    EXPECT_TRUE(found.stretches.empty());
    EXPECT_EQ(found.most, 4);
}

TEST(FlashScreen, WindowsOverlappingInTimeMakeOneStretch) {
    // Window 0 flashes over frames 0..60, window 1 over 50..110 (together one
    // stretch), window 2 over 300..360 (another).
    const auto burst_at = [](size_t from) {
        std::vector<size_t> ends;
        for (size_t k = 0; k < 9; ++k) ends.push_back(from + k * 7);
        return ends;
    };
    const std::vector<std::vector<size_t>> changes = {burst_at(0), burst_at(50), burst_at(300)};
    const FlashFindings found = find_flashes(changes, frame_times(400), FPS);
    ASSERT_EQ(found.stretches.size(), 2u);
    EXPECT_EQ(found.stretches[0].first, 0u);
    EXPECT_EQ(found.stretches[0].last, 50u + 8 * 7);
    EXPECT_EQ(found.stretches[0].windows, 0b011u);
    EXPECT_EQ(found.stretches[1].first, 300u);
    EXPECT_EQ(found.stretches[1].windows, 0b100u);
    EXPECT_EQ(found.most, 9);
    EXPECT_EQ(found.most_at, 0u);
}

TEST(FlashScreen, LuminanceOfWindows) {
    EXPECT_DOUBLE_EQ(relative_luminance(0xFFFFFF), 1.0);
    EXPECT_NEAR(relative_luminance(0x00FF00), 0.7152, 1e-12);
    EXPECT_NEAR(relative_luminance(0x808080), 0.2158605, 1e-6);
    EXPECT_DOUBLE_EQ(relative_luminance(0x000000), 0.0);

    // White in the top left cell only: a quarter of the first window, which
    // alone covers that cell.
    std::vector<uint32_t> picture(SCREEN_PIXELS, 0);
    for (int y = 0; y < cell_edge(1, SCREEN_H); ++y)
        for (int x = 0; x < cell_edge(1, SCREEN_W); ++x) picture[y * SCREEN_W + x] = 0xFFFFFF;
    const std::array<double, FLASH_WINDOWS> corner = window_luminance(picture.data());
    EXPECT_DOUBLE_EQ(corner[0], 0.25);
    for (int w = 1; w < FLASH_WINDOWS; ++w) EXPECT_EQ(corner[w], 0.0) << "window " << w;

    // The bottom right pixel lies in the last window only.
    std::vector<uint32_t> dot(SCREEN_PIXELS, 0);
    dot.back() = 0xFFFFFF;
    const std::array<double, FLASH_WINDOWS> last = window_luminance(dot.data());
    for (int w = 0; w + 1 < FLASH_WINDOWS; ++w) EXPECT_EQ(last[w], 0.0) << "window " << w;
    EXPECT_GT(last[FLASH_WINDOWS - 1], 0.0);
}

} // namespace
} // namespace vantor
