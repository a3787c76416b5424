// The start-up data written instead of the show (--dump-song, --dump-precalc):
// files written whole from memory. Each is begun beside its name before the
// work that fills it, and all are renamed into place once every one is
// written, so that a failed or interrupted dump keeps none of them and leaves
// an earlier file of that name as it was.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "tools/capture/outfile.h"

namespace vantor {

struct DumpFile {
    std::string path;
    const void* data = nullptr; // filled in once the work is done
    size_t bytes = 0;
    OutFile out;
};

// Checks every path and begins its file; false, after a message on standard
// error and with nothing left behind, when one cannot be written or exists
// without force.
bool dump_begin(std::vector<DumpFile>* files, bool force);
// Writes every file and renames them into place, or after a failure or an
// interruption removes them. Returns the tool's exit status.
int dump_finish(std::vector<DumpFile>* files);

// --dump-song: the song image as start_music hands it to the player, laid out
// and synthesized. Returns the tool's exit status.
int dump_song(const char* path, bool force);

} // namespace vantor
