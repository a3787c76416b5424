// The live sound device (music/sound_device.h): the song as the player
// renders it, played on a stream of the desktop's sound server of the
// program's own when one runs and no SDL driver is asked for, through SDL's
// drivers otherwise (the two back-ends of live_sound_output.h). The position
// the program reads is the row of the song's frame being heard at that moment
// (music/song_clock.h, the player's own rule), not the one of what has just
// been taken ahead: the server says what it has played; for SDL's devices it
// is estimated from when the callback last ran.
//
// A device can go away while the show plays (the sound server stops, the
// headphones are gone): it then stops taking the song. The show must not stand
// still, so from then on the position runs on the clock, with the song
// rendered into nothing to keep up with it, and the output is opened again
// every second; once it opens, the song goes on there from where the clock
// has got to.
//
// The song is mixed ahead on a thread of its own into a ring that the output
// only copies from: the output's thread then never waits for the player, and
// a busy machine that keeps the mixer waiting has the ring's length to catch
// up in. Should the ring run out all the same, the output mixes what it lacks
// itself, so the sound stays the song's, sample for sample.
#include <SDL.h>
#include <atomic>
#include <cstring>

#include "music/player.h"
#include "music/song_clock.h"
#include "music/song_data.h"
#include "music/sound_device.h"
#include "platform/live/live.h"
#include "platform/live/live_sound_output.h"

namespace vantor {

namespace {

// The back-end in use: the sound server's stream, SDL's device, or none yet.
enum class Output { none, server, sdl };
Output output = Output::none;

void start_output() {
    output == Output::server ? pulse_start() : sdl_start();
}

bool output_failed() {
    return output == Output::server ? pulse_failed() : sdl_failed();
}

bool output_frames_heard(int64_t* frames) {
    const int rate = sound_state.rate;
    return output == Output::server ? pulse_frames_heard(rate, frames)
                                    : sdl_frames_heard(rate, frames);
}

// The first frame of the song the output was given is the song's frame
// stream_song_base.
uint64_t stream_song_base = 0;

// The output went away: the position follows the clock from the frame heard
// then, until the output opens again.
bool device_lost = false;
uint64_t lost_heard = 0;
uint64_t lost_counter = 0;
uint64_t last_reopen_counter = 0;

// The mixer renders the song 256 frames at a time (5.8 ms at 44100 Hz).
constexpr uint32_t CHUNK_FRAMES = 256;
// The ring the mixer fills ahead: a whole number of chunks, about 0.35 s at
// 48000 Hz.
constexpr uint32_t RING_FRAMES = 64 * CHUNK_FRAMES;

int16_t ring[RING_FRAMES * 2];
SDL_Thread* mixer = nullptr;
std::atomic<bool> mixer_stop{false};
// Held while a chunk is mixed: the player is used by one thread at a time.
SDL_mutex* mixing = nullptr;
std::atomic<uint64_t> frames_mixed{0};
// Frames the output has taken from the ring; written by the output only.
std::atomic<uint64_t> frames_rendered{0};

// Nothing the output's thread needs is behind a lock the main thread takes:
// a busy machine can keep the main thread waiting while it holds one, and the
// output would wait with it and run dry. So the output's thread has its own
// copy of sound_state.playing.
std::atomic<bool> playing{false};
// A paused song: the output takes silence and the song waits in the ring.
std::atomic<bool> held{false};
uint64_t last_heard = 0; // the position never runs backwards (main thread)
// The frame the output took where the last seek landed, and the row it went
// to: from there on the output's frames are the song's from that row's first,
// and the frames before it are the song before the seek.
uint64_t seek_frame = 0;
uint32_t seek_row = 0;
// The song's tempo factor (slow motion) as the player was last given it, and
// as it was at the last seek: since then an output frame is that much of a
// frame of the song. The show seeks at every change of speed.
double tempo = 1.0;
double seek_tempo = 1.0;

// Mixes one chunk more into the ring if the ring has room for it (with
// mixing held).
bool mix_chunk() {
    const uint64_t mixed = frames_mixed.load(std::memory_order_relaxed);
    if (mixed - frames_rendered.load(std::memory_order_acquire) + CHUNK_FRAMES > RING_FRAMES)
        return false;
    const int channels = sound_state.channels;
    player_render(sound_state.rate, channels,
                  ring + (mixed % RING_FRAMES) * static_cast<uint32_t>(channels), CHUNK_FRAMES);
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

// The next frames of the song, from the ring, into out. By the output's
// thread only, or by the main thread while no output takes the song.
void render_frames(int16_t* out, uint32_t frames) {
    const uint32_t ch = static_cast<uint32_t>(sound_state.channels);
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

// The song goes to the output (false while a stream opened on the side waits
// to be handed the song: it plays silence until then, and the main thread
// alone takes from the ring).
std::atomic<bool> handed_over{true};

// What the output takes: silence until the song plays, the song after.
bool fill(int16_t* out, uint32_t frames) {
    if (!playing.load(std::memory_order_acquire) || held.load(std::memory_order_acquire) ||
        !handed_over.load(std::memory_order_acquire)) {
        std::memset(out, 0, frames * 2u * static_cast<uint32_t>(sound_state.channels));
        return false;
    }
    render_frames(out, frames);
    return true;
}

// The frame the output is playing now.
uint64_t frame_heard_now() {
    const int rate = sound_state.rate;
    if (device_lost) {
        // Paused, the clock that stands in for the device stands still too.
        if (held.load(std::memory_order_relaxed)) return last_heard;
        const uint64_t elapsed = SDL_GetPerformanceCounter() - lost_counter;
        const uint64_t heard =
            lost_heard + elapsed * static_cast<uint64_t>(rate) / SDL_GetPerformanceFrequency();
        if (heard > last_heard) last_heard = heard;
        return last_heard;
    }
    int64_t played = 0;
    if (!output_frames_heard(&played)) return last_heard;
    // The frame a position read now belongs to reaches the screen a refresh
    // later: report the sound heard then.
    played += static_cast<int64_t>(live_present_lead_ms() * rate / 1000.0);
    const uint64_t heard = stream_song_base + (played > 0 ? static_cast<uint64_t>(played) : 0);
    if (heard > last_heard) last_heard = heard;
    return last_heard;
}

// The row of the song's frame heard now: the one the player reports once it
// has rendered that frame.
uint32_t position_heard() {
    const uint64_t taken = frames_rendered.load(std::memory_order_acquire);
    if (taken == 0) return 0;
    uint64_t heard = frame_heard_now();
    // Nothing taken beyond the heard frame yet (the device stalled): the
    // latest frame taken is the nearest one.
    if (heard >= taken) heard = taken - 1;
    const int rate = sound_state.rate;
    if (taken <= seek_frame || heard < seek_frame) return song_position_word(seek_row);
    const uint64_t since = static_cast<uint64_t>(static_cast<double>(heard - seek_frame) * seek_tempo);
    return song_position_word(song_row_of(song_row_start(seek_row, rate) + since, rate));
}

// Opens the output, paused, with its first frame the next one to be rendered.
bool open_output(Output way) {
    stream_song_base = frames_rendered.load();
    const int rate = sound_state.rate, channels = sound_state.channels;
    return way == Output::server ? pulse_open(rate, channels, fill)
                                 : sdl_open(rate, channels, fill);
}

// Opening the server's stream again waits for the server, which a busy
// machine (the very one that let the last stream run dry) can keep waiting
// for seconds: it is done on a thread of its own, and the show goes on by the
// clock meanwhile, as without a device. The thread stays for the next time,
// as does the server's loop: a new thread for each would cost memory at each.
enum Reopen : int { reopen_idle, reopen_asked, reopen_opened, reopen_refused };
std::atomic<int> reopen{reopen_idle};
SDL_Thread* reopener = nullptr;
SDL_sem* reopen_wanted = nullptr;
std::atomic<bool> reopener_stop{false};

int reopener_main(void*) {
    for (;;) {
        SDL_SemWait(reopen_wanted);
        if (reopener_stop.load()) return 0;
        // In place of the stream that ran dry or failed, on the same loop.
        const bool ok = pulse_open(sound_state.rate, sound_state.channels, fill);
        if (ok) pulse_start();
        reopen.store(ok ? reopen_opened : reopen_refused, std::memory_order_release);
    }
}

// Asks for a new stream of the server; false when no thread can be had.
bool ask_reopen() {
    if (!reopener) {
        if (!reopen_wanted) reopen_wanted = SDL_CreateSemaphore(0);
        if (!reopen_wanted) return false;
        reopener_stop = false;
        reopener = SDL_CreateThread(reopener_main, "vantor-reopen", nullptr);
        if (!reopener) return false;
    }
    handed_over.store(false, std::memory_order_release);
    reopen.store(reopen_asked, std::memory_order_release);
    SDL_SemPost(reopen_wanted);
    return true;
}

// Before the output is closed or opened on the main thread: waits for an
// opening under way, and takes the song back from what it opened.
void settle_reopen() {
    while (reopen.load(std::memory_order_acquire) == reopen_asked) SDL_Delay(1);
    reopen.store(reopen_idle);
    handed_over.store(true, std::memory_order_release);
}

void stop_reopener() {
    settle_reopen();
    if (reopener) {
        reopener_stop = true;
        SDL_SemPost(reopen_wanted);
        SDL_WaitThread(reopener, nullptr);
        reopener = nullptr;
    }
}

// While the show plays: notices an output that went away, keeps the song up
// with the clock meanwhile, and opens it again once it can.
void follow_device() {
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    if (!device_lost && output == Output::server && pulse_ran_dry()) {
        // What the server says it has played can be off after its stream ran
        // dry unannounced, and stay off: a new stream, from the next frame the
        // old one had not taken (it takes none once dry), counts afresh.
        lost_heard = last_heard;
        lost_counter = now;
        last_reopen_counter = now;
        device_lost = true;
        ask_reopen();
    }
    if (!device_lost) {
        if (!output_failed()) return;
        lost_heard = frame_heard_now();
        lost_counter = now;
        last_reopen_counter = now;
        device_lost = true;
    }
    // The song rendered into nothing up to a chunk past the frame heard now:
    // the position reads no frame beyond those taken, and the output, once it
    // opens again, goes on from there.
    static int16_t scratch[CHUNK_FRAMES * 2];
    const uint64_t heard = frame_heard_now();
    while (frames_rendered.load() <= heard) render_frames(scratch, CHUNK_FRAMES);
    if (output == Output::server) {
        const int state = reopen.load(std::memory_order_acquire);
        if (state == reopen_asked) return;
        if (state == reopen_opened) {
            // The new stream has played silence so far; the song goes on
            // there from the next frame not taken.
            reopen.store(reopen_idle);
            stream_song_base = frames_rendered.load();
            handed_over.store(true, std::memory_order_release);
            device_lost = false;
            return;
        }
    }
    if (now - last_reopen_counter < frequency) return;
    last_reopen_counter = now;
    if (output == Output::server) {
        ask_reopen();
        return;
    }
    if (!open_output(output)) return;
    device_lost = false;
    start_output();
}

} // namespace

bool sound_device_library_matches() {
    return player_library_matches();
}

bool sound_device_open() {
    // The one place the back-end is chosen: the server's stream says what it
    // has played, so it comes first, unless another SDL driver is asked for.
    const char* asked = SDL_getenv("SDL_AUDIODRIVER");
    if ((!asked || !*asked || std::strcmp(asked, "pulseaudio") == 0) && open_output(Output::server))
        output = Output::server;
    else if (open_output(Output::sdl))
        output = Output::sdl;
    return output != Output::none;
}

// The mixer's thread renders from the player without a lock the loading
// would take.
bool sound_device_can_load() {
    return mixer == nullptr;
}

bool sound_device_load(const uint8_t* image, uint32_t size) {
    if (!mixing) mixing = SDL_CreateMutex();
    // Nothing plays the song before sound_play, which starts the mixer.
    return mixing && player_load(image, size);
}

void sound_device_start() {
    start_output();
}

void sound_device_play() {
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

uint32_t sound_device_position() {
    follow_device();
    return position_heard();
}

void sound_device_free() {
    // Closing the output ends its calls to fill, so the player is free after.
    stop_reopener();
    if (output == Output::server) pulse_close();
    if (output == Output::sdl) sdl_close();
    output = Output::none;
    if (mixer) {
        mixer_stop = true;
        SDL_WaitThread(mixer, nullptr);
        mixer = nullptr;
    }
    player_unload();
    playing = false;
}

// The output takes silence while paused; the position heard stays (its count
// leaves silence out) and the song goes on from the ring where it stopped.
void sound_device_pause(bool paused) {
    if (device_lost && paused) lost_heard = frame_heard_now();
    held.store(paused, std::memory_order_release);
    // Without a device the position runs on the clock again from where it stood.
    if (device_lost && !paused) {
        lost_heard = last_heard;
        lost_counter = SDL_GetPerformanceCounter();
    }
}

// The show seeks right after, which drops what was mixed at the old tempo.
void sound_device_tempo(double factor) {
    SDL_LockMutex(mixing);
    player_set_tempo(factor);
    tempo = factor;
    SDL_UnlockMutex(mixing);
}

// With the output closed nothing takes from the ring, so the frames mixed
// ahead can be dropped and the player moved; the output opens again on the
// song from the row on, as after a device came back.
void sound_device_seek(uint32_t row_index) {
    settle_reopen();
    if (output == Output::server) pulse_close();
    if (output == Output::sdl) sdl_close();
    SDL_LockMutex(mixing);
    player_seek(static_cast<int>(row_index / SONG_ROWS), static_cast<int>(row_index % SONG_ROWS));
    // The ring is written a whole chunk at a time from chunk boundaries.
    const uint64_t at = (frames_rendered.load() + CHUNK_FRAMES - 1) / CHUNK_FRAMES * CHUNK_FRAMES;
    frames_rendered.store(at);
    frames_mixed.store(at);
    seek_frame = at;
    seek_row = row_index;
    seek_tempo = tempo;
    SDL_UnlockMutex(mixing);
    last_heard = at;
    lost_heard = at;
    lost_counter = SDL_GetPerformanceCounter();
    if (output != Output::none && open_output(output)) {
        device_lost = false;
        start_output();
    } else {
        device_lost = true;
        last_reopen_counter = lost_counter;
    }
}

// On a real clock the song goes on into its first order by itself, with no
// gap, and is there already when the show ends: the new pass plays on with
// it. Closing the output to make the player anew would cost the pictures a
// stall at every pass, and the sound a gap.
void sound_device_restart() {}

} // namespace vantor
