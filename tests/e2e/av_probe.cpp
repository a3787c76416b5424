// Link-time probe of the live program for the end-to-end sound checks: the same
// objects as vantor, with the sound's start, the song position read, the
// present and the opening of SDL's audio device wrapped (ld --wrap), so that
// every shown frame is logged with the moment it was shown and the position
// the program had read for it, and every block SDL's audio device takes with
// the moment it took it. With
// SDL's disk driver a block is written out as soon as it is filled, and the
// driver then waits for the block's duration before it takes the next: the
// device plays a block from the moment it is filled until the next one is.
//
// Through a sound server, what the device plays is known only from what comes
// out: with VANTOR_AV_RECORD naming a source (the monitor of the sink the
// program plays on), the probe records it into VANTOR_AV_RECORD_FILE (16-bit,
// the program's rate and channels) and notes when each recorded frame was
// played, from the moment it was read less the latency the server reports.
//
// Log (VANTOR_AV_LOG, written at exit), one event per line, times in
// nanoseconds of the monotonic clock:
//   frame SHOWN_NS POSITION READ_NS     a frame was shown (position as read)
//   block NS FRAMES                     a block for the device was filled;
//                                       FRAMES were filled before it
//   heard NS FRAME                      the recording's frame FRAME was
//                                       played at NS
//   underflow NS                        the server said the program's
//                                       stream ran dry
//   opened NS                           the program opened a stream on
//                                       the sound server
//
// For runs too long for the log (scripts/soak), VANTOR_AV_STREAM names a
// file that takes the events as they come instead, a line each as above
// ("frame ..." with the pass after it, "heard ...", "underflow ..."),
// written through as they happen, by the thread that has them.
//
// With VANTOR_AV_STALL_MS set, each SIGUSR1 keeps the thread that writes to
// the sound server's stream away for that many milliseconds at its next
// write, as a busy machine would: longer than the stream holds, it runs dry.
// The server's first word after that that it ran dry is logged but kept from
// the program, as a server starved along with it was seen to keep it.
// With VANTOR_AV_SLOW_OPEN_MS set too, every stream opened after the first
// waits that long for the server, as a server starved along with the program
// keeps an opening waiting: the pictures must not wait with it.
//
// With VANTOR_AV_PASSES naming a file, the probe writes into it the first
// frames of every pass of a loop, a line each as they are shown:
//   PASS FRAME HASH                      the pass from 1, the frame of the
//                                        pass from 1 (1 to 3), the picture's
//                                        hash (core/frame.h)
//
// With VANTOR_AV_STATUS naming a file, the probe also keeps in it, about
// every 50 ms while frames are shown, one line of where the show is:
//   STEP POSITION PAUSED FRAME           step 1..14 (0 outside the timeline),
//                                        the position read (hex), 1 when
//                                        paused, frames shown since the song
// written beside and renamed, so a reader never sees half a line.
#include <SDL.h>
#ifdef VANTOR_PROBE_RECORD
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <thread>
#endif

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/control.h"
#include "core/frame.h"
#include "core/settings.h"
#include "core/timeline.h"
#include "core/timing.h"

namespace {

int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Event {
    char kind; // 'f' frame, 'b' block, 'h' heard, 'u' underflow, 'o' opened
    int64_t at;
    int64_t value;
    int64_t read_at;
};

// Enough for several minutes of frames and blocks.
constexpr int MAX_EVENTS = 1 << 18;
Event events[MAX_EVENTS];
std::atomic<int> event_count{0};

// The streamed events (VANTOR_AV_STREAM): one file, written a line at a time
// under its stream lock by the main thread and the recording's.
std::FILE* stream_file = nullptr;

void record(char kind, int64_t at, int64_t value, int64_t read_at) {
    if (stream_file) {
        if (kind == 'f')
            std::fprintf(stream_file, "frame %lld %u %lld %u\n", static_cast<long long>(at),
                         static_cast<unsigned>(value), static_cast<long long>(read_at),
                         vantor::control.pass);
        else if (kind == 'h')
            std::fprintf(stream_file, "heard %lld %lld\n", static_cast<long long>(at),
                         static_cast<long long>(value));
        else if (kind == 'u')
            std::fprintf(stream_file, "underflow %lld\n", static_cast<long long>(at));
        else if (kind == 'o')
            std::fprintf(stream_file, "opened %lld\n", static_cast<long long>(at));
        return;
    }
    const int i = event_count.fetch_add(1);
    if (i < MAX_EVENTS) events[i] = {kind, at, value, read_at};
}

uint32_t last_position = 0;
int64_t last_read = 0;

SDL_AudioCallback program_callback = nullptr;
int bytes_per_frame = 4;
int64_t frames_taken = 0;

// Logged when the program has filled the block: the driver writes it out
// right after.
void probe_callback(void* user, Uint8* stream, int length) {
    program_callback(user, stream, length);
    record('b', now_ns(), frames_taken, 0);
    frames_taken += length / bytes_per_frame;
}

void write_log() {
    const char* path = std::getenv("VANTOR_AV_LOG");
    if (!path) return;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    const int n = event_count.load() < MAX_EVENTS ? event_count.load() : MAX_EVENTS;
    for (int i = 0; i < n; ++i) {
        const Event& e = events[i];
        if (e.kind == 'f')
            std::fprintf(f, "frame %lld %u %lld\n", static_cast<long long>(e.at),
                         static_cast<unsigned>(e.value), static_cast<long long>(e.read_at));
        else if (e.kind == 'u')
            std::fprintf(f, "underflow %lld\n", static_cast<long long>(e.at));
        else if (e.kind == 'o')
            std::fprintf(f, "opened %lld\n", static_cast<long long>(e.at));
        else if (e.kind == 'h')
            std::fprintf(f, "heard %lld %lld\n", static_cast<long long>(e.at),
                         static_cast<long long>(e.value));
        else
            std::fprintf(f, "block %lld %lld\n", static_cast<long long>(e.at),
                         static_cast<long long>(e.value));
    }
    std::fclose(f);
}

#ifdef VANTOR_PROBE_RECORD
// Reads the source in pieces of about 10 ms until the program ends. After each
// read the next frame to be read is the oldest one not yet taken, played the
// server's latency ago.
std::atomic<bool> recording{false};

void record_source(const char* source, const char* path, int rate, int channels) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate),
                        static_cast<uint8_t>(channels)};
    const uint32_t piece = static_cast<uint32_t>(rate / 100 * channels * 2);
    // Two seconds of room on the server's side: a busy machine may keep this
    // thread waiting, and what does not fit would be lost from the recording.
    pa_buffer_attr attr{static_cast<uint32_t>(rate * channels * 2 * 2), static_cast<uint32_t>(-1),
                        static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), piece};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "vantor-avprobe", PA_STREAM_RECORD, source, "monitor",
                                 &spec, nullptr, &attr, &error);
    std::FILE* f = std::fopen(path, "wb");
    if (!s || !f) {
        std::fprintf(stderr, "vantor-avprobe: cannot record %s\n", source);
        std::exit(3);
    }
    static uint8_t buffer[48000 * 2 * 2 / 100 + 64];
    int64_t frames = 0;
    while (recording.load()) {
        if (pa_simple_read(s, buffer, piece, &error) < 0) break;
        const int64_t at = now_ns();
        const pa_usec_t latency = pa_simple_get_latency(s, &error);
        std::fwrite(buffer, 1, piece, f);
        frames += piece / (2 * channels);
        record('h', at - static_cast<int64_t>(latency) * 1000, frames, 0);
    }
    std::fclose(f);
    pa_simple_free(s);
}

// A stall asked for by SIGUSR1 (VANTOR_AV_STALL_MS), taken by the next write;
// then the server's next underflow report is kept from the program.
std::atomic<bool> stall_asked{false};
std::atomic<bool> stall_taken{false};
int64_t stall_ns = 0;
int64_t slow_open_ns = 0;
std::atomic<int> streams_opened{0};

void sleep_ns(int64_t ns) {
    const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    nanosleep(&t, nullptr);
}

void ask_stall(int) {
    stall_asked = true;
}

// The program's handler for the server's underflow reports, which each get
// logged on the way.
pa_stream_notify_cb_t program_underflow = nullptr;

void probe_underflow(pa_stream* s, void* user) {
    record('u', now_ns(), 0, 0);
    if (stall_taken.exchange(false)) return;
    if (program_underflow) program_underflow(s, user);
}

void start_recording(int rate, int channels) {
    const char* source = std::getenv("VANTOR_AV_RECORD");
    const char* path = std::getenv("VANTOR_AV_RECORD_FILE");
    if (!source || !path || recording.exchange(true)) return;
    std::thread(record_source, source, path, rate, channels).detach();
}
#else
void start_recording(int, int) {}
#endif

struct Start {
    Start() {
        std::atexit(write_log);
        if (const char* path = std::getenv("VANTOR_AV_STREAM")) {
            stream_file = std::fopen(path, "w");
            // A line at a time, so that a reader sees whole lines, and the
            // lines of a program that is killed are there.
            if (stream_file) setvbuf(stream_file, nullptr, _IOLBF, 1 << 16);
        }
#ifdef VANTOR_PROBE_RECORD
        if (const char* ms = std::getenv("VANTOR_AV_STALL_MS")) {
            stall_ns = std::atoll(ms) * 1000000;
            std::signal(SIGUSR1, ask_stall);
        }
        if (const char* ms = std::getenv("VANTOR_AV_SLOW_OPEN_MS"))
            slow_open_ns = std::atoll(ms) * 1000000;
#endif
    }
} start;

} // namespace

extern "C" {
bool __real__ZN6vantor10sound_initEii(int frequency, int flags);
uint32_t __real__ZN6vantor14sound_positionEj(uint32_t handle);
void __real__ZN6vantor14blit_offscreenEv();
#ifdef VANTOR_PROBE_RECORD
pa_stream* __real_pa_stream_new(pa_context* c, const char* name, const pa_sample_spec* ss,
                                const pa_channel_map* map);
void __real_pa_stream_set_underflow_callback(pa_stream* s, pa_stream_notify_cb_t cb, void* user);
int __real_pa_stream_begin_write(pa_stream* s, void** data, size_t* bytes);

int __wrap_pa_stream_begin_write(pa_stream* s, void** data, size_t* bytes) {
    if (stall_asked.exchange(false)) {
        sleep_ns(stall_ns);
        stall_taken = true;
    }
    return __real_pa_stream_begin_write(s, data, bytes);
}

// Every stream the program opens reports its underflows to the probe, whether
// the program asks for them or not.
pa_stream* __wrap_pa_stream_new(pa_context* c, const char* name, const pa_sample_spec* ss,
                                const pa_channel_map* map) {
    if (streams_opened.fetch_add(1) > 0 && slow_open_ns > 0) sleep_ns(slow_open_ns);
    pa_stream* s = __real_pa_stream_new(c, name, ss, map);
    record('o', now_ns(), 0, 0);
    program_underflow = nullptr;
    if (s) __real_pa_stream_set_underflow_callback(s, probe_underflow, nullptr);
    return s;
}

void __wrap_pa_stream_set_underflow_callback(pa_stream* s, pa_stream_notify_cb_t cb, void* user) {
    program_underflow = cb;
    __real_pa_stream_set_underflow_callback(s, cb ? probe_underflow : nullptr, user);
}
#endif

SDL_AudioDeviceID __real_SDL_OpenAudioDevice(const char* device, int iscapture,
                                             const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                             int allowed_changes);

// The recording starts before the program's sound, whichever way it goes.
bool __wrap__ZN6vantor10sound_initEii(int frequency, int flags) {
    start_recording(frequency, vantor::sound_channels(flags));
    return __real__ZN6vantor10sound_initEii(frequency, flags);
}

uint32_t __wrap__ZN6vantor14sound_positionEj(uint32_t handle) {
    const uint32_t p = __real__ZN6vantor14sound_positionEj(handle);
    last_position = p;
    last_read = now_ns();
    return p;
}

void write_status() {
    static const char* path = std::getenv("VANTOR_AV_STATUS");
    static int64_t last = 0;
    static int last_step = -1, last_paused = -1;
    if (!path) return;
    const int64_t now = now_ns();
    const int step = vantor::timeline.current_step, paused = vantor::control.paused ? 1 : 0;
    if (now - last < 50000000 && step == last_step && paused == last_paused) return;
    last = now;
    last_step = step;
    last_paused = paused;
    char temporary[4096];
    std::snprintf(temporary, sizeof temporary, "%s.part", path);
    std::FILE* f = std::fopen(temporary, "w");
    if (!f) return;
    std::fprintf(f, "%d %04x %d %llu\n", vantor::timeline.current_step,
                 static_cast<unsigned>(vantor::pack_position(last_position)),
                 vantor::control.paused ? 1 : 0,
                 static_cast<unsigned long long>(vantor::control.frame));
    std::fclose(f);
    std::rename(temporary, path);
}

void write_pass_frames() {
    static std::FILE* f = [] {
        const char* path = std::getenv("VANTOR_AV_PASSES");
        std::FILE* file = path ? std::fopen(path, "w") : nullptr;
        if (file) setvbuf(file, nullptr, _IOLBF, 4096);
        return file;
    }();
    if (!f || vantor::control.pass == 0 || vantor::control.frame > 3 || !vantor::control.accepting)
        return;
    std::fprintf(f, "%u %llu %016llx\n", vantor::control.pass,
                 static_cast<unsigned long long>(vantor::control.frame),
                 static_cast<unsigned long long>(vantor::picture_hash(vantor::frame.buffer)));
}

void __wrap__ZN6vantor14blit_offscreenEv() {
    __real__ZN6vantor14blit_offscreenEv();
    record('f', now_ns(), last_position, last_read);
    write_status();
    write_pass_frames();
}

// The program asks for 16-bit samples and no changes, so a frame is two bytes
// per channel.
SDL_AudioDeviceID __wrap_SDL_OpenAudioDevice(const char* device, int iscapture,
                                             const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                             int allowed_changes) {
    SDL_AudioSpec spec = *desired;
    program_callback = desired->callback;
    bytes_per_frame = 2 * desired->channels;
    spec.callback = probe_callback;
    return __real_SDL_OpenAudioDevice(device, iscapture, &spec, obtained, allowed_changes);
}
}
