// The song on a virtual clock (the offline platform's, the page's checks):
// rendered exactly up to the frames that have ended by the clock's time
// (core/virtual_clock.h), so that the position at a moment is the same
// however often it is asked for, and the samples are the same on every run
// that takes them at the same moments. (Not at other moments: the player
// rounds a sample now and then one step apart when its blocks are cut
// elsewhere.)
#pragma once
#include <cstdint>

namespace vantor {

// Most frames one call renders.
inline constexpr uint32_t CLOCKED_BLOCK_FRAMES = 4096;

// The song starts at virtual time now (sound_play).
void clocked_sound_start(uint64_t now);
// The frames that have ended by virtual time now, on a clock of fps frames a
// second, and are not rendered yet; none unless the song plays.
uint64_t clocked_sound_due(uint64_t now, int fps);
// The song goes on from the start of row row_index, as if it had played
// there: the frames before that row count as rendered.
bool clocked_sound_seek(uint32_t row_index);
// Renders the next of them into out (sound_state.channels interleaved), at
// most max and CLOCKED_BLOCK_FRAMES; returns how many.
uint32_t clocked_sound_render(uint64_t now, int fps, int16_t* out, uint32_t max);

} // namespace vantor
