#include "tools/capture/outputs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/common/png.h"

namespace vantor {

namespace {

std::string frame_path(const Outputs& out, uint64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05" PRIu64 ".png", index);
    return out.o->png_dir + std::string(name);
}

bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

const char* png_error() {
    return errno ? std::strerror(errno) : "error";
}

// The named files (video, WAV, stills), each to a temporary file beside it.
bool prepare_files(Outputs* out, char* message, size_t size) {
    const CaptureOptions& o = *out->o;
    const char* files[2 + MAX_STILLS] = {o.video, o.wav};
    OutFile* outs[2 + MAX_STILLS] = {&out->video_out, &out->wav_out};
    int n = 2;
    for (int i = 0; i < o.still_count; ++i) {
        files[n] = o.stills[i].path;
        outs[n++] = &out->still_out[i];
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (files[i] && files[j] && std::strcmp(files[i], files[j]) == 0)
                return say(message, size, "%s is named for two outputs", files[i]);
    for (int i = 0; i < n; ++i)
        if (files[i] && !outfile_prepare(outs[i], files[i], o.force, message, size)) return false;
    // A video muxer seeks back (the index, the sizes): a stream cannot take it.
    if (o.video && out->video_out.in_place && !out->video_out.regular)
        return say(message, size, "%s is no regular file: --video writes only files", o.video);
    return true;
}

bool prepare_png_dir(Outputs* out, char* message, size_t size) {
    const char* dir = out->o->png_dir;
    struct stat st;
    if (stat(dir, &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return say(message, size, "%s exists and is not a directory", dir);
        const std::string first = std::string(dir) + "/00000.png";
        if (!out->o->force && exists(first.c_str()))
            return say(message, size, "%s already holds frames; use --force to overwrite them",
                       dir);
        if (access(dir, W_OK) != 0)
            return say(message, size, "cannot write into %s: %s", dir, std::strerror(errno));
        return true;
    }
    if (mkdir(dir, 0777) != 0)
        return say(message, size, "cannot create the directory %s: %s", dir, std::strerror(errno));
    out->png_dir_created = true;
    return true;
}

// Frames of an earlier, longer run numbered past this run's last: only names
// of the form this tool writes (five or more digits, .png) are touched.
bool remove_stale_frames(const Outputs& out, uint64_t frames) {
    DIR* d = opendir(out.o->png_dir);
    if (!d) return false;
    bool ok = true;
    while (const dirent* e = readdir(d)) {
        const char* name = e->d_name;
        size_t digits = 0;
        while (name[digits] >= '0' && name[digits] <= '9') ++digits;
        const bool ours = (digits == 5 || (digits > 5 && name[0] != '0')) &&
                          std::strcmp(name + digits, ".png") == 0;
        if (!ours || std::strtoull(name, nullptr, 10) < frames) continue;
        const std::string path = std::string(out.o->png_dir) + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) ok = false;
    }
    closedir(d);
    return ok;
}

// The frames' temporary files renamed to their names; first a check that no
// name is taken by anything but a plain file, which would be lost.
bool commit_frames(Outputs* out, char* message, size_t size) {
    const uint64_t n = out->png_started;
    for (uint64_t i = 0; i < n; ++i) {
        const std::string path = frame_path(*out, i);
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return say(message, size, "%s is no regular file; nothing was renamed over it",
                       path.c_str());
    }
    for (uint64_t i = 0; i < n; ++i) {
        const std::string path = frame_path(*out, i);
        if (std::rename(outfile_temporary_name(path).c_str(), path.c_str()) != 0)
            return say(message, size, "cannot write %s: %s", path.c_str(), std::strerror(errno));
    }
    out->png_started = 0;
    return true;
}

// The encoders drained, the trailer and the WAV sizes written.
bool finish_files(Outputs* out, uint64_t end_units, char* message, size_t size) {
    bool ok = true;
    if (out->wav_open) {
        if (!wav_finish(&out->wav))
            ok = say(message, size, "cannot write %s: %s", out->o->wav, std::strerror(errno));
        out->wav_open = false;
    }
    if (out->video_open) {
        // The first failure is the one to report.
        if (!video_finish(&out->video, end_units) && ok)
            ok = say(message, size, "cannot write %s: %s", out->o->video, out->video.error);
        video_free(&out->video);
        out->video_open = false;
    }
    return ok;
}

} // namespace

void outputs_init(Outputs* out, const CaptureOptions& o, int clock_fps) {
    out->o = &o;
    out->clock_fps = clock_fps;
    out->layout = {o.scale, o.aspect, o.fullscreen};
    layout_size(out->layout, &out->width, &out->height);
    out->picture.resize(static_cast<size_t>(out->width) * out->height);
    out->channels = o.mono ? 1 : 2;
}

VideoSettings outputs_video_settings(const Outputs& out) {
    const CaptureOptions& o = *out.o;
    VideoSettings s;
    s.path = o.video;
    if (!out.video_out.write_path.empty()) s.write_path = out.video_out.write_path.c_str();
    s.width = out.width;
    s.height = out.height;
    s.fps = out.clock_fps;
    s.out_fps = o.fps;
    s.rate = o.rate;
    s.channels = out.channels;
    s.lossless = o.lossless;
    s.vfr = o.vfr;
    s.video_codec = o.video_codec;
    s.audio_codec = o.audio_codec;
    s.pixel_format = o.pixel_format;
    s.crf = o.crf;
    s.encoder_speed = o.encoder_speed;
    s.audio_bitrate = o.audio_bitrate;
    return s;
}

bool outputs_open(Outputs* out, char* message, size_t size) {
    const CaptureOptions& o = *out->o;
    if (!prepare_files(out, message, size)) return false;
    if (o.png_dir && !prepare_png_dir(out, message, size)) return false;
    if (o.wav) {
        const bool ok = wav_open(&out->wav, out->wav_out.write_path.c_str(), o.rate, out->channels);
        out->wav_open = out->wav.file != nullptr;
        if (!ok) return say(message, size, "cannot write %s: %s", o.wav, std::strerror(errno));
    }
    if (o.video) {
        const bool ok = video_open(&out->video, outputs_video_settings(*out));
        out->video_open = true;
        if (!ok) return say(message, size, "cannot write %s: %s", o.video, out->video.error);
    }
    return true;
}

bool outputs_write(Outputs* out, const Job& j, char* message, size_t size) {
    const CaptureOptions& o = *out->o;
    if (j.sound_frames) {
        if (out->wav_open && !wav_write(&out->wav, j.sound.data(), j.sound_frames))
            return say(message, size, "cannot write %s: %s", o.wav, std::strerror(errno));
        if (out->video_open && !video_sound(&out->video, j.sound.data(), j.sound_frames))
            return say(message, size, "cannot write %s: %s", o.video, out->video.error);
    }
    if (!j.has_picture) return true;
    const bool enlarged =
        o.video && !out->layout.aspect && video_takes_enlarged(&out->video, out->layout.scale);
    if (o.png_dir || (o.video && !enlarged))
        layout_enlarge(j.source.data(), j.sw, j.sh, out->layout, out->picture.data());
    if (o.png_dir) {
        const std::string path = frame_path(*out, j.index);
        ++out->png_started;
        errno = 0;
        if (!write_png(outfile_temporary_name(path).c_str(), out->picture.data(), out->width,
                       out->height))
            return say(message, size, "cannot write %s: %s", path.c_str(), png_error());
    }
    if (o.video) {
        const bool ok = enlarged ? video_picture_enlarged(&out->video, j.source.data(), j.sw, j.sh,
                                                          out->layout.scale, j.units)
                                 : video_picture(&out->video, out->picture.data(), j.units);
        if (!ok) return say(message, size, "cannot write %s: %s", o.video, out->video.error);
    }
    return true;
}

bool outputs_write_still(Outputs* out, int i, const OfflineFrame& f, char* message, size_t size) {
    out->still.resize(static_cast<size_t>(out->width) * out->height);
    layout_picture(f, out->layout, out->still.data());
    errno = 0;
    if (write_png(out->still_out[i].write_path.c_str(), out->still.data(), out->width, out->height))
        return true;
    return say(message, size, "cannot write %s: %s", out->o->stills[i].path, png_error());
}

bool outputs_close(Outputs* out, uint64_t frames, uint64_t end_units, char* message, size_t size) {
    if (!finish_files(out, end_units, message, size)) return false;
    // Everything is written: now into place.
    OutFile* outs[2 + MAX_STILLS] = {&out->video_out, &out->wav_out};
    int n = 2;
    for (int i = 0; i < out->o->still_count; ++i) outs[n++] = &out->still_out[i];
    for (int i = 0; i < n; ++i)
        if (!outfile_commit(outs[i]))
            return say(message, size, "cannot write %s: %s", outs[i]->name.c_str(),
                       std::strerror(errno));
    const char* dir = out->o->png_dir;
    if (dir && !commit_frames(out, message, size)) return false;
    if (dir && !out->png_dir_created && !remove_stale_frames(*out, frames))
        return say(message, size, "cannot clear %s of an earlier run's frames: %s", dir,
                   std::strerror(errno));
    return true;
}

void outputs_remove(Outputs* out) {
    if (out->wav_open) wav_abandon(&out->wav);
    if (out->video_open) video_free(&out->video);
    out->wav_open = out->video_open = false;
    outfile_discard(&out->video_out);
    outfile_discard(&out->wav_out);
    for (OutFile& f : out->still_out) outfile_discard(&f);
    for (uint64_t i = 0; i < out->png_started; ++i)
        unlink(outfile_temporary_name(frame_path(*out, i)).c_str());
    out->png_started = 0;
    if (out->png_dir_created) rmdir(out->o->png_dir);
}

} // namespace vantor
