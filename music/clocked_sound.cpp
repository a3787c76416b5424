#include "music/clocked_sound.h"

#include "core/virtual_clock.h"
#include "music/player.h"
#include "music/song_clock.h"
#include "music/sound_device.h"

namespace vantor {

void clocked_sound_start(uint64_t now) {
    sound_state.clock_start = now;
    sound_state.clock_frames = 0;
}

uint64_t clocked_sound_due(uint64_t now, int fps) {
    const SoundState& s = sound_state;
    // The capture tool asks for the sound before the song plays and after it
    // is freed: there is none then.
    if (!s.playing || s.freed) return 0;
    const uint64_t ended = samples_before(now - s.clock_start, fps, s.rate);
    return ended > s.clock_frames ? ended - s.clock_frames : 0;
}

bool clocked_sound_seek(uint32_t row_index) {
    if (!player_seek(static_cast<int>(row_index / SONG_ROWS), static_cast<int>(row_index % SONG_ROWS)))
        return false;
    sound_state.clock_frames = static_cast<uint64_t>(row_index) * song_row_frames(sound_state.rate);
    return true;
}

uint32_t clocked_sound_render(uint64_t now, int fps, int16_t* out, uint32_t max) {
    uint64_t n = clocked_sound_due(now, fps);
    if (n > max) n = max;
    if (n > CLOCKED_BLOCK_FRAMES) n = CLOCKED_BLOCK_FRAMES;
    if (n == 0) return 0;
    player_render(sound_state.rate, sound_state.channels, out, static_cast<uint32_t>(n));
    sound_state.clock_frames += n;
    return static_cast<uint32_t>(n);
}

} // namespace vantor
