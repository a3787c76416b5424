#include "tools/capture/capture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "core/virtual_clock.h"
#include "music/song_data.h"
#include "platform/offline/offline.h"
#include "platform/platform.h"
#include "tools/capture/outfile.h"
#include "tools/capture/picture.h"
#include "tools/capture/sound.h"
#include "tools/capture/video.h"
#include "tools/capture/wav.h"
#include "tools/common/png.h"

namespace vantor {

namespace {

volatile std::sig_atomic_t interrupt_requested = 0;

void on_interrupt(int) {
    interrupt_requested = 1;
}

using Clock = std::chrono::steady_clock;

// Rows of the whole song, every order counted.
constexpr int ALL_ROWS = SONG_ORDERS * SONG_ROWS;

// First and last position each timeline step draws, for the progress estimate.
constexpr uint16_t scene_rows[14][2] = {
    {0x0000, 0x057E}, {0x0600, 0x097E}, {0x097F, 0x0B7F}, {0x0C00, 0x0D7E}, {0x0E00, 0x117E},
    {0x1200, 0x137E}, {0x1400, 0x177E}, {0x1800, 0x197E}, {0x1A00, 0x1B7E}, {0x1C00, 0x1D7E},
    {0x1E00, 0x1F7E}, {0x2000, 0x217E}, {0x2200, 0x237E}, {0x2400, 0x267F},
};

int row_of(uint32_t position) {
    return static_cast<int>((position >> 8) * SONG_ROWS + (position & 0xFF));
}

// A presented frame to write: kept at once, or with a faster clock when the
// next frame shows whether it was on screen at the start of an output frame.
struct Shot {
    bool has = false;
    uint64_t number = 0, units = 0;
    uint16_t position = 0;
    uint64_t hash = 0;
    std::vector<uint32_t> source;
    int sw = 0, sh = 0;
};

struct Run {
    const CaptureOptions* o = nullptr;
    int clock_fps = 60;   // the virtual clock's rate: --sample, else --fps
    bool sampled = false; // the clock runs faster than the outputs' rate
    Shot shot, pending;
    PictureLayout layout;
    int width = 0, height = 0, channels = 2;
    std::vector<uint32_t> picture;
    bool wants_stretch = false; // an output that takes the whole stretch
    bool started = false, ended = false;
    uint64_t first_units = 0, end_units = 0;
    uint64_t first_sample = 0, samples_written = 0;
    uint64_t frames_out = 0;
    bool still_taken[MAX_STILLS] = {};
    bool stop_queued = false;
    bool interrupted = false;
    char error[512] = "";
    // Outputs.
    VideoWriter video;
    bool video_open = false;
    WavWriter wav;
    bool wav_open = false;
    bool png_dir_created = false;
    std::atomic<uint64_t> png_started{0}; // frames whose temporary file may exist
    OutFile video_out, wav_out, still_out[MAX_STILLS];
    // Progress.
    Clock::time_point started_at, recording_at, last_progress;
    bool progress_shown = false;
    int from_row = 0, to_row = ALL_ROWS;
};

Run run;

// What the show hands on for writing: the sound since the last job, then a
// presented picture before its enlargement.
struct Job {
    std::vector<int16_t> sound;
    uint32_t sound_frames = 0;
    bool has_picture = false;
    std::vector<uint32_t> source;
    int sw = 0, sh = 0;
    uint64_t units = 0; // since the first frame of the stretch
    uint64_t index = 0; // of the picture in the stretch
};

// The outputs are written on a thread of their own (the encoders add theirs),
// while the show, which only this process's main thread may run, renders the
// next frames. The writer takes the jobs strictly in order, so the files are
// the same byte for byte as when show and writer take turns on one thread
// (VANTOR_CAPTURE_THREADS=1).
struct Writer {
    bool threaded = true;
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs, spare;
    bool closing = false;
    std::atomic<bool> failed{false};
    char error[600] = "";
};

constexpr size_t JOBS_AHEAD = 8; // pictures the show may render ahead of the writer

Writer writer;

bool writer_fail(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(writer.error, sizeof writer.error, fmt, args);
    va_end(args);
    writer.failed = true;
    return false;
}

std::string frame_path(uint64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05" PRIu64 ".png", index);
    return run.o->png_dir + std::string(name);
}

bool write_job(Job& j) {
    const CaptureOptions& o = *run.o;
    if (j.sound_frames) {
        if (run.wav_open && !wav_write(&run.wav, j.sound.data(), j.sound_frames))
            return writer_fail("cannot write %s: %s", o.wav, std::strerror(errno));
        if (run.video_open && !video_sound(&run.video, j.sound.data(), j.sound_frames))
            return writer_fail("cannot write %s: %s", o.video, run.video.error);
    }
    if (!j.has_picture) return true;
    const bool enlarged =
        o.video && !run.layout.aspect && video_takes_enlarged(&run.video, run.layout.scale);
    if (o.png_dir || (o.video && !enlarged))
        layout_enlarge(j.source.data(), j.sw, j.sh, run.layout, run.picture.data());
    if (o.png_dir) {
        const std::string path = frame_path(j.index);
        ++run.png_started;
        errno = 0;
        if (!write_png(outfile_temporary_name(path).c_str(), run.picture.data(), run.width,
                       run.height))
            return writer_fail("cannot write %s: %s", path.c_str(),
                               errno ? std::strerror(errno) : "error");
    }
    if (o.video) {
        const bool ok = enlarged ? video_picture_enlarged(&run.video, j.source.data(), j.sw, j.sh,
                                                          run.layout.scale, j.units)
                                 : video_picture(&run.video, run.picture.data(), j.units);
        if (!ok) return writer_fail("cannot write %s: %s", o.video, run.video.error);
    }
    return true;
}

void writer_loop() {
    std::unique_lock<std::mutex> hold(writer.lock);
    for (;;) {
        writer.changed.wait(hold, [] { return writer.closing || !writer.jobs.empty(); });
        if (writer.jobs.empty()) return;
        Job j = std::move(writer.jobs.front());
        writer.jobs.pop_front();
        writer.changed.notify_all();
        hold.unlock();
        // After a failure the rest is only taken off the queue.
        if (!writer.failed) write_job(j);
        hold.lock();
        writer.spare.push_back(std::move(j));
    }
}

// A job to fill, with the buffers of an earlier one.
Job take_job() {
    std::lock_guard<std::mutex> hold(writer.lock);
    Job j;
    if (!writer.spare.empty()) {
        j = std::move(writer.spare.back());
        writer.spare.pop_back();
    }
    j.sound_frames = 0;
    j.has_picture = false;
    return j;
}

void submit(Job&& j) {
    if (!writer.threaded) {
        if (!writer.failed) write_job(j);
        std::lock_guard<std::mutex> hold(writer.lock);
        writer.spare.push_back(std::move(j));
        return;
    }
    std::unique_lock<std::mutex> hold(writer.lock);
    writer.changed.wait(hold, [] { return writer.jobs.size() < JOBS_AHEAD; });
    writer.jobs.push_back(std::move(j));
    writer.changed.notify_all();
}

void writer_start() {
    const char* threads = std::getenv("VANTOR_CAPTURE_THREADS");
    writer.threaded = !(threads && std::strcmp(threads, "1") == 0);
#ifdef __EMSCRIPTEN__
    // The WebAssembly build for node has no threads; turns give the same bytes.
    writer.threaded = false;
#endif
    writer.closing = false;
    writer.failed = false;
    writer.error[0] = 0;
    if (writer.threaded) writer.thread = std::thread(writer_loop);
}

// Waits until every job is written.
void writer_stop() {
    if (!writer.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(writer.lock);
        writer.closing = true;
        writer.changed.notify_all();
    }
    writer.thread.join();
}

bool fail(const char* fmt, ...) {
    if (run.error[0]) return false; // the first failure is the one to report
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(run.error, sizeof run.error, fmt, args);
    va_end(args);
    return false;
}

bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

void describe_mark(const ShowMark& m, char* out, size_t size) {
    if (m.kind == MarkKind::scene)
        std::snprintf(out, size, "scene %d", m.value);
    else
        std::snprintf(out, size, "0x%04X", m.value);
}

bool reached(const ShowMark& m, const OfflineFrame& f) {
    switch (m.kind) {
    case MarkKind::none:
        return true;
    case MarkKind::position:
        return f.position != NO_POSITION && f.position >= m.value;
    case MarkKind::scene:
        return current_step >= m.value;
    }
    return false;
}

bool past_end(const ShowMark& m, const OfflineFrame& f) {
    switch (m.kind) {
    case MarkKind::none:
        return false;
    case MarkKind::position:
        return f.position >= m.value;
    case MarkKind::scene:
        return current_step > m.value;
    }
    return false;
}

void stop_show(const OfflineFrame& f) {
    // Escape at the next frame: the show unwinds without presenting again.
    if (!run.stop_queued) offline_queue_event(f.number + 1, OfflineEvent::escape);
    run.stop_queued = true;
}

// The sound up to until into the job.
void add_sound(Job* j, uint64_t until) {
    if (run.samples_written >= until) return;
    const uint64_t n = until - run.samples_written;
    j->sound.resize(static_cast<size_t>(n) * run.channels);
    j->sound_frames = static_cast<uint32_t>(n);
    capture_sound_samples(run.samples_written, j->sound_frames, run.channels, run.clock_fps,
                          run.o->rate, j->sound.data());
    run.samples_written = until;
}

void take_shot(const OfflineFrame& f, Shot* s) {
    const CaptureOptions& o = *run.o;
    s->has = true;
    s->number = f.number;
    s->position = f.position;
    s->units = f.time_units;
    if (o.hashes) {
        static uint32_t picture[SCREEN_PIXELS];
        offline_frame_picture(f, picture);
        s->hash = picture_hash(picture);
    }
    if (o.png_dir || o.video) {
        s->source.resize(LAYOUT_SOURCE_PIXELS);
        layout_source(f, s->source.data(), &s->sw, &s->sh);
    }
}

// The sound up to sound_until, then the shot s if any.
bool output(Shot* s, uint64_t sound_until) {
    if (writer.failed) return fail("%s", writer.error);
    const CaptureOptions& o = *run.o;
    Job j = take_job();
    add_sound(&j, sound_until);
    if (s && o.hashes)
        std::printf("%" PRIu64 " %04X %016" PRIx64 "\n", s->number, s->position, s->hash);
    if (s && (o.png_dir || o.video)) {
        j.has_picture = true;
        std::swap(j.source, s->source);
        j.sw = s->sw;
        j.sh = s->sh;
        j.units = s->units - run.first_units;
        j.index = run.frames_out;
    }
    if (s) {
        s->has = false;
        ++run.frames_out;
    }
    if (j.sound_frames || j.has_picture) submit(std::move(j));
    if (writer.failed) return fail("%s", writer.error);
    return true;
}

void show_progress(const OfflineFrame& f, bool force) {
    if (!run.progress_shown) return;
    const Clock::time_point now = Clock::now();
    if (!force && now - run.last_progress < std::chrono::milliseconds(200)) return;
    run.last_progress = now;
    double done = 0.0;
    if (run.started && f.position != NO_POSITION) {
        done = static_cast<double>(row_of(f.position) - run.from_row) /
               (run.to_row - run.from_row > 0 ? run.to_row - run.from_row : 1);
        done = done < 0.0 ? 0.0 : done > 1.0 ? 1.0 : done;
    }
    const double wall = std::chrono::duration<double>(now - run.started_at).count();
    // The speed of the recording alone: reaching --from is not recording.
    double speed = 0.0;
    if (run.started) {
        const double recording = std::chrono::duration<double>(now - run.recording_at).count();
        const double show =
            static_cast<double>(f.time_units - run.first_units) / units_per_second(run.clock_fps);
        speed = recording > 0.0 ? show / recording : 0.0;
    }
    char bar[31];
    const int filled = static_cast<int>(done * 30.0);
    for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '.';
    bar[30] = 0;
    char left[32] = "--:--";
    if (done > 0.01) {
        const int s = static_cast<int>(wall * (1.0 - done) / done + 0.5);
        std::snprintf(left, sizeof left, "%d:%02d", s / 60, s % 60);
    }
    std::fprintf(stderr, "\r[%s] %3d%%  %7" PRIu64 " frames  %6.1fx real time  %s left ", bar,
                 static_cast<int>(done * 100.0), run.frames_out, speed, left);
    std::fflush(stderr);
}

// Whether a picture on screen from units from to until (since the first frame)
// is there at the start of an output frame: slot k starts at k / fps seconds.
bool covers_slot(uint64_t from, uint64_t until) {
    const uint64_t per_second = static_cast<uint64_t>(run.clock_fps) * UNITS_PER_FRAME;
    const uint64_t fps = static_cast<uint64_t>(run.o->fps);
    const uint64_t k = (from * fps + per_second - 1) / per_second; // the first slot at or after from
    return k * per_second < until * fps;
}

// With a faster clock: the waiting frame, now that the next one comes at
// until, is written if it was on screen at the start of a slot.
bool flush_pending(uint64_t until) {
    if (!run.pending.has) return true;
    if (!covers_slot(run.pending.units - run.first_units, until - run.first_units)) {
        run.pending.has = false;
        return true;
    }
    return output(&run.pending, samples_before(run.pending.units, run.clock_fps, run.o->rate));
}

void take_frame(const OfflineFrame& f, void*) {
    const CaptureOptions& o = *run.o;
    if (run.stop_queued) return;
    if (interrupt_requested) {
        run.interrupted = true;
        stop_show(f);
        return;
    }
    for (int i = 0; i < o.still_count; ++i) {
        if (run.still_taken[i] || !reached(o.stills[i].at, f)) continue;
        run.still_taken[i] = true;
        static std::vector<uint32_t> still;
        still.resize(static_cast<size_t>(run.width) * run.height);
        layout_picture(f, run.layout, still.data());
        errno = 0;
        if (!write_png(run.still_out[i].write_path.c_str(), still.data(), run.width, run.height)) {
            fail("cannot write %s: %s", o.stills[i].path, errno ? std::strerror(errno) : "error");
            stop_show(f);
            return;
        }
    }
    const int fps = run.clock_fps;
    // Sound before the stretch, or of frames already written, is not kept.
    capture_sound_follow(run.started ? run.samples_written
                                     : samples_before(f.time_units, fps, o.rate),
                         fps, o.rate);
    if (run.wants_stretch && !run.ended) {
        if (!run.started && reached(o.from, f) && !past_end(o.to, f)) {
            run.started = true;
            run.recording_at = Clock::now();
            run.first_units = f.time_units;
            run.first_sample = run.samples_written = samples_before(f.time_units, fps, o.rate);
        }
        if (run.started) {
            // The sound of the previous frame's span, then this frame.
            bool ok = !run.sampled || flush_pending(f.time_units);
            if (!ok) {
            } else if (past_end(o.to, f)) {
                run.ended = true;
                run.end_units = f.time_units;
                ok = output(nullptr, samples_before(f.time_units, fps, o.rate));
            } else if (run.sampled) {
                take_shot(f, &run.pending);
            } else {
                take_shot(f, &run.shot);
                ok = output(&run.shot, samples_before(f.time_units, fps, o.rate));
            }
            if (!ok) {
                stop_show(f);
                return;
            }
        }
    }
    bool stills_done = true;
    for (int i = 0; i < o.still_count; ++i) stills_done = stills_done && run.still_taken[i];
    if ((run.ended || !run.wants_stretch) && stills_done) stop_show(f);
    show_progress(f, false);
}

void fill_video_settings(VideoSettings* s) {
    const CaptureOptions& o = *run.o;
    s->path = o.video;
    if (!run.video_out.write_path.empty()) s->write_path = run.video_out.write_path.c_str();
    s->width = run.width;
    s->height = run.height;
    s->fps = run.clock_fps;
    s->out_fps = o.fps;
    s->rate = o.rate;
    s->channels = run.channels;
    s->lossless = o.lossless;
    s->vfr = o.vfr;
    s->video_codec = o.video_codec;
    s->audio_codec = o.audio_codec;
    s->pixel_format = o.pixel_format;
    s->crf = o.crf;
    s->encoder_speed = o.encoder_speed;
    s->audio_bitrate = o.audio_bitrate;
}

// Checks and opens every output before the show runs, so that a bad path fails
// at once. Each file goes to a temporary file beside it until the run succeeds.
bool open_outputs() {
    const CaptureOptions& o = *run.o;
    const char* files[2 + MAX_STILLS] = {o.video, o.wav};
    OutFile* outs[2 + MAX_STILLS] = {&run.video_out, &run.wav_out};
    int n = 2;
    for (int i = 0; i < o.still_count; ++i) {
        files[n] = o.stills[i].path;
        outs[n++] = &run.still_out[i];
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (files[i] && files[j] && std::strcmp(files[i], files[j]) == 0)
                return fail("%s is named for two outputs", files[i]);
    for (int i = 0; i < n; ++i) {
        char message[600];
        if (files[i] && !outfile_prepare(outs[i], files[i], o.force, message, sizeof message))
            return fail("%s", message);
    }
    // A video muxer seeks back (the index, the sizes): a stream cannot take it.
    if (o.video && run.video_out.in_place && !run.video_out.regular)
        return fail("%s is no regular file: --video writes only files", o.video);
    if (o.png_dir) {
        struct stat st;
        if (stat(o.png_dir, &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return fail("%s exists and is not a directory", o.png_dir);
            const std::string first = std::string(o.png_dir) + "/00000.png";
            if (!o.force && exists(first.c_str()))
                return fail("%s already holds frames; use --force to overwrite them", o.png_dir);
            if (access(o.png_dir, W_OK) != 0)
                return fail("cannot write into %s: %s", o.png_dir, std::strerror(errno));
        } else {
            if (mkdir(o.png_dir, 0777) != 0)
                return fail("cannot create the directory %s: %s", o.png_dir, std::strerror(errno));
            run.png_dir_created = true;
        }
    }
    if (o.wav) {
        const bool ok = wav_open(&run.wav, run.wav_out.write_path.c_str(), o.rate, run.channels);
        run.wav_open = run.wav.file != nullptr;
        if (!ok) return fail("cannot write %s: %s", o.wav, std::strerror(errno));
    }
    if (o.video) {
        VideoSettings s;
        fill_video_settings(&s);
        const bool ok = video_open(&run.video, s);
        run.video_open = true;
        if (!ok) return fail("cannot write %s: %s", o.video, run.video.error);
    }
    return true;
}

// Frames of an earlier, longer run numbered past this run's last: only names
// of the form this tool writes (five or more digits, .png) are touched.
bool remove_stale_frames() {
    DIR* d = opendir(run.o->png_dir);
    if (!d) return false;
    bool ok = true;
    while (const dirent* e = readdir(d)) {
        const char* name = e->d_name;
        size_t digits = 0;
        while (name[digits] >= '0' && name[digits] <= '9') ++digits;
        const bool ours = (digits == 5 || (digits > 5 && name[0] != '0')) &&
                          std::strcmp(name + digits, ".png") == 0;
        if (!ours || std::strtoull(name, nullptr, 10) < run.frames_out) continue;
        const std::string path = std::string(run.o->png_dir) + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) ok = false;
    }
    closedir(d);
    return ok;
}

// The frames' temporary files renamed to their names; first a check that no
// name is taken by anything but a plain file, which would be lost.
bool commit_frames() {
    const uint64_t n = run.png_started;
    for (uint64_t i = 0; i < n; ++i) {
        const std::string path = frame_path(i);
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return fail("%s is no regular file; nothing was renamed over it", path.c_str());
    }
    for (uint64_t i = 0; i < n; ++i) {
        const std::string path = frame_path(i);
        if (std::rename(outfile_temporary_name(path).c_str(), path.c_str()) != 0)
            return fail("cannot write %s: %s", path.c_str(), std::strerror(errno));
    }
    run.png_started = 0;
    return true;
}

bool close_outputs() {
    bool ok = true;
    if (run.wav_open) {
        if (!wav_finish(&run.wav))
            ok = fail("cannot write %s: %s", run.o->wav, std::strerror(errno));
        run.wav_open = false;
    }
    if (run.video_open) {
        if (!video_finish(&run.video, run.end_units - run.first_units))
            ok = fail("cannot write %s: %s", run.o->video, run.video.error);
        video_free(&run.video);
        run.video_open = false;
    }
    if (!ok) return false;
    // Everything is written: now into place.
    OutFile* outs[2 + MAX_STILLS] = {&run.video_out, &run.wav_out};
    int n = 2;
    for (int i = 0; i < run.o->still_count; ++i) outs[n++] = &run.still_out[i];
    for (int i = 0; i < n; ++i)
        if (!outfile_commit(outs[i]))
            return fail("cannot write %s: %s", outs[i]->name.c_str(), std::strerror(errno));
    if (run.o->png_dir && !commit_frames()) return false;
    if (run.o->png_dir && !run.png_dir_created && !remove_stale_frames())
        return fail("cannot clear %s of an earlier run's frames: %s", run.o->png_dir,
                    std::strerror(errno));
    return true;
}

// After a failure or an interruption: only the temporary files go, never what
// was there before.
void remove_outputs() {
    if (run.wav_open) wav_abandon(&run.wav);
    if (run.video_open) video_free(&run.video);
    run.wav_open = run.video_open = false;
    outfile_discard(&run.video_out);
    outfile_discard(&run.wav_out);
    for (OutFile& f : run.still_out) outfile_discard(&f);
    for (uint64_t i = 0; i < run.png_started; ++i)
        unlink(outfile_temporary_name(frame_path(i)).c_str());
    run.png_started = 0;
    if (run.png_dir_created) rmdir(run.o->png_dir);
}

void print_summary(Clock::time_point done) {
    const CaptureOptions& o = *run.o;
    const double wall = std::chrono::duration<double>(done - run.started_at).count();
    std::string line = "vantor-capture: ";
    char part[512];
    if (run.wants_stretch) {
        // The speed is that of the recording: the start-up and the show up to
        // --from are rendered too, but recorded is only the stretch.
        const double show =
            static_cast<double>(run.end_units - run.first_units) / units_per_second(run.clock_fps);
        const double lead = std::chrono::duration<double>(run.recording_at - run.started_at).count();
        const double recording = wall - lead;
        std::snprintf(part, sizeof part, "%" PRIu64 " frames at %d fps", run.frames_out, o.fps);
        line += part;
        if (run.sampled) {
            std::snprintf(part, sizeof part, " (kept from %d fps)", run.clock_fps);
            line += part;
        }
        std::snprintf(part, sizeof part,
                      ", %.3f s of the show recorded in %.1f s (%.2fx real time), after %.1f s "
                      "of start-up%s",
                      show, recording, recording > 0 ? show / recording : 0.0, lead,
                      o.from.kind != MarkKind::none ? " and reaching --from" : "");
        line += part;
    } else {
        std::snprintf(part, sizeof part, "%d still%s in %.1f s", o.still_count,
                      o.still_count == 1 ? "" : "s", wall);
        line += part;
    }
    auto size_of = [](const char* path) {
        struct stat st;
        return stat(path, &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0.0;
    };
    if (o.video) {
        std::snprintf(part, sizeof part, "; %s %.1f MB, %s", o.video, size_of(o.video),
                      run.video.description);
        line += part;
    }
    if (o.wav) {
        std::snprintf(part, sizeof part, "; %s %.1f MB", o.wav, size_of(o.wav));
        line += part;
    }
    if (o.png_dir) {
        std::snprintf(part, sizeof part, "; %s/00000.png ... %05" PRIu64 ".png", o.png_dir,
                      run.frames_out ? run.frames_out - 1 : 0);
        line += part;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

int run_capture(const CaptureOptions& o) {
    run.o = &o;
    run.layout = {o.scale, o.aspect, o.fullscreen};
    layout_size(run.layout, &run.width, &run.height);
    run.picture.resize(static_cast<size_t>(run.width) * run.height);
    run.channels = o.mono ? 1 : 2;
    run.sampled = o.sample > o.fps;
    run.clock_fps = run.sampled ? o.sample : o.fps;
    run.wants_stretch = o.hashes || o.video || o.png_dir || o.wav;
    if (o.from.kind == MarkKind::position) run.from_row = row_of(o.from.value);
    if (o.from.kind == MarkKind::scene) run.from_row = row_of(scene_rows[o.from.value - 1][0]);
    if (o.to.kind == MarkKind::position) run.to_row = row_of(o.to.value);
    if (o.to.kind == MarkKind::scene) run.to_row = row_of(scene_rows[o.to.value - 1][1]) + 1;

    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    // A file size limit then fails the write like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);

    if (o.video) {
        // Settings the encoders cannot take are bad arguments: refused before
        // any file is made.
        VideoSettings s;
        fill_video_settings(&s);
        char message[300];
        if (!video_check(s, message, sizeof message)) {
            std::fprintf(stderr, "vantor-capture: %s\n", message);
            return EXIT_BAD_ARGUMENTS;
        }
        const char* pix = video_pixel_format(s);
        if (pix && !layout_keeps_chroma_blocks(run.layout) &&
            (std::strcmp(pix, "yuv420p") == 0 || std::strcmp(pix, "yuvj420p") == 0 ||
             std::strcmp(pix, "nv12") == 0))
            std::fprintf(stderr,
                         "vantor-capture: note: at this layout a pixel of the show is no whole 2x2 "
                         "block, so 4:2:0 (%s) blurs colour edges; an even --scale (with "
                         "--aspect a multiple of 10) or --pix-fmt yuv444p keeps them\n",
                         pix);
    }
    if (!open_outputs()) {
        std::fprintf(stderr, "vantor-capture: %s\n", run.error);
        remove_outputs();
        return EXIT_FAILED;
    }
    writer_start();
    run.started_at = run.last_progress = Clock::now();
    run.progress_shown = !o.quiet && isatty(STDERR_FILENO);

    fullscreen = o.fullscreen ? 1 : 0;
    sample_rate = o.rate;
    device_flags = o.mono ? 2 : 0;
    offline_configure(run.clock_fps, 32);
    capture_sound_reset();
    offline_set_sink(take_frame, nullptr);
    if (!setup_display()) {
        writer_stop();
        remove_outputs();
        std::fprintf(stderr, "vantor-capture: the show could not start\n");
        return EXIT_FAILED;
    }
    run_demo();
    offline_set_sink(nullptr, nullptr);
    std::fflush(stdout);
    if (run.progress_shown) std::fprintf(stderr, "\r%*s\r", 90, "");

    if (run.interrupted) {
        writer_stop();
        remove_outputs();
        std::fprintf(stderr, "vantor-capture: interrupted; nothing was kept\n");
        return EXIT_INTERRUPTED;
    }
    if (!run.error[0] && run.wants_stretch) {
        if (!run.started) {
            fail("the stretch holds no frame at %d fps", run.clock_fps);
        } else {
            if (!run.ended) {
                run.ended = true;
                run.end_units = offline_time_units();
                if (run.sampled) flush_pending(run.end_units);
            }
            output(nullptr, samples_before(run.end_units, run.clock_fps, o.rate));
        }
    }
    writer_stop();
    if (writer.failed) fail("%s", writer.error);
    for (int i = 0; i < o.still_count && !run.error[0]; ++i) {
        if (run.still_taken[i]) continue;
        char mark[32];
        describe_mark(o.stills[i].at, mark, sizeof mark);
        fail("no frame was presented at or after %s at %d fps", mark, run.clock_fps);
    }
    if (!run.error[0]) close_outputs();
    if (run.error[0]) {
        remove_outputs();
        std::fprintf(stderr, "vantor-capture: %s\n", run.error);
        return EXIT_FAILED;
    }
    if (!o.quiet) print_summary(Clock::now());
    return EXIT_CAPTURED;
}

} // namespace vantor
