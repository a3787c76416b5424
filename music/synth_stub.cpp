// Stand-in until the synthesizer lands: the slots stay silent, the bar moves as
// the real synthesis moves it.
#include "core/precalc.h"
#include "music/song.h"

namespace vantor {

void synthesize_samples() {
    build_song_image();
    for (int slot = 0; slot < 22; ++slot) update_progress(7);
}

} // namespace vantor
