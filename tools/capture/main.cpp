// vantor-capture: renders the show offline on a virtual clock, exactly and
// faster than real time.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/frame.h"
#include "core/settings.h"
#include "core/timeline.h"
#include "music/song.h"
#include "platform/offline/offline.h"
#include "platform/platform.h"
#include "tools/capture/dump_precalc.h"

using namespace vantor;

namespace {

const char usage[] =
    "Usage: vantor-capture [OPTIONS]\n"
    "Renders the show offline on a virtual clock, frame by frame.\n"
    "\n"
    "  --hashes        print one line per presented frame:\n"
    "                  <frame> <music position, 4 hex digits> <picture hash, 16 hex digits>\n"
    "  --fps N         frames per second of the virtual clock, 1 to 240 (default 60)\n"
    "  --dump-song FILE\n"
    "                  write the song image with its synthesized samples, exactly\n"
    "                  what the player loads, to FILE and exit\n"
    "  --dump-precalc DIR\n"
    "                  run the start-up precalculation and write each array it\n"
    "                  builds into DIR as a raw file named after it, then exit\n"
    "  --help          show this text\n";

struct Options {
    bool hashes = false;
    int fps = 60;
    const char* dump_song = nullptr;
    const char* dump_precalc = nullptr;
};

[[noreturn]] void fail(const char* fmt, const char* arg) {
    std::fprintf(stderr, "vantor-capture: ");
    std::fprintf(stderr, fmt, arg);
    std::fprintf(stderr, "\nTry 'vantor-capture --help'.\n");
    std::exit(2);
}

bool parse_int(const char* text, long lo, long hi, int* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (!std::strcmp(a, "--hashes")) {
            o.hashes = true;
        } else if (!std::strcmp(a, "--fps")) {
            if (i + 1 >= argc) fail("%s needs a value", a);
            if (!parse_int(argv[++i], 1, 240, &o.fps))
                fail("--fps must be a whole number from 1 to 240, not '%s'", argv[i]);
        } else if (!std::strcmp(a, "--dump-song")) {
            if (i + 1 >= argc) fail("%s needs a file name", a);
            o.dump_song = argv[++i];
        } else if (!std::strcmp(a, "--dump-precalc")) {
            if (i + 1 >= argc) fail("%s needs a directory", a);
            o.dump_precalc = argv[++i];
        } else {
            fail("unknown option '%s'", a);
        }
    }
    return o;
}

void print_hash(const OfflineFrame& frame, void*) {
    static uint32_t picture[SCREEN_PIXELS];
    offline_frame_picture(frame, picture);
    std::printf("%" PRIu64 " %04X %016" PRIx64 "\n", frame.number, frame.position,
                picture_hash(picture));
}

// The image as start_music hands it to the player: laid out and synthesized.
int dump_song(const char* path) {
    synthesize_samples(); // lays the image out first
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "vantor-capture: cannot write '%s': %s\n", path, std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(song_image, 1, SONG_IMAGE_SIZE, f) == SONG_IMAGE_SIZE;
    const int saved_errno = errno;
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "vantor-capture: cannot write '%s': %s\n", path,
                     std::strerror(written ? errno : saved_errno));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    if (o.dump_song) return dump_song(o.dump_song);
    if (o.dump_precalc) return dump_precalc(o.dump_precalc) ? 0 : 1;
    offline_configure(o.fps, 32);
    if (o.hashes) offline_set_sink(print_hash, nullptr);
    if (!setup_display()) return 1;
    run_demo();
    std::fflush(stdout);
    return 0;
}
