// vantor-capture: renders the show offline on a virtual clock, exactly and
// faster than real time, to video, pictures and sound; or writes the start-up
// data (song image, precalculated arrays) for comparison.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "music/song.h"
#include "tools/capture/capture.h"
#include "tools/capture/dump_precalc.h"
#include "tools/capture/options.h"

using namespace vantor;

namespace {

// The image as start_music hands it to the player: laid out and synthesized.
int dump_song(const char* path) {
    synthesize_samples(); // lays the image out first
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "vantor-capture: cannot write '%s': %s\n", path, std::strerror(errno));
        return EXIT_FAILED;
    }
    const bool written = std::fwrite(song_image, 1, SONG_IMAGE_SIZE, f) == SONG_IMAGE_SIZE;
    const int saved_errno = errno;
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "vantor-capture: cannot write '%s': %s\n", path,
                     std::strerror(written ? errno : saved_errno));
        return EXIT_FAILED;
    }
    return EXIT_CAPTURED;
}

} // namespace

int main(int argc, char** argv) {
    CaptureOptions options;
    char message[512];
    switch (parse_capture_options(argc, argv, &options, message, sizeof message)) {
    case ParseResult::help:
        std::fputs(capture_usage().c_str(), stdout);
        return EXIT_CAPTURED;
    case ParseResult::error:
        std::fprintf(stderr, "vantor-capture: %s (see --help)\n", message);
        return EXIT_BAD_ARGUMENTS;
    case ParseResult::run:
        break;
    }
    if (options.dump_song) return dump_song(options.dump_song);
    if (options.dump_precalc)
        return dump_precalc(options.dump_precalc) ? EXIT_CAPTURED : EXIT_FAILED;
    return run_capture(options);
}
