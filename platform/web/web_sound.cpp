// The browser's sound output. The song plays in an AudioWorklet (web/
// sound.worklet.js) that renders it with libopenmpt and reports where each new
// row begins; the page maps the sound heard now, after the context's output
// latency, onto those reports. On the virtual clock the song is instead
// rendered here in step with the clock, as the capture tool does, so that the
// positions are the same on every run.
#include "core/settings.h"
#include "core/virtual_clock.h"
#include "music/player.h"
#include "music/sound.h"
#include "platform/web/web.h"

namespace vantor {

namespace {

bool initialised = false;
bool freed = false;
bool playing = false;
uint32_t loaded = 0;
int rate = 44100;
int channels = 2;

// The virtual clock's song.
uint64_t play_start = 0;
uint64_t frames_rendered = 0;
int16_t scratch[4096 * 2];

void catch_up() {
    const uint64_t target = samples_before(web_virtual_units() - play_start, WEB_VIRTUAL_FPS, rate);
    while (frames_rendered < target) {
        uint64_t n = target - frames_rendered;
        if (n > 4096) n = 4096;
        player_render(rate, channels, scratch, static_cast<uint32_t>(n));
        frames_rendered += n;
    }
}

} // namespace

uint32_t sound_version() {
    return SOUND_VERSION;
}

bool sound_init(int frequency, int flags) {
    if (initialised || freed) return false;
    if (frequency < 1000 || frequency > 192000) return false;
    rate = frequency;
    channels = sound_channels(flags);
    if (!web_virtual_clock() && !web_sound_open(rate, channels)) return false;
    initialised = true;
    return true;
}

uint32_t sound_load_song(const uint8_t* image, uint32_t size) {
    if (!initialised || freed) return 0;
    const bool ok = web_virtual_clock() ? player_load(image, size) : web_sound_load(image, size);
    loaded = ok ? 1 : 0;
    return loaded;
}

void sound_start() {
    if (initialised && !freed && !web_virtual_clock()) web_sound_start();
}

void sound_play(uint32_t handle) {
    if (freed || handle == 0 || handle != loaded) return;
    playing = true;
    if (web_virtual_clock()) {
        play_start = web_virtual_units();
        frames_rendered = 0;
    } else {
        web_sound_play();
    }
}

uint32_t sound_position(uint32_t handle) {
    if (freed) return SOUND_NO_POSITION;
    if (!playing || handle == 0 || handle != loaded) return 0;
    if (!web_virtual_clock()) return web_sound_position();
    catch_up();
    return player_position();
}

void sound_free() {
    freed = true;
    playing = false;
    loaded = 0;
    if (web_virtual_clock())
        player_unload();
    else if (initialised)
        web_sound_free();
}

} // namespace vantor
