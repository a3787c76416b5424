#include <gtest/gtest.h>

#include "music/song.h"
#include "music/synth.h"

namespace vantor {
namespace {

// The slots sit in the instrument section the way the XM layout places them:
// instruments start where the patterns end (byte 120,242), an instrument with a
// sample has a 263-byte header and a 40-byte sample header before its data, an
// empty one a 29-byte header; the last slot ends the image.
TEST(SlotLayout, OffsetsFollowTheInstrumentSection) {
    const int slot_instrument[SAMPLE_SLOTS] = {1,  3,  4,  11, 14, 15, 18, 19, 20, 21, 26,
                                               27, 28, 29, 30, 34, 35, 38, 39, 40, 41, 42};
    int64_t at = 120242;
    int instrument = 1;
    for (int s = 0; s < SAMPLE_SLOTS; ++s) {
        for (; instrument < slot_instrument[s]; ++instrument) at += 29;
        at += 263 + 40;
        EXPECT_EQ(sample_data_offsets[s], at) << "slot " << s;
        at += sample_slot_lengths[s];
        ++instrument;
    }
    EXPECT_EQ(at, SONG_IMAGE_SIZE);
}

} // namespace
} // namespace vantor
