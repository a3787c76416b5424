// The live sound output: the song rendered by the player inside SDL's audio
// callback, or on a stream of a PulseAudio server's (live_pulse.cpp) when one
// runs and no SDL driver is asked for. The callback renders in short chunks and
// notes the song position at the end of each; the position the program reads
// is the one of the chunk the device is playing at that moment, not the one of
// what has just been rendered ahead: the server says what it has played; for
// SDL's devices it is estimated from when the callback last ran. Everything
// the callback shares with the main thread is read and written under the
// device lock (the server's main loop lock).
//
// A device can go away while the show plays (the sound server stops, the
// headphones are gone): SDL then stops calling back and reports the device
// stopped. The show must not stand still, so from then on the position runs
// on the clock, with the song rendered into nothing to keep up with it, and
// the default device is opened again every second; once one opens, the song
// goes on there from where the clock has got to.
#include <SDL.h>
#include <cstring>

#include "music/player.h"
#include "music/sound.h"
#include "platform/live/live.h"
#include "platform/live/live_pulse.h"

namespace vantor {

namespace {

SDL_AudioDeviceID device = 0;
bool audio_subsystem = false;
bool freed = false;
uint32_t loaded_handle = 0;
int rate = 44100;
int channels = 2;
uint32_t device_buffer_frames = 0; // one buffer of the device, in frames
SDL_AudioSpec wanted{};
// The sound goes to a PulseAudio server on a stream of its own. The stream's
// first frame is the song's frame stream_song_base, after stream_silence
// frames of silence written before the song played.
bool through_server = false;
uint32_t server_buffer_frames = 4096;
uint64_t stream_song_base = 0;
uint64_t stream_silence = 0;

// The device went away: the position follows the clock from the frame heard
// then, until a device opens again.
bool device_lost = false;
uint64_t lost_heard = 0;
uint64_t lost_counter = 0;
uint64_t last_reopen_counter = 0;

// A chunk is 256 frames (5.8 ms at 44100 Hz): the position's granularity.
constexpr uint32_t CHUNK_FRAMES = 256;
// Enough chunks to cover the device's buffers several times over.
constexpr int MARK_COUNT = 512;

struct Mark {
    uint64_t end_frame; // frames rendered when the chunk was done
    uint32_t position;  // the player's position at that frame
};

// Shared with the callback, under the device lock.
bool playing = false;
Mark marks[MARK_COUNT];
int mark_next = 0;
uint64_t frames_rendered = 0;
uint64_t callback_frames = 0;  // frames rendered before the last callback's block
uint64_t callback_block = 0;   // frames in the last callback's block
uint64_t last_heard = 0;       // the position never runs backwards
uint64_t callback_counter = 0; // performance counter when the last callback ran
bool callback_seen = false;

// Renders the next frames of the song into out (whole chunks, each noting its
// position). Under the lock, or with no device calling back.
void render_frames(int16_t* out, uint32_t frames) {
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = frames - done < CHUNK_FRAMES ? frames - done : CHUNK_FRAMES;
        player_render(rate, channels, out + done * channels, n);
        done += n;
        frames_rendered += n;
        marks[mark_next] = {frames_rendered, player_position()};
        mark_next = (mark_next + 1) % MARK_COUNT;
    }
}

void audio_callback(void*, Uint8* stream, int length) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const uint32_t frames = static_cast<uint32_t>(length) / (2u * static_cast<uint32_t>(channels));
    callback_counter = SDL_GetPerformanceCounter();
    callback_frames = frames_rendered;
    callback_block = frames;
    callback_seen = true;
    if (!playing || !player_loaded()) {
        SDL_memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    render_frames(out, frames);
}

void server_fill(int16_t* out, uint32_t frames) {
    if (!playing || !player_loaded()) {
        std::memset(out, 0, frames * 2u * static_cast<uint32_t>(channels));
        stream_silence += frames;
        return;
    }
    render_frames(out, frames);
}

bool output_open() {
    return through_server || device != 0;
}

void lock_output() {
    if (through_server)
        pulse_lock();
    else
        SDL_LockAudioDevice(device);
}

void unlock_output() {
    if (through_server)
        pulse_unlock();
    else
        SDL_UnlockAudioDevice(device);
}

// The frame the device is playing now: the last callback's block starts once
// the buffer ahead of it has played, and frames follow at the output rate.
uint64_t frame_heard_now() {
    if (device_lost) {
        const uint64_t elapsed = SDL_GetPerformanceCounter() - lost_counter;
        const uint64_t heard =
            lost_heard + elapsed * static_cast<uint64_t>(rate) / SDL_GetPerformanceFrequency();
        if (heard > last_heard) last_heard = heard;
        return last_heard;
    }
    // The frame a position read now belongs to reaches the screen a refresh
    // later: report the sound heard then.
    const uint64_t lead = static_cast<uint64_t>(live_present_lead_ms() * rate / 1000.0);
    if (through_server) {
        uint64_t played = 0;
        if (!pulse_frames_played(rate, &played)) return last_heard;
        played += lead;
        const uint64_t heard =
            stream_song_base + (played > stream_silence ? played - stream_silence : 0);
        if (heard > last_heard) last_heard = heard;
        return last_heard;
    }
    if (!callback_seen) return last_heard;
    const uint64_t elapsed = SDL_GetPerformanceCounter() - callback_counter;
    uint64_t since = elapsed * static_cast<uint64_t>(rate) / SDL_GetPerformanceFrequency();
    // A device that is late with its next callback has not got further than
    // the block it was given.
    if (since > callback_block) since = callback_block;
    const uint64_t at = callback_frames + since + lead;
    const uint64_t heard = at > device_buffer_frames ? at - device_buffer_frames : 0;
    if (heard > last_heard) last_heard = heard;
    return last_heard;
}

// The position of the chunk holding the frame heard now (under the lock).
uint32_t position_heard() {
    const uint64_t heard = frame_heard_now();
    uint32_t position = 0;
    uint64_t best = UINT64_MAX;
    for (const Mark& m : marks) {
        if (m.end_frame > heard && m.end_frame < best) {
            best = m.end_frame;
            position = m.position;
        }
    }
    // Nothing rendered beyond the heard frame yet (the device stalled): the
    // latest rendered position is the nearest one.
    if (best == UINT64_MAX && frames_rendered > 0)
        position = marks[(mark_next + MARK_COUNT - 1) % MARK_COUNT].position;
    return position;
}

// A stream on the server whose first frame is the next one to be rendered.
bool open_stream() {
    stream_song_base = frames_rendered;
    stream_silence = 0;
    return pulse_open(rate, channels, server_buffer_frames, server_fill);
}

SDL_AudioDeviceID open_device() {
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, so the
    // callback always renders at the rate and channel count asked for.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &have, 0);
    if (id == 0) return 0;
    // A sound card plays a buffer after the one being filled; the file and
    // null drivers take each block as it is filled, with nothing queued ahead.
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool queued =
        !driver || (std::strcmp(driver, "disk") != 0 && std::strcmp(driver, "dummy") != 0);
    device_buffer_frames = queued ? have.samples : 0;
    return id;
}

// While the show plays: notices a device that went away, keeps the song up
// with the clock meanwhile, and moves to a device that opens again. Called
// with the device unlocked.
void follow_device() {
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    if (!device_lost) {
        if (through_server) {
            pulse_lock();
            const bool failed = pulse_failed();
            if (failed) lost_heard = frame_heard_now();
            pulse_unlock();
            if (!failed) return;
        } else {
            if (SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED) return;
            SDL_LockAudioDevice(device);
            lost_heard = frame_heard_now();
            SDL_UnlockAudioDevice(device);
        }
        lost_counter = now;
        last_reopen_counter = now;
        device_lost = true;
    }
    // The song rendered into nothing up to a chunk past the frame heard now,
    // so that the position of the frame heard is known.
    static int16_t scratch[CHUNK_FRAMES * 2];
    const uint64_t heard = frame_heard_now();
    while (player_loaded() && frames_rendered <= heard) render_frames(scratch, CHUNK_FRAMES);
    if (now - last_reopen_counter < frequency) return;
    last_reopen_counter = now;
    if (through_server) {
        if (!open_stream()) return;
        device_lost = false;
        pulse_start();
        return;
    }
    const SDL_AudioDeviceID fresh = open_device();
    if (fresh == 0) return;
    // The old device's callback has stopped for good; closing it joins its
    // thread.
    SDL_CloseAudioDevice(device);
    device = fresh;
    callback_seen = false;
    device_lost = false;
    SDL_PauseAudioDevice(device, 0);
}

} // namespace

uint32_t sound_version() {
    return player_library_matches() ? SOUND_VERSION : 0;
}

bool sound_init(int frequency, int flags) {
    if (output_open() || freed) return false;
    rate = frequency;
    channels = flags == 2 ? 1 : 2;
    // A server holds about 90 ms ahead: it says how much it holds, so the
    // pictures follow the sound all the same, and with less a busy machine
    // lets it run dry now and then.
    server_buffer_frames = frequency >= 44100 ? 4096 : frequency >= 22050 ? 2048 : 1024;
    const char* asked = SDL_getenv("SDL_AUDIODRIVER");
    if ((!asked || !*asked || std::strcmp(asked, "pulseaudio") == 0) && open_stream()) {
        through_server = true;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    audio_subsystem = true;
    wanted = SDL_AudioSpec{};
    wanted.freq = frequency;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = 1024;
    wanted.callback = audio_callback;
    device = open_device();
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_subsystem = false;
        return false;
    }
    return true;
}

uint32_t sound_load_song(const uint8_t* image, uint32_t size) {
    if (!output_open() || freed) return 0;
    lock_output();
    const bool ok = player_load(image, size);
    unlock_output();
    loaded_handle = ok ? 1 : 0;
    return loaded_handle;
}

void sound_start() {
    if (!output_open() || freed) return;
    if (through_server)
        pulse_start();
    else
        SDL_PauseAudioDevice(device, 0);
}

void sound_play(uint32_t handle) {
    if (!output_open() || freed || handle == 0 || handle != loaded_handle) return;
    lock_output();
    playing = true;
    unlock_output();
}

uint32_t sound_position(uint32_t handle) {
    if (freed) return SOUND_NO_POSITION;
    if (!output_open() || handle == 0 || handle != loaded_handle) return 0;
    if (playing) follow_device();
    lock_output();
    const uint32_t position = playing ? position_heard() : 0;
    unlock_output();
    return position;
}

void sound_free() {
    freed = true;
    // Stopping the server's loop ends its calls to the fill function.
    if (through_server) pulse_close();
    through_server = false;
    if (device != 0) {
        // Closing waits for a running callback, so the player is free after.
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    player_unload();
    playing = false;
    loaded_handle = 0;
    if (audio_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem = false;
}

} // namespace vantor
