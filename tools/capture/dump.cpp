#include "tools/capture/dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "music/song.h"
#include "tools/capture/capture.h"

namespace vantor {

namespace {

void discard_all(std::vector<DumpFile>* files) {
    for (DumpFile& f : *files) outfile_discard(&f.out);
}

} // namespace

bool dump_begin(std::vector<DumpFile>* files, bool force) {
    // Before the first file is made, so that no interruption finds one.
    catch_signals();
    char message[600];
    for (DumpFile& f : *files) {
        if (outfile_prepare(&f.out, f.path.c_str(), force, message, sizeof message)) continue;
        discard_all(files);
        std::fprintf(stderr, "vantor-capture: %s\n", message);
        return false;
    }
    return true;
}

int dump_finish(std::vector<DumpFile>* files) {
    char message[600] = "";
    bool ok = true;
    for (DumpFile& f : *files)
        if (ok && !interrupt_requested())
            ok = outfile_write_whole(f.out, f.data, f.bytes, message, sizeof message);
    if (ok && interrupt_requested()) {
        discard_all(files);
        std::fprintf(stderr, "vantor-capture: interrupted; nothing was kept\n");
        return EXIT_INTERRUPTED;
    }
    for (DumpFile& f : *files)
        if (ok && !outfile_commit(&f.out))
            ok = say(message, sizeof message, "cannot write %s: %s", f.path.c_str(),
                     std::strerror(errno));
    if (ok) return EXIT_CAPTURED;
    discard_all(files);
    std::fprintf(stderr, "vantor-capture: %s\n", message);
    return EXIT_FAILED;
}

int dump_song(const char* path, bool force) {
    std::vector<DumpFile> files(1);
    files[0].path = path;
    if (!dump_begin(&files, force)) return EXIT_FAILED;
    synthesize_samples(); // lays the image out first
    files[0].data = song_image;
    files[0].bytes = SONG_IMAGE_SIZE;
    return dump_finish(&files);
}

} // namespace vantor
