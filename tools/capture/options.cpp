#include "tools/capture/options.h"
#include "tools/capture/outfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/settings.h"
#include "music/song_data.h"

namespace vantor {

const char capture_usage[] =
    "Usage: vantor-capture [OPTIONS]\n"
    "Renders the show offline on a virtual clock, frame by frame, exactly and faster\n"
    "than real time. Every run gives the same pictures and the same sound.\n"
    "\n"
    "What to capture:\n"
    "  --from MARK         start of the stretch (default: the start of the show)\n"
    "  --to MARK           end of the stretch (default: the end of the show)\n"
    "                      MARK is a song position, (order << 8) | row in hex as\n"
    "                      0x1200 (order 0..38, row 0..127), or a scene number 1..14.\n"
    "                      --from takes the first frame presented at or after the\n"
    "                      position, or the first frame of the scene; --to stops before\n"
    "                      the first frame at or after the position, or after the last\n"
    "                      frame of the scene.\n"
    "  --fps N             frames per second of the virtual clock, 1 to 240 (default 60):\n"
    "                      the show as a screen of that rate shows it, its effects\n"
    "                      stepping once a frame\n"
    "  --sample N          run the clock at N frames per second (more than --fps) and\n"
    "                      keep the frame on screen at every 1/fps: the show as a\n"
    "                      screen of N Hz shows it, at fewer frames (--sample 60 with\n"
    "                      --fps 30 keeps every second frame of the 60 fps show)\n"
    "\n"
    "Outputs (any number of them together):\n"
    "  --video FILE        a video with sound; the container follows the file name\n"
    "                      (.mp4, .mkv, .mov, .webm, .gif, ...). For .mp4 the default is\n"
    "                      H.264 (High profile, 4:2:0) and AAC at a quality that keeps the\n"
    "                      pixel art crisp: what browsers, phones and editors play.\n"
    "                      A frame in every 1/fps slot (a constant rate; a picture held\n"
    "                      while a scene waits is repeated, so picture and sound stay in\n"
    "                      step); GIF at most 50 frames a second\n"
    "  --png DIR           every frame as DIR/00000.png, DIR/00001.png, ...\n"
    "  --wav FILE          the sound as 16-bit PCM\n"
    "  --still MARK FILE   the first frame presented at or after MARK as a PNG file\n"
    "                      (may be given up to 16 times)\n"
    "  --hashes            one line per frame on standard output:\n"
    "                      <frame> <music position, 4 hex digits> <picture hash, 16 hex digits>\n"
    "\n"
    "Layout of pictures and video:\n"
    "  --scale N           the 320x200 picture enlarged N times (1 to 16), every pixel\n"
    "                      an N x N block; default 2 with --video (whole 2x2 blocks stay\n"
    "                      crisp in 4:2:0 video), else 1\n"
    "  --aspect            the pixel aspect of a 4:3 screen: 320x200 becomes 320x240\n"
    "                      (times --scale), rows repeated by nearest neighbour\n"
    "  --fullscreen        the 640x480 full-screen picture: every pixel a single dot\n"
    "                      on every second column and row, centred\n"
    "\n"
    "Sound:\n"
    "  --rate HZ           11025, 22050, 44100 or 48000 (default 44100)\n"
    "  --mono              one channel instead of two\n"
    "\n"
    "Video encoding:\n"
    "  --preset NAME       the usual targets; options given as well win over its parts:\n"
    "                      web      1920x1200 (--scale 6), 60 fps, H.264 4:2:0 crf 22\n"
    "                               (x264 ultrafast) and AAC 192 kbit/s, for uploading (.mp4)\n"
    "                      archive  320x200, 60 fps, lossless: FFmpeg's Huffyuv (ffvhuff,\n"
    "                               RGB) and FLAC, the quickest to write (.mkv)\n"
    "                      preview  640x400, 30 fps, H.264 4:2:0 crf 26 (x264 superfast)\n"
    "                               and AAC 96 kbit/s, small and quick (.mp4): every\n"
    "                               second frame of the 60 fps show (--sample 60)\n"
    "  --vfr               a variable frame rate instead: each frame lasts exactly as long\n"
    "                      as it was shown (not for GIF, whose delays are whole\n"
    "                      hundredths of a second)\n"
    "  --lossless          an encoding that keeps every pixel and sample exactly\n"
    "                      (H.264 in RGB at quantizer 0 where the container takes it,\n"
    "                      else FFV1 or PNG; FLAC, ALAC or PCM sound)\n"
    "  --vcodec NAME       a video encoder of libavcodec by name (libx264, libvpx-vp9, ffv1, ...)\n"
    "  --acodec NAME       a sound encoder of libavcodec by name (aac, libopus, flac, ...)\n"
    "  --pix-fmt NAME      the pixel format given to the video encoder (yuv420p, yuv444p, ...);\n"
    "                      by default yuv420p where the encoder takes it, which plays\n"
    "                      everywhere. Where a pixel of the show is no whole 2x2 block\n"
    "                      (an odd --scale, --aspect but at multiples of 10, --fullscreen\n"
    "                      at scale 1) a note says that colour edges blur; yuv444p keeps\n"
    "                      them, but few players decode it\n"
    "  --crf N             constant-quality level for encoders that have one, 0 to 63\n"
    "                      (default 12 for H.264)\n"
    "\n"
    "Start-up data instead of the show:\n"
    "  --dump-song FILE    write the song image with its synthesized samples, exactly\n"
    "                      what the player loads, to FILE and exit\n"
    "  --dump-precalc DIR  run the start-up precalculation and write each array it\n"
    "                      builds into DIR as a raw file named after it, then exit\n"
    "\n"
    "Other:\n"
    "  --force             overwrite existing output files\n"
    "  --quiet             no progress bar and no summary on standard error\n"
    "  --help              show this text\n"
    "\n"
    "Every file is written beside its name (.NAME.PID.part) and renamed into place\n"
    "only when the capture succeeds: a failed or interrupted (Ctrl-C) run leaves an\n"
    "earlier file of that name as it was. A device, pipe or socket named as --wav or\n"
    "--still output (/dev/stdout, a FIFO) is written as it is, never removed; --video\n"
    "needs a file. With --force, a --png folder afterwards holds exactly this run's\n"
    "frames: numbered frames of an earlier, longer run are removed. Encoder settings\n"
    "that cannot work (an encoder libavcodec lacks, a codec the container cannot hold,\n"
    "a pixel format the encoder refuses, a file name that names no container) and an\n"
    "unknown preset exit with status 2 before any file is made.\n"
    "The show renders ahead on one thread while the outputs are written on another;\n"
    "VANTOR_CAPTURE_THREADS=1 makes them take turns, with the same files.\n"
    "\n"
    "Examples:\n"
    "  vantor-capture --video show.mp4\n"
    "      the whole show as a 640x400 H.264 video with AAC sound\n"
    "  vantor-capture --preset web --video show.mp4\n"
    "      the whole show at 1920x1200, ready to upload\n"
    "  vantor-capture --from 6 --to 7 --fps 50 --png frames --wav sound.wav\n"
    "      scenes 6 and 7 at 50 frames per second as PNG files and a WAV file\n";

// web: x264's quickest preset is the one that keeps up with the show at
// 1920x1200 on two cores; its quality level was measured on scenes 2 and 3
// against a video site's own re-encode of the upload (see README.md).
// archive: FFV1 would be a quarter smaller but costs ten times as much a frame
// (4 ms against 0.4 ms here): beside the show on two cores it cannot keep to
// eight times real time.
const CapturePreset capture_presets[PRESET_COUNT] = {
    {"web", 6, 60, "libx264", "aac", "yuv420p", 22, "ultrafast", 192000, false, 0},
    {"archive", 1, 60, "ffvhuff", "flac", nullptr, -1, nullptr, 0, true, 0},
    // A preview looks like the show people will watch: the 60 fps show with
    // every second frame kept, not the show as a 30 Hz screen steps it.
    {"preview", 2, 30, "libx264", "aac", "yuv420p", 26, "superfast", 96000, false, 60},
};

namespace {

bool parse_int(const char* text, long lo, long hi, int* out) {
    if (!text || !*text || *text == ' ' || *text == '+') return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

bool is(const char* a, const char* name) {
    return std::strcmp(a, name) == 0;
}

bool is_gif_name(const char* path) {
    const size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".gif") == 0;
}

const char MARK_HELP[] = "a song position in hex like 0x1200 (order 0..38, row 0..127) or a "
                         "scene number 1..14";

bool mark_from_text(const char* option, const char* text, ShowMark* mark, char* message,
                    size_t size) {
    if (parse_show_mark(text, mark)) return true;
    // A well-formed hex position that the song does not have.
    unsigned value = 0;
    char tail = 0;
    if ((text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) &&
        std::sscanf(text + 2, "%4x%c", &value, &tail) == 1 && std::strlen(text) <= 6)
        return say(message, size,
                   "%s %s is no position of the song: orders run 0..38 (0x00..0x26), rows "
                   "0..127 (0x00..0x7F)",
                   option, text);
    return say(message, size, "%s needs %s, not '%s'", option, MARK_HELP, text);
}

// The position a mark stands for, for ordering two marks of the same kind.
bool marks_in_order(const ShowMark& from, const ShowMark& to) {
    if (from.kind == MarkKind::none || to.kind == MarkKind::none || from.kind != to.kind)
        return true;
    return from.kind == MarkKind::position ? from.value < to.value : from.value <= to.value;
}

} // namespace

bool parse_show_mark(const char* text, ShowMark* mark) {
    if (!text || !*text) return false;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* digits = text + 2;
        const size_t n = std::strlen(digits);
        if (n == 0 || n > 4) return false;
        int value = 0;
        for (size_t i = 0; i < n; ++i) {
            const char c = digits[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            value = value * 16 + d;
        }
        if ((value >> 8) >= SONG_ORDERS || (value & 0xFF) >= SONG_ROWS) return false;
        *mark = {MarkKind::position, value};
        return true;
    }
    int scene;
    if (!parse_int(text, 1, 14, &scene)) return false;
    *mark = {MarkKind::scene, scene};
    return true;
}

ParseResult parse_capture_options(int argc, char** argv, CaptureOptions* o, char* message,
                                  size_t size) {
    *o = CaptureOptions{};
    if (size) message[0] = 0;
    bool scale_given = false, fps_given = false, sample_given = false;
    // value(n): the n-th argument after the option, checked to exist.
    int i = 1;
    auto need = [&](int count) {
        if (i + count < argc) return true;
        return say(message, size, "%s needs %s", argv[i], count == 1 ? "a value" : "two values");
    };
    for (; i < argc; ++i) {
        const char* a = argv[i];
        if (is(a, "--help") || is(a, "-h")) {
            return ParseResult::help;
        } else if (is(a, "--hashes")) {
            o->hashes = true;
        } else if (is(a, "--force")) {
            o->force = true;
        } else if (is(a, "--quiet")) {
            o->quiet = true;
        } else if (is(a, "--aspect")) {
            o->aspect = true;
        } else if (is(a, "--fullscreen")) {
            o->fullscreen = true;
        } else if (is(a, "--mono")) {
            o->mono = true;
        } else if (is(a, "--lossless")) {
            o->lossless = true;
        } else if (is(a, "--vfr")) {
            o->vfr = true;
        } else if (is(a, "--fps")) {
            if (!need(1)) return ParseResult::error;
            fps_given = true;
            if (!parse_int(argv[++i], 1, 240, &o->fps)) {
                say(message, size, "--fps must be a whole number from 1 to 240, not '%s'", argv[i]);
                return ParseResult::error;
            }
        } else if (is(a, "--sample")) {
            if (!need(1)) return ParseResult::error;
            sample_given = true;
            if (!parse_int(argv[++i], 1, 240, &o->sample)) {
                say(message, size, "--sample must be a whole number from 1 to 240, not '%s'",
                    argv[i]);
                return ParseResult::error;
            }
        } else if (is(a, "--scale")) {
            if (!need(1)) return ParseResult::error;
            scale_given = true;
            if (!parse_int(argv[++i], 1, 16, &o->scale)) {
                say(message, size, "--scale must be a whole number from 1 to 16, not '%s'",
                    argv[i]);
                return ParseResult::error;
            }
        } else if (is(a, "--rate")) {
            if (!need(1)) return ParseResult::error;
            int r = 0;
            if (!parse_int(argv[++i], 1, 1000000, &r) ||
                rate_index_of(r) < 0) {
                say(message, size, "--rate must be 11025, 22050, 44100 or 48000, not '%s'",
                    argv[i]);
                return ParseResult::error;
            }
            o->rate = r;
        } else if (is(a, "--crf")) {
            if (!need(1)) return ParseResult::error;
            if (!parse_int(argv[++i], 0, 63, &o->crf)) {
                say(message, size, "--crf must be a whole number from 0 to 63, not '%s'", argv[i]);
                return ParseResult::error;
            }
        } else if (is(a, "--from") || is(a, "--to")) {
            if (!need(1)) return ParseResult::error;
            ShowMark* m = is(a, "--from") ? &o->from : &o->to;
            if (!mark_from_text(a, argv[++i], m, message, size)) return ParseResult::error;
        } else if (is(a, "--video") || is(a, "--png") || is(a, "--wav") || is(a, "--vcodec") ||
                   is(a, "--acodec") || is(a, "--pix-fmt") || is(a, "--dump-song") ||
                   is(a, "--dump-precalc") || is(a, "--preset")) {
            if (!need(1)) return ParseResult::error;
            const char* v = argv[++i];
            if (!*v) {
                say(message, size, "%s needs a non-empty value", a);
                return ParseResult::error;
            }
            const char** slot = is(a, "--video")          ? &o->video
                                : is(a, "--png")          ? &o->png_dir
                                : is(a, "--wav")          ? &o->wav
                                : is(a, "--vcodec")       ? &o->video_codec
                                : is(a, "--acodec")       ? &o->audio_codec
                                : is(a, "--dump-song")    ? &o->dump_song
                                : is(a, "--dump-precalc") ? &o->dump_precalc
                                : is(a, "--preset")       ? &o->preset
                                                          : &o->pixel_format;
            if (*slot) {
                say(message, size, "%s is given twice", a);
                return ParseResult::error;
            }
            *slot = v;
        } else if (is(a, "--still")) {
            if (!need(2)) return ParseResult::error;
            if (o->still_count == MAX_STILLS) {
                say(message, size, "at most %d --still options", MAX_STILLS);
                return ParseResult::error;
            }
            StillRequest& s = o->stills[o->still_count];
            if (!mark_from_text(a, argv[++i], &s.at, message, size)) return ParseResult::error;
            s.path = argv[++i];
            if (!*s.path) {
                say(message, size, "--still needs a file name");
                return ParseResult::error;
            }
            ++o->still_count;
        } else {
            say(message, size, "unknown option '%s'", a);
            return ParseResult::error;
        }
    }
    if (!marks_in_order(o->from, o->to)) {
        say(message, size, "the stretch is empty: --from must lie before --to");
        return ParseResult::error;
    }
    if (o->aspect && o->fullscreen) {
        say(message, size,
            "--aspect and --fullscreen exclude each other: the full-screen "
            "picture already has the 4:3 shape");
        return ParseResult::error;
    }
    if (!o->video && (o->lossless || o->video_codec || o->audio_codec || o->pixel_format ||
                      o->crf >= 0 || o->preset || o->vfr)) {
        say(message, size, "the video encoding options need --video FILE");
        return ParseResult::error;
    }
    if (o->preset) {
        const CapturePreset* p = nullptr;
        for (const CapturePreset& c : capture_presets)
            if (is(o->preset, c.name)) p = &c;
        if (!p) {
            // The names as the table lists them: "web, archive or preview".
            char names[100] = "";
            for (int k = 0; k < PRESET_COUNT; ++k) {
                const char* joint = k == 0 ? "" : k == PRESET_COUNT - 1 ? " or " : ", ";
                const size_t len = std::strlen(names);
                std::snprintf(names + len, sizeof names - len, "%s%s", joint,
                              capture_presets[k].name);
            }
            say(message, size, "unknown preset '%s': choose %s", o->preset, names);
            return ParseResult::error;
        }
        // Every part the command line leaves open comes from the preset; until
        // here o->lossless is what the command line said.
        if (!scale_given) o->scale = p->scale;
        if (!fps_given) o->fps = p->fps;
        if (!o->video_codec) o->video_codec = p->video_codec;
        if (!o->audio_codec) o->audio_codec = p->audio_codec;
        if (!o->pixel_format && !o->lossless) o->pixel_format = p->pixel_format;
        if (o->crf < 0 && !o->lossless) o->crf = p->crf;
        o->encoder_speed = p->encoder_speed;
        o->audio_bitrate = p->audio_bitrate;
        o->lossless = o->lossless || p->lossless;
        // A faster clock only where it is faster than the rate asked for.
        if (!sample_given && p->sample > o->fps) o->sample = p->sample;
    }
    if (sample_given && o->sample < o->fps) {
        say(message, size, "--sample %d is slower than --fps %d: it must be at least as fast",
            o->sample, o->fps);
        return ParseResult::error;
    }
    if (o->sample == o->fps) o->sample = 0;
    if (o->vfr && o->video && is_gif_name(o->video)) {
        say(message, size,
            "--vfr does not work for GIF: its delays are whole hundredths of a second, "
            "so it keeps a constant rate");
        return ParseResult::error;
    }
    // One pixel of the show stays a whole 2x2 block of the 4:2:0 colour planes.
    if (o->video && !o->preset && !scale_given) o->scale = 2;
    if (o->dump_song || o->dump_precalc) return ParseResult::run;
    if (!o->hashes && !o->video && !o->png_dir && !o->wav && o->still_count == 0) {
        say(message, size, "nothing to capture: choose --video, --png, --wav, --still or --hashes");
        return ParseResult::error;
    }
    return ParseResult::run;
}

} // namespace vantor
