#include "tools/capture/options.h"
#include "tools/capture/outfile.h"

#include <getopt.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "music/song_data.h"

namespace vantor {

namespace {

// How an option's value is taken.
enum class Take { help, flag, number, rate, mark, text, still };

// One option of the command line: what getopt_long is given, what the value
// sets, and its lines in --help. A row without a name is a heading of --help.
struct OptionRow {
    const char* name = nullptr; // without the dashes
    char short_name = 0;
    const char* value = nullptr; // the value's name in --help; nullptr: no value
    Take take = Take::flag;
    bool CaptureOptions::*flag = nullptr;
    int CaptureOptions::*number = nullptr;
    const char* CaptureOptions::*text = nullptr;
    ShowMark CaptureOptions::*mark = nullptr;
    int lo = 0, hi = 0;    // the range of a number
    const char* help = ""; // lines, each ended by '\n'
};

using O = CaptureOptions;

// A row a line or two, as the help reads.
// clang-format off
const OptionRow option_rows[] = {
    {.help = "What to capture:\n"},
    {.name = "from", .value = "MARK", .take = Take::mark, .mark = &O::from,
     .help = "start of the stretch (default: the start of the show)\n"},
    {.name = "to", .value = "MARK", .take = Take::mark, .mark = &O::to,
     .help = "end of the stretch (default: the end of the show)\n"
             "MARK is a song position, (order << 8) | row in hex as\n"
             "0x1200 (order 0..38, row 0..127), or a scene number 1..14.\n"
             "--from takes the first frame presented at or after the\n"
             "position, or the first frame of the scene; --to stops before\n"
             "the first frame at or after the position, or after the last\n"
             "frame of the scene.\n"},
    {.name = "fps", .value = "N", .take = Take::number, .number = &O::fps, .lo = 1, .hi = 240,
     .help = "frames per second of the virtual clock, 1 to 240 (default 60):\n"
             "the show as a screen of that rate shows it, its effects\n"
             "stepping once a frame\n"},
    {.name = "sample", .value = "N", .take = Take::number, .number = &O::sample, .lo = 1,
     .hi = 240,
     .help = "run the clock at N frames per second (more than --fps) and\n"
             "keep the frame on screen at every 1/fps: the show as a\n"
             "screen of N Hz shows it, at fewer frames (--sample 60 with\n"
             "--fps 30 keeps every second frame of the 60 fps show)\n"},
    {.help = "Outputs (any number of them together):\n"},
    {.name = "video", .value = "FILE", .take = Take::text, .text = &O::video,
     .help = "a video with sound; the container follows the file name\n"
             "(.mp4, .mkv, .mov, .webm, .gif, ...). For .mp4 the default is\n"
             "H.264 (High profile, 4:2:0) and AAC at a quality that keeps the\n"
             "pixel art crisp: what browsers, phones and editors play.\n"
             "A frame in every 1/fps slot (a constant rate; a picture held\n"
             "while a scene waits is repeated, so picture and sound stay in\n"
             "step); GIF at most 50 frames a second\n"},
    {.name = "png", .value = "DIR", .take = Take::text, .text = &O::png_dir,
     .help = "every frame as DIR/00000.png, DIR/00001.png, ...\n"},
    {.name = "wav", .value = "FILE", .take = Take::text, .text = &O::wav,
     .help = "the sound as 16-bit PCM\n"},
    {.name = "still", .value = "MARK FILE", .take = Take::still,
     .help = "the first frame presented at or after MARK as a PNG file\n"
             "(may be given up to 16 times)\n"},
    {.name = "hashes", .flag = &O::hashes,
     .help = "one line per frame on standard output:\n"
             "<frame> <music position, 4 hex digits> <picture hash, 16 hex digits>\n"},
    {.help = "Layout of pictures and video:\n"},
    {.name = "scale", .value = "N", .take = Take::number, .number = &O::scale, .lo = 1, .hi = 16,
     .help = "the 320x200 picture enlarged N times (1 to 16), every pixel\n"
             "an N x N block; default 2 with --video (whole 2x2 blocks stay\n"
             "crisp in 4:2:0 video), else 1\n"},
    {.name = "aspect", .flag = &O::aspect,
     .help = "the pixel aspect of a 4:3 screen: 320x200 becomes 320x240\n"
             "(times --scale), rows repeated by nearest neighbour\n"},
    {.name = "fullscreen", .flag = &O::fullscreen,
     .help = "the 640x480 full-screen picture: every pixel a single dot\n"
             "on every second column and row, centred\n"},
    {.help = "Sound:\n"},
    {.name = "rate", .value = "HZ", .take = Take::rate, .number = &O::rate,
     .help = "11025, 22050, 44100 or 48000 (default 44100)\n"},
    {.name = "mono", .flag = &O::mono, .help = "one channel instead of two\n"},
    {.help = "Video encoding:\n"},
    {.name = "preset", .value = "NAME", .take = Take::text, .text = &O::preset,
     .help = "the usual targets; options given as well win over its parts:\n"
             "web      1920x1200 (--scale 6), 60 fps, H.264 4:2:0 crf 22\n"
             "         (x264 ultrafast) and AAC 192 kbit/s, for uploading (.mp4)\n"
             "archive  320x200, 60 fps, lossless: FFmpeg's Huffyuv (ffvhuff,\n"
             "         RGB) and FLAC, the quickest to write (.mkv)\n"
             "preview  640x400, 30 fps, H.264 4:2:0 crf 26 (x264 superfast)\n"
             "         and AAC 96 kbit/s, small and quick (.mp4): every\n"
             "         second frame of the 60 fps show (--sample 60)\n"},
    {.name = "vfr", .flag = &O::vfr,
     .help = "a variable frame rate instead: each frame lasts exactly as long\n"
             "as it was shown (not for GIF, whose delays are whole\n"
             "hundredths of a second)\n"},
    {.name = "lossless", .flag = &O::lossless,
     .help = "an encoding that keeps every pixel and sample exactly\n"
             "(H.264 in RGB at quantizer 0 where the container takes it,\n"
             "else FFV1 or PNG; FLAC, ALAC or PCM sound)\n"},
    {.name = "vcodec", .value = "NAME", .take = Take::text, .text = &O::video_codec,
     .help = "a video encoder of libavcodec by name (libx264, libvpx-vp9, ffv1, ...)\n"},
    {.name = "acodec", .value = "NAME", .take = Take::text, .text = &O::audio_codec,
     .help = "a sound encoder of libavcodec by name (aac, libopus, flac, ...)\n"},
    {.name = "pix-fmt", .value = "NAME", .take = Take::text, .text = &O::pixel_format,
     .help = "the pixel format given to the video encoder (yuv420p, yuv444p, ...);\n"
             "by default yuv420p where the encoder takes it, which plays\n"
             "everywhere. Where a pixel of the show is no whole 2x2 block\n"
             "(an odd --scale, --aspect but at multiples of 10, --fullscreen\n"
             "at scale 1) a note says that colour edges blur; yuv444p keeps\n"
             "them, but few players decode it\n"},
    {.name = "crf", .value = "N", .take = Take::number, .number = &O::crf, .lo = 0, .hi = 63,
     .help = "constant-quality level for encoders that have one, 0 to 63\n"
             "(default 12 for H.264)\n"},
    {.help = "Start-up data instead of the show:\n"},
    {.name = "dump-song", .value = "FILE", .take = Take::text, .text = &O::dump_song,
     .help = "write the song image with its synthesized samples, exactly\n"
             "what the player loads, to FILE and exit\n"},
    {.name = "dump-precalc", .value = "DIR", .take = Take::text, .text = &O::dump_precalc,
     .help = "run the start-up precalculation and write each array it\n"
             "builds into DIR as a raw file named after it, then exit\n"},
    {.help = "Other:\n"},
    {.name = "force", .flag = &O::force, .help = "overwrite existing output files\n"},
    {.name = "quiet", .flag = &O::quiet,
     .help = "no progress bar and no summary on standard error\n"},
    {.name = "help", .short_name = 'h', .take = Take::help, .help = "show this text\n"},
};
// clang-format on
constexpr int ROW_COUNT = sizeof option_rows / sizeof option_rows[0];

const char USAGE_HEAD[] =
    "Usage: vantor-capture [OPTIONS]\n"
    "Renders the show offline on a virtual clock, frame by frame, exactly and faster\n"
    "than real time. Every run gives the same pictures and the same sound.\n";

const char USAGE_TAIL[] =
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

// The option's column of --help is this wide; its text starts after it.
constexpr size_t HELP_INDENT = 22;

} // namespace

std::string capture_usage() {
    std::string text = USAGE_HEAD;
    for (const OptionRow& r : option_rows) {
        if (!r.name) {
            text += "\n";
            text += r.help;
            continue;
        }
        std::string left = "  ";
        if (r.short_name) left += std::string("-") + r.short_name + ", ";
        left += std::string("--") + r.name;
        if (r.value) left += std::string(" ") + r.value;
        left.resize(std::max(left.size() + 2, HELP_INDENT), ' ');
        // The first line beside the option, the others below it.
        for (const char* line = r.help; *line;) {
            const char* end = std::strchr(line, '\n');
            text += line == r.help ? left : std::string(HELP_INDENT, ' ');
            text.append(line, end + 1);
            line = end + 1;
        }
    }
    return text + USAGE_TAIL;
}

std::vector<CaptureOptionName> capture_option_names() {
    std::vector<CaptureOptionName> names;
    for (const OptionRow& r : option_rows)
        if (r.name) names.push_back({r.name, r.short_name, r.value});
    return names;
}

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

// "a, b or c": a list as a message names it.
std::string one_of(const std::vector<std::string>& names) {
    std::string text;
    for (size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
    return text;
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

// Whether from lies before to; marks of different kinds are not compared.
bool marks_in_order(const ShowMark& from, const ShowMark& to) {
    if (from.kind == MarkKind::none || to.kind == MarkKind::none || from.kind != to.kind)
        return true;
    return from.kind == MarkKind::position ? from.value < to.value : from.value <= to.value;
}

// A command line being read: the options so far, which rows were given, and
// the message of the first refusal.
struct Reading {
    CaptureOptions* o;
    bool given[ROW_COUNT] = {};
    char* message;
    size_t size;
};

bool given(const Reading& r, const char* name) {
    for (int k = 0; k < ROW_COUNT; ++k)
        if (option_rows[k].name && is(option_rows[k].name, name)) return r.given[k];
    return false;
}

// getopt_long returns this plus the row's index for a long option.
constexpr int ROW_CODE = 256;

// Takes the value (or values) of the option in row k; optind is past the
// option and its first value.
bool take_value(Reading* r, int k, const char* value, int argc, char** argv) {
    const OptionRow& row = option_rows[k];
    CaptureOptions* o = r->o;
    const std::string option = std::string("--") + row.name;
    r->given[k] = true;
    switch (row.take) {
    case Take::help: // never here: --help ends the reading
        return true;
    case Take::flag:
        o->*row.flag = true;
        return true;
    case Take::number:
        if (parse_int(value, row.lo, row.hi, &(o->*row.number))) return true;
        return say(r->message, r->size, "%s must be a whole number from %d to %d, not '%s'",
                   option.c_str(), row.lo, row.hi, value);
    case Take::rate: {
        int rate = 0;
        if (parse_int(value, 1, 1000000, &rate) && rate_index_of(rate) >= 0) {
            o->*row.number = rate;
            return true;
        }
        std::vector<std::string> rates;
        for (int rate_k : sample_rates) rates.push_back(std::to_string(rate_k));
        return say(r->message, r->size, "%s must be %s, not '%s'", option.c_str(),
                   one_of(rates).c_str(), value);
    }
    case Take::mark:
        return mark_from_text(option.c_str(), value, &(o->*row.mark), r->message, r->size);
    case Take::text:
        if (!*value) return say(r->message, r->size, "%s needs a non-empty value", option.c_str());
        if (o->*row.text) return say(r->message, r->size, "%s is given twice", option.c_str());
        o->*row.text = value;
        return true;
    case Take::still: {
        // The second value is the argument after the first.
        if (optind >= argc) return say(r->message, r->size, "--still needs two values");
        if (o->still_count == MAX_STILLS)
            return say(r->message, r->size, "at most %d --still options", MAX_STILLS);
        StillRequest& s = o->stills[o->still_count];
        if (!mark_from_text("--still", value, &s.at, r->message, r->size)) return false;
        s.path = argv[optind++];
        if (!*s.path) return say(r->message, r->size, "--still needs a file name");
        ++o->still_count;
        return true;
    }
    }
    return false;
}

// The refusal of what getopt_long did not take: arg is the argument it stopped at.
bool refuse_option(const Reading& r, int code, const char* arg) {
    if (code >= ROW_CODE) {
        const OptionRow& row = option_rows[code - ROW_CODE];
        if (!row.value) return say(r.message, r.size, "--%s takes no value", row.name);
        return say(r.message, r.size, "--%s needs %s", row.name,
                   row.take == Take::still ? "two values" : "a value");
    }
    if (code) return say(r.message, r.size, "unknown option '-%c'", code);
    // A long option unknown, or the beginning of several.
    const std::string typed(arg, std::strcspn(arg, "="));
    std::vector<std::string> matches;
    for (const OptionRow& row : option_rows)
        if (row.name && std::strncmp(row.name, typed.c_str() + 2, typed.size() - 2) == 0)
            matches.push_back(std::string("--") + row.name);
    if (matches.size() > 1 && typed.size() > 2)
        return say(r.message, r.size, "option '%s' is ambiguous: %s", typed.c_str(),
                   one_of(matches).c_str());
    return say(r.message, r.size, "unknown option '%s'", typed.c_str());
}

// Reads argv through getopt_long into r; true for a command line to check
// further, with *help set when --help was asked for.
bool read_arguments(int argc, char** argv, Reading* r, bool* help) {
    option longs[ROW_COUNT + 1] = {};
    int n = 0;
    for (int k = 0; k < ROW_COUNT; ++k)
        if (option_rows[k].name)
            longs[n++] = {option_rows[k].name,
                          option_rows[k].value ? required_argument : no_argument, nullptr,
                          ROW_CODE + k};
    optind = 0; // start afresh: the parser keeps state between calls
    opterr = 0; // the refusal is ours, one line
    for (;;) {
        const int code = getopt_long(argc, argv, ":h", longs, nullptr);
        if (code == -1) break;
        if (code == ':' || code == '?') return refuse_option(*r, optopt, argv[optind - 1]);
        const int k = code - ROW_CODE;
        if (code == 'h' || option_rows[k].take == Take::help) {
            *help = true;
            return true;
        }
        if (!take_value(r, k, optarg, argc, argv)) return false;
    }
    if (optind < argc)
        return say(r->message, r->size, "unexpected argument '%s': options only", argv[optind]);
    return true;
}

bool check_combinations(const Reading& r) {
    const CaptureOptions* o = r.o;
    if (!marks_in_order(o->from, o->to))
        return say(r.message, r.size, "the stretch is empty: --from must lie before --to");
    if (o->aspect && o->fullscreen)
        return say(r.message, r.size,
                   "--aspect and --fullscreen exclude each other: the full-screen "
                   "picture already has the 4:3 shape");
    if (!o->video && (o->lossless || o->video_codec || o->audio_codec || o->pixel_format ||
                      o->crf >= 0 || o->preset || o->vfr))
        return say(r.message, r.size, "the video encoding options need --video FILE");
    return true;
}

// Every part the command line leaves open comes from the preset named.
bool apply_preset(Reading* r) {
    CaptureOptions* o = r->o;
    const CapturePreset* p = nullptr;
    std::vector<std::string> names;
    for (const CapturePreset& c : capture_presets) {
        if (is(o->preset, c.name)) p = &c;
        names.push_back(c.name);
    }
    if (!p)
        return say(r->message, r->size, "unknown preset '%s': choose %s", o->preset,
                   one_of(names).c_str());
    // Until here o->lossless is what the command line said.
    if (!given(*r, "scale")) o->scale = p->scale;
    if (!given(*r, "fps")) o->fps = p->fps;
    if (!o->video_codec) o->video_codec = p->video_codec;
    if (!o->audio_codec) o->audio_codec = p->audio_codec;
    if (!o->pixel_format && !o->lossless) o->pixel_format = p->pixel_format;
    if (o->crf < 0 && !o->lossless) o->crf = p->crf;
    o->encoder_speed = p->encoder_speed;
    o->audio_bitrate = p->audio_bitrate;
    o->lossless = o->lossless || p->lossless;
    // A faster clock only where it is faster than the rate asked for.
    if (!given(*r, "sample") && p->sample > o->fps) o->sample = p->sample;
    return true;
}

// The clock, the scale and what is left to refuse once the preset is in.
bool settle(Reading* r) {
    CaptureOptions* o = r->o;
    if (given(*r, "sample") && o->sample < o->fps)
        return say(r->message, r->size,
                   "--sample %d is slower than --fps %d: it must be at least as fast", o->sample,
                   o->fps);
    if (o->sample == o->fps) o->sample = 0;
    if (o->vfr && o->video && is_gif_name(o->video))
        return say(r->message, r->size,
                   "--vfr does not work for GIF: its delays are whole hundredths of a second, "
                   "so it keeps a constant rate");
    // One pixel of the show stays a whole 2x2 block of the 4:2:0 colour planes.
    if (o->video && !o->preset && !given(*r, "scale")) o->scale = 2;
    if (o->dump_song || o->dump_precalc) return true;
    if (!o->hashes && !o->video && !o->png_dir && !o->wav && o->still_count == 0)
        return say(r->message, r->size,
                   "nothing to capture: choose --video, --png, --wav, --still or --hashes");
    return true;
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
    Reading r{o, {}, message, size};
    bool help = false;
    if (!read_arguments(argc, argv, &r, &help)) return ParseResult::error;
    if (help) return ParseResult::help;
    if (!check_combinations(r)) return ParseResult::error;
    if (o->preset && !apply_preset(&r)) return ParseResult::error;
    return settle(&r) ? ParseResult::run : ParseResult::error;
}

} // namespace vantor
