#include "music/song.h"

#include <cstdio>
#include <cstdlib>

#include "music/music_state.h"
#include "music/sound.h"
#include "platform/platform.h"

namespace vantor {

alignas(16) uint8_t song_image[SONG_IMAGE_SIZE];

void start_music(int frequency, int flags) {
    if (sound_version() != SOUND_VERSION) {
        std::fputs("BASS version 0.5 was not loaded\n", stdout);
        return;
    }
    if (!sound_init(frequency, flags)) fatal_sound_error("Can't initialize sound device");
    music.song_handle = sound_load_song(song_image, SONG_IMAGE_SIZE);
    if (music.song_handle == 0) fatal_sound_error("Can't play");
    sound_start();
}

void fatal_sound_error(const char* text) {
    show_message_box(text, "BASS Error!", true);
    sound_free();
    shutdown_display();
    std::exit(0);
}

} // namespace vantor
