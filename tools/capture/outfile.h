// An output written beside its name and renamed into place only when the run
// succeeds, so that a failed or interrupted run leaves the file of that name as
// it was. Devices, pipes, sockets and the tool's own standard streams (named as
// /dev/stdout and the like) are written as they are: they hold nothing to keep,
// and renaming over them or removing them would destroy what is not ours.
#pragma once
#include <cstddef>
#include <string>

namespace vantor {

// Writes a refusal's one line into message; returns false, so that a check
// can end with return say(...).
bool say(char* message, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

struct OutFile {
    std::string name;       // as given
    std::string final_path; // where it ends: through symbolic links to the file itself
    std::string write_path; // the temporary file, or final_path when in place
    bool in_place = false;
    bool regular = true;  // a regular file (the temporary one, or our standard stream's)
    bool exists = false;  // something of that name was there before
    bool created = false; // the temporary file exists and is ours to remove
};

// Checks path and creates the temporary file; false with a message when the
// name is a directory, exists without force, or cannot be written.
bool outfile_prepare(OutFile* f, const char* path, bool force, char* message, size_t size);
// Renames the temporary file into place; false (errno set) on failure.
bool outfile_commit(OutFile* f);
// Removes the temporary file, if any; never what was there before.
void outfile_discard(OutFile* f);
// A file of the tool's own, written beside path under a name of this process:
// ".<name>.<pid>.part" in path's folder.
std::string outfile_temporary_name(const std::string& path);
// Writes bytes at the start of what f writes to (its temporary file, or the
// device or stream written as it is); false with a message on failure.
bool outfile_write_whole(const OutFile& f, const void* data, size_t bytes, char* message,
                         size_t size);

// From here on Ctrl-C and SIGTERM only ask the run to stop, which it does
// where it can first remove its temporary files; and a file size limit fails
// a write as a full disk does instead of ending the tool.
void catch_signals();
bool interrupt_requested();

} // namespace vantor
