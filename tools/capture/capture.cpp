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
#include "platform/offline/offline.h"
#include "platform/platform.h"
#include "tools/capture/picture.h"
#include "tools/capture/sound.h"
#include "tools/capture/spans.h"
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

constexpr int ROWS_PER_ORDER = 128;
constexpr int SONG_ROWS = 39 * ROWS_PER_ORDER;

// First and last position each timeline step draws, for the progress estimate.
constexpr uint16_t scene_rows[14][2] = {
    {0x0000, 0x057E}, {0x0600, 0x097E}, {0x097F, 0x0B7F}, {0x0C00, 0x0D7E}, {0x0E00, 0x117E},
    {0x1200, 0x137E}, {0x1400, 0x177E}, {0x1800, 0x197E}, {0x1A00, 0x1B7E}, {0x1C00, 0x1D7E},
    {0x1E00, 0x1F7E}, {0x2000, 0x217E}, {0x2200, 0x237E}, {0x2400, 0x267F},
};

int row_of(uint32_t position) {
    return static_cast<int>((position >> 8) * ROWS_PER_ORDER + (position & 0xFF));
}

struct Run {
    const CaptureOptions* o = nullptr;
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
    std::vector<std::string> written; // files to remove when the capture fails
    // Progress.
    Clock::time_point started_at, last_progress;
    bool progress_shown = false;
    int from_row = 0, to_row = SONG_ROWS;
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
        char path[4096];
        std::snprintf(path, sizeof path, "%s/%05" PRIu64 ".png", o.png_dir, j.index);
        run.written.push_back(path);
        errno = 0;
        if (!write_png(path, run.picture.data(), run.width, run.height))
            return writer_fail("cannot write %s: %s", path, errno ? std::strerror(errno) : "error");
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
    capture_sound_samples(run.samples_written, j->sound_frames, run.channels, run.o->fps,
                          run.o->rate, j->sound.data());
    run.samples_written = until;
}

bool output(const OfflineFrame* f, uint64_t sound_until) {
    if (writer.failed) return fail("%s", writer.error);
    const CaptureOptions& o = *run.o;
    Job j = take_job();
    add_sound(&j, sound_until);
    if (f && o.hashes) {
        static uint32_t picture[SCREEN_PIXELS];
        offline_frame_picture(*f, picture);
        std::printf("%" PRIu64 " %04X %016" PRIx64 "\n", f->number, f->position,
                    picture_hash(picture));
    }
    if (f && (o.png_dir || o.video)) {
        j.has_picture = true;
        j.source.resize(LAYOUT_SOURCE_PIXELS);
        layout_source(*f, j.source.data(), &j.sw, &j.sh);
        j.units = f->time_units - run.first_units;
        j.index = run.frames_out;
    }
    if (f) ++run.frames_out;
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
    const double show = static_cast<double>(f.time_units) / units_per_second(run.o->fps);
    const double speed = wall > 0.0 ? show / wall : 0.0;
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
        if (!write_png(o.stills[i].path, still.data(), run.width, run.height)) {
            fail("cannot write %s: %s", o.stills[i].path, errno ? std::strerror(errno) : "error");
            stop_show(f);
            return;
        }
    }
    // Sound before the stretch, or of frames already written, is not kept.
    capture_sound_follow(run.started ? run.samples_written
                                     : samples_before(f.time_units, o.fps, o.rate),
                         o.fps, o.rate);
    if (run.wants_stretch && !run.ended) {
        if (!run.started && reached(o.from, f) && !past_end(o.to, f)) {
            run.started = true;
            run.first_units = f.time_units;
            run.first_sample = run.samples_written = samples_before(f.time_units, o.fps, o.rate);
        }
        if (run.started) {
            // The sound of the previous frame's span, then this frame.
            bool ok;
            if (past_end(o.to, f)) {
                run.ended = true;
                run.end_units = f.time_units;
                ok = output(nullptr, samples_before(f.time_units, o.fps, o.rate));
            } else {
                ok = output(&f, samples_before(f.time_units, o.fps, o.rate));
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
    s->width = run.width;
    s->height = run.height;
    s->fps = o.fps;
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
// at once.
bool open_outputs() {
    const CaptureOptions& o = *run.o;
    const char* files[2 + MAX_STILLS] = {o.video, o.wav};
    int n = 2;
    for (int i = 0; i < o.still_count; ++i) files[n++] = o.stills[i].path;
    for (int i = 0; i < n; ++i) {
        if (!files[i]) continue;
        struct stat st;
        if (stat(files[i], &st) == 0) {
            if (S_ISDIR(st.st_mode)) return fail("%s is a directory", files[i]);
            if (!o.force) return fail("%s exists; use --force to overwrite it", files[i]);
        }
        for (int j = 0; j < i; ++j)
            if (files[j] && std::strcmp(files[i], files[j]) == 0)
                return fail("%s is named for two outputs", files[i]);
    }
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
    // Stills are written when their frame comes; create them now to find a bad
    // path before the show runs.
    for (int i = 0; i < o.still_count; ++i) {
        FILE* probe = std::fopen(o.stills[i].path, "wb");
        if (!probe) return fail("cannot create %s: %s", o.stills[i].path, std::strerror(errno));
        std::fclose(probe);
        run.written.push_back(o.stills[i].path);
    }
    if (o.wav) {
        const bool ok = wav_open(&run.wav, o.wav, o.rate, run.channels);
        if (run.wav.file) {
            run.wav_open = true;
            run.written.push_back(o.wav);
        }
        if (!ok) return fail("cannot create %s: %s", o.wav, std::strerror(errno));
    }
    if (o.video) {
        VideoSettings s;
        fill_video_settings(&s);
        const bool ok = video_open(&run.video, s);
        run.video_open = true;
        if (ok || video_file_created(&run.video)) run.written.push_back(o.video);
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
        if (unlink(path.c_str()) != 0 && errno != ENOENT) ok = false;
    }
    closedir(d);
    return ok;
}

bool close_outputs() {
    bool ok = true;
    if (run.o->png_dir && !run.png_dir_created && !remove_stale_frames())
        ok = fail("cannot clear %s of an earlier run's frames: %s", run.o->png_dir,
                  std::strerror(errno));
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
    return ok;
}

void remove_outputs() {
    if (run.wav_open) wav_abandon(&run.wav);
    if (run.video_open) video_free(&run.video);
    run.wav_open = run.video_open = false;
    for (const std::string& path : run.written) unlink(path.c_str());
    if (run.png_dir_created) rmdir(run.o->png_dir);
}

void print_summary(double wall) {
    const CaptureOptions& o = *run.o;
    const double show =
        static_cast<double>(run.end_units - run.first_units) / units_per_second(o.fps);
    std::string line = "vantor-capture: ";
    char part[512];
    if (run.wants_stretch) {
        std::snprintf(part, sizeof part, "%" PRIu64 " frames at %d fps, %.3f s of the show",
                      run.frames_out, o.fps, show);
        line += part;
    } else {
        std::snprintf(part, sizeof part, "%d still%s", o.still_count,
                      o.still_count == 1 ? "" : "s");
        line += part;
    }
    const double rendered = static_cast<double>(offline_time_units()) / units_per_second(o.fps);
    std::snprintf(part, sizeof part, " in %.1f s (%.1fx real time)", wall,
                  wall > 0 ? rendered / wall : 0.0);
    line += part;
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
    offline_configure(o.fps, 32);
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
            fail("the stretch holds no frame at %d fps", o.fps);
        } else {
            if (!run.ended) {
                run.ended = true;
                run.end_units = offline_time_units();
            }
            output(nullptr, samples_before(run.end_units, o.fps, o.rate));
        }
    }
    writer_stop();
    if (writer.failed) fail("%s", writer.error);
    for (int i = 0; i < o.still_count && !run.error[0]; ++i) {
        if (run.still_taken[i]) continue;
        char mark[32];
        describe_mark(o.stills[i].at, mark, sizeof mark);
        fail("no frame was presented at or after %s at %d fps", mark, o.fps);
    }
    if (!run.error[0]) close_outputs();
    if (run.error[0]) {
        remove_outputs();
        std::fprintf(stderr, "vantor-capture: %s\n", run.error);
        return EXIT_FAILED;
    }
    if (!o.quiet)
        print_summary(std::chrono::duration<double>(Clock::now() - run.started_at).count());
    return EXIT_CAPTURED;
}

} // namespace vantor
