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
//
// The song is mixed ahead on a thread of its own into a ring that the output
// only copies from: the output's thread then never waits for the player, and
// a busy machine that keeps the mixer waiting has the ring's length to catch
// up in. Should the ring run out all the same, the output mixes what it lacks
// itself, so the sound stays the song's, sample for sample.
#include <SDL.h>
#include <atomic>
#include <cstring>

#include "core/settings.h"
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
uint32_t server_buffer_frames = 11025;
uint32_t server_most_frames = 44100;
uint64_t stream_song_base = 0;

// The device went away: the position follows the clock from the frame heard
// then, until a device opens again.
bool device_lost = false;
uint64_t lost_heard = 0;
uint64_t lost_counter = 0;
uint64_t last_reopen_counter = 0;

// A chunk is 256 frames (5.8 ms at 44100 Hz): the position's granularity.
constexpr uint32_t CHUNK_FRAMES = 256;
// The ring the mixer fills ahead: a whole number of chunks, about 0.35 s at
// 48000 Hz.
constexpr uint32_t RING_FRAMES = 64 * CHUNK_FRAMES;
// The positions of the chunks last mixed, chunk k's in slot k % MARK_COUNT:
// enough to cover the ring and the most a server holds several times over.
constexpr uint32_t MARK_COUNT = 1024;

int16_t ring[RING_FRAMES * 2];
std::atomic<uint32_t> marks[MARK_COUNT];
SDL_Thread* mixer = nullptr;
std::atomic<bool> mixer_stop{false};
// Held while a chunk is mixed: the player is used by one thread at a time.
SDL_mutex* mixing = nullptr;
std::atomic<uint64_t> frames_mixed{0};
// Frames the output has taken from the ring; written by the output only.
std::atomic<uint64_t> frames_rendered{0};

// Nothing the output's thread needs is behind a lock the main thread takes:
// a busy machine can keep the main thread waiting while it holds one, and the
// output would wait with it and run dry.
std::atomic<bool> playing{false};
std::atomic<uint64_t> stream_silence{0};
// What the last callback of SDL's device said, written by its thread alone
// and read whole (the count is odd while it writes).
std::atomic<uint32_t> callback_count{0};
std::atomic<uint64_t> callback_frames{0};  // frames taken before its block
std::atomic<uint64_t> callback_block{0};   // frames in its block
std::atomic<uint64_t> callback_counter{0}; // performance counter when it ran
uint64_t last_heard = 0; // the position never runs backwards (main thread)

// Mixes one chunk more into the ring, noting its position, if the ring has
// room for it (with mixing held).
bool mix_chunk() {
    const uint64_t mixed = frames_mixed.load(std::memory_order_relaxed);
    if (mixed - frames_rendered.load(std::memory_order_acquire) + CHUNK_FRAMES > RING_FRAMES)
        return false;
    player_render(rate, channels, ring + (mixed % RING_FRAMES) * static_cast<uint32_t>(channels),
                  CHUNK_FRAMES);
    marks[(mixed / CHUNK_FRAMES) % MARK_COUNT].store(player_position(), std::memory_order_relaxed);
    frames_mixed.store(mixed + CHUNK_FRAMES, std::memory_order_release);
    return true;
}

int mixer_main(void*) {
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    while (!mixer_stop.load()) {
        SDL_LockMutex(mixing);
        const bool more = mix_chunk();
        SDL_UnlockMutex(mixing);
        if (!more) SDL_Delay(5);
    }
    return 0;
}

// The next frames of the song, from the ring, into out. By the output only,
// or with no device calling back.
void render_frames(int16_t* out, uint32_t frames) {
    const uint32_t ch = static_cast<uint32_t>(channels);
    for (uint32_t done = 0; done < frames;) {
        const uint64_t taken = frames_rendered.load(std::memory_order_relaxed);
        const uint64_t ready = frames_mixed.load(std::memory_order_acquire) - taken;
        if (ready == 0) {
            // The mixer fell behind: the output mixes for itself.
            SDL_LockMutex(mixing);
            mix_chunk();
            SDL_UnlockMutex(mixing);
            continue;
        }
        const uint32_t from = static_cast<uint32_t>(taken % RING_FRAMES);
        uint32_t n = frames - done;
        if (n > ready) n = static_cast<uint32_t>(ready);
        if (n > RING_FRAMES - from) n = RING_FRAMES - from;
        std::memcpy(out + done * ch, ring + from * ch, n * 2u * ch);
        done += n;
        frames_rendered.store(taken + n, std::memory_order_release);
    }
}

void audio_callback(void*, Uint8* stream, int length) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const uint32_t frames = static_cast<uint32_t>(length) / (2u * static_cast<uint32_t>(channels));
    const uint32_t count = callback_count.load(std::memory_order_relaxed);
    callback_count.store(count + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    callback_counter.store(SDL_GetPerformanceCounter(), std::memory_order_relaxed);
    callback_frames.store(frames_rendered.load(std::memory_order_relaxed),
                          std::memory_order_relaxed);
    callback_block.store(frames, std::memory_order_relaxed);
    callback_count.store(count + 2, std::memory_order_release);
    if (!playing.load(std::memory_order_acquire)) {
        SDL_memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    render_frames(out, frames);
}

void server_fill(int16_t* out, uint32_t frames) {
    if (!playing.load(std::memory_order_acquire)) {
        std::memset(out, 0, frames * 2u * static_cast<uint32_t>(channels));
        stream_silence.fetch_add(frames);
        return;
    }
    render_frames(out, frames);
}

bool output_open() {
    return through_server || device != 0;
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
        const uint64_t silence = stream_silence.load();
        const uint64_t heard = stream_song_base + (played > silence ? played - silence : 0);
        if (heard > last_heard) last_heard = heard;
        return last_heard;
    }
    uint32_t count = 0;
    uint64_t counter = 0, taken = 0, block = 0;
    do {
        count = callback_count.load(std::memory_order_acquire);
        counter = callback_counter.load(std::memory_order_relaxed);
        taken = callback_frames.load(std::memory_order_relaxed);
        block = callback_block.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
    } while ((count & 1) != 0 || count != callback_count.load(std::memory_order_relaxed));
    if (count == 0) return last_heard;
    const uint64_t elapsed = SDL_GetPerformanceCounter() - counter;
    uint64_t since = elapsed * static_cast<uint64_t>(rate) / SDL_GetPerformanceFrequency();
    // A device that is late with its next callback has not got further than
    // the block it was given.
    if (since > block) since = block;
    const uint64_t at = taken + since + lead;
    const uint64_t heard = at > device_buffer_frames ? at - device_buffer_frames : 0;
    if (heard > last_heard) last_heard = heard;
    return last_heard;
}

// The position of the chunk holding the frame heard now.
uint32_t position_heard() {
    const uint64_t taken = frames_rendered.load(std::memory_order_acquire);
    if (taken == 0) return 0;
    uint64_t heard = frame_heard_now();
    // Nothing taken beyond the heard frame yet (the device stalled): the
    // latest frame taken is the nearest one.
    if (heard >= taken) heard = taken - 1;
    return marks[(heard / CHUNK_FRAMES) % MARK_COUNT].load(std::memory_order_relaxed);
}

// A stream on the server whose first frame is the next one to be rendered.
bool open_stream() {
    stream_song_base = frames_rendered.load();
    stream_silence = 0;
    return pulse_open(rate, channels, server_buffer_frames, server_most_frames, server_fill);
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
// with the clock meanwhile, and moves to a device that opens again.
void follow_device() {
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    if (!device_lost) {
        if (through_server ? !pulse_failed()
                           : SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED)
            return;
        lost_heard = frame_heard_now();
        lost_counter = now;
        last_reopen_counter = now;
        device_lost = true;
    }
    // The song rendered into nothing up to a chunk past the frame heard now,
    // so that the position of the frame heard is known.
    static int16_t scratch[CHUNK_FRAMES * 2];
    const uint64_t heard = frame_heard_now();
    while (frames_rendered.load() <= heard) render_frames(scratch, CHUNK_FRAMES);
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
    callback_count = 0;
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
    channels = sound_channels(flags);
    // A server holds a quarter of a second ahead: it says how much it holds,
    // so the pictures follow the sound all the same, and with less a busy
    // machine lets it run dry now and then. Should it run dry all the same,
    // it holds more, up to a second. (With half a second the server's word on
    // what it has played was off by up to 0.2 s at times.)
    server_buffer_frames = static_cast<uint32_t>(frequency / 4);
    server_most_frames = static_cast<uint32_t>(frequency);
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
    if (!mixing) mixing = SDL_CreateMutex();
    if (!mixing || mixer) return 0;
    // Nothing plays the song before sound_play, which starts the mixer.
    const bool ok = player_load(image, size);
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
    if (!mixer) {
        mixer_stop = false;
        mixer = SDL_CreateThread(mixer_main, "vantor-mixer", nullptr);
        // The caller's thread draws the pictures that follow the sound: it is
        // raised as well where the system grants it, or a busy machine shows
        // them late.
        SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    }
    playing.store(true, std::memory_order_release);
}

uint32_t sound_position(uint32_t handle) {
    if (freed) return SOUND_NO_POSITION;
    if (!output_open() || handle == 0 || handle != loaded_handle) return 0;
    if (!playing) return 0;
    follow_device();
    return position_heard();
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
    if (mixer) {
        mixer_stop = true;
        SDL_WaitThread(mixer, nullptr);
        mixer = nullptr;
    }
    player_unload();
    playing = false;
    loaded_handle = 0;
    if (audio_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem = false;
}

} // namespace vantor
