// The virtual clock's sound: each frame's is exactly the samples of its span of
// virtual time, so that pictures and sound never drift apart.
#include <gtest/gtest.h>

#include "core/virtual_clock.h"

namespace vantor {
namespace {

struct SpanCase {
    int fps, rate;
    uint32_t first[6]; // samples of frames 0..5 at one frame period each
};

const SpanCase span_cases[] = {
    {60, 11025, {183, 184, 184, 184, 183, 184}},  {60, 22050, {367, 368, 367, 368, 367, 368}},
    {60, 44100, {735, 735, 735, 735, 735, 735}},  {60, 48000, {800, 800, 800, 800, 800, 800}},
    {50, 11025, {220, 221, 220, 221, 220, 221}},  {50, 22050, {441, 441, 441, 441, 441, 441}},
    {50, 44100, {882, 882, 882, 882, 882, 882}},  {50, 48000, {960, 960, 960, 960, 960, 960}},
    {144, 11025, {76, 77, 76, 77, 76, 77}},       {144, 22050, {153, 153, 153, 153, 153, 153}},
    {144, 44100, {306, 306, 306, 307, 306, 306}}, {144, 48000, {333, 333, 334, 333, 333, 334}},
};

TEST(VirtualClockSpans, SamplesPerFrameAtEachRate) {
    for (const SpanCase& c : span_cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.rate << " Hz");
        for (uint64_t k = 0; k < 6; ++k)
            EXPECT_EQ(span_samples(k * UNITS_PER_FRAME, (k + 1) * UNITS_PER_FRAME, c.fps, c.rate),
                      c.first[k])
                << "frame " << k;
        // A second of frames is exactly a second of sound, and no frame is more
        // than one sample off the mean.
        uint64_t total = 0;
        const uint32_t lo = c.rate / c.fps;
        const uint32_t hi = lo + (c.rate % c.fps != 0);
        for (uint64_t k = 0; k < static_cast<uint64_t>(c.fps); ++k) {
            const uint64_t n =
                span_samples(k * UNITS_PER_FRAME, (k + 1) * UNITS_PER_FRAME, c.fps, c.rate);
            EXPECT_TRUE(n == lo || n == hi) << "frame " << k << ": " << n;
            total += n;
        }
        EXPECT_EQ(total, static_cast<uint64_t>(c.rate));
    }
}

// Sample m lasts from m / rate to (m + 1) / rate seconds; a span holds those
// that end within it, its end included. Counted one by one, without the
// clock's own arithmetic.
uint64_t samples_ending_in(uint64_t from, uint64_t to, int fps, int rate) {
    const uint64_t per_second = static_cast<uint64_t>(fps) * UNITS_PER_FRAME;
    uint64_t count = 0;
    for (uint64_t m = 0; m * per_second <= to * static_cast<uint64_t>(rate); ++m) {
        const uint64_t end = (m + 1) * per_second;
        if (end > from * static_cast<uint64_t>(rate) && end <= to * static_cast<uint64_t>(rate))
            ++count;
    }
    return count;
}

TEST(VirtualClockSpans, FramesHeldByAWaitCarryTheirWholeSpan) {
    // A scene that polls 200 times before its first frame holds the previous
    // frame 200 units longer: 264 units at 60 fps are 264/3840 s.
    EXPECT_EQ(span_samples(64, 64 + 264, 60, 44100), 3766u - 735u);
    // Spans of any length, starting anywhere, on and off a frame's boundary and
    // a sample's: each holds exactly the samples that end in it.
    struct Case {
        uint64_t from, to;
        int fps, rate;
    };
    const Case cases[] = {
        {0, 64, 144, 11025},   {64, 128, 144, 11025}, {128, 391, 144, 11025},
        {391, 455, 144, 11025}, {455, 1064, 144, 11025}, {1, 2, 60, 48000},
        {63, 65, 50, 11025},   {1000, 1000, 60, 44100}, {7, 64 * 240 + 7, 240, 48000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(span_samples(c.from, c.to, c.fps, c.rate),
                  samples_ending_in(c.from, c.to, c.fps, c.rate))
            << "[" << c.from << ", " << c.to << ") at " << c.fps << " fps, " << c.rate << " Hz";
}

TEST(VirtualClockSpans, AWholeShowAtTheHighestRatesStaysExact) {
    // Five minutes at 240 fps and 48000 Hz: 72000 frames, 14.4 million samples.
    const uint64_t frames = 300ull * 240;
    EXPECT_EQ(samples_before(frames * UNITS_PER_FRAME, 240, 48000), 300ull * 48000);
    EXPECT_EQ(span_samples((frames - 1) * UNITS_PER_FRAME, frames * UNITS_PER_FRAME, 240, 48000),
              200u);
}

} // namespace
} // namespace vantor
