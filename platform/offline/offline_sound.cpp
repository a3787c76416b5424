// The offline sound output: the song rendered in lockstep with the virtual
// clock. Whenever the position or the sound is asked for, the player renders
// exactly the frames that fit into the virtual time since the song started, so
// the position is the one of the last frame heard at that moment, the same on
// every run, and the samples are kept for the capture tool.
#include "music/player.h"
#include "core/settings.h"
#include "core/virtual_clock.h"
#include "music/sound.h"
#include "platform/offline/offline.h"

namespace vantor {

namespace {

bool initialised = false;
bool freed = false;
bool playing = false;
uint32_t song_loaded = 0;
int rate = 44100;
int channels = 2;
uint64_t play_start = 0;
uint64_t frames_rendered = 0;
uint32_t free_calls = 0;

// Frames rendered but not yet taken by offline_sound_pcm, oldest first.
constexpr uint32_t PENDING_FRAMES = 1u << 18;
int16_t pending[PENDING_FRAMES * 2];
uint32_t pending_count = 0;

// Renders up to the virtual clock: every frame that has ended by then (frame n
// plays from play_start + n / rate until the next one starts).
void catch_up() {
    if (!playing || freed) return;
    const uint64_t target = samples_before(offline_time_units() - play_start, offline_fps(), rate);
    while (frames_rendered < target) {
        if (pending_count == PENDING_FRAMES) {
            // Nobody takes the sound (the tests): the oldest block makes room.
            constexpr uint32_t drop = PENDING_FRAMES / 4;
            for (uint32_t i = 0; i < (PENDING_FRAMES - drop) * channels; ++i)
                pending[i] = pending[i + drop * channels];
            pending_count -= drop;
        }
        uint64_t n = target - frames_rendered;
        if (n > PENDING_FRAMES - pending_count) n = PENDING_FRAMES - pending_count;
        if (n > 4096) n = 4096;
        player_render(rate, channels, pending + pending_count * channels, static_cast<uint32_t>(n));
        pending_count += static_cast<uint32_t>(n);
        frames_rendered += n;
    }
}

} // namespace

uint32_t sound_version() {
    return player_library_matches() ? SOUND_VERSION : 0;
}

bool sound_init(int frequency, int flags) {
    if (frequency < 1000 || frequency > 192000) return false;
    rate = frequency;
    channels = sound_channels(flags);
    initialised = true;
    freed = false;
    return true;
}

uint32_t sound_load_song(const uint8_t* image, uint32_t size) {
    if (!initialised || freed || !player_load(image, size)) return 0;
    song_loaded = 1;
    return song_loaded;
}

void sound_start() {}

void sound_play(uint32_t handle) {
    if (handle == 0 || handle != song_loaded || freed) return;
    playing = true;
    play_start = offline_time_units();
    frames_rendered = 0;
    pending_count = 0;
}

uint32_t sound_position(uint32_t handle) {
    if (freed) return SOUND_NO_POSITION;
    if (!playing || handle == 0 || handle != song_loaded) return 0;
    catch_up();
    return player_position();
}

void sound_free() {
    ++free_calls;
    freed = true;
    playing = false;
    pending_count = 0;
    player_unload();
    song_loaded = 0;
}

uint32_t offline_sound_pcm(int16_t* out, uint32_t max_frames) {
    catch_up();
    const uint32_t n = pending_count < max_frames ? pending_count : max_frames;
    for (uint32_t i = 0; i < n * channels; ++i) out[i] = pending[i];
    for (uint32_t i = 0; i < (pending_count - n) * channels; ++i)
        pending[i] = pending[i + n * channels];
    pending_count -= n;
    return n;
}

int offline_sound_channels() {
    return channels;
}
int offline_sound_rate() {
    return rate;
}

uint32_t offline_sound_free_calls() {
    return free_calls;
}

uint64_t offline_song_start() {
    return playing ? play_start : SONG_NOT_PLAYING;
}

void offline_reset_sound() {
    player_unload();
    initialised = freed = playing = false;
    song_loaded = 0;
    rate = 44100;
    channels = 2;
    play_start = frames_rendered = 0;
    pending_count = 0;
    free_calls = 0;
}

} // namespace vantor
