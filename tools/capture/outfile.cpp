#include "tools/capture/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantor {

bool say(char* message, size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, size, fmt, args);
    va_end(args);
    return false;
}

namespace {

// Whether st is the file behind one of our standard streams (/dev/stdout, a
// shell's redirection): that one is already open, and replacing it would leave
// the shell's file empty.
bool is_standard_stream(const struct stat& st) {
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat s;
        if (fstat(fd, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino) return true;
    }
    return false;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string outfile_temporary_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + base + "." + std::to_string(getpid()) + ".part";
}

bool outfile_prepare(OutFile* f, const char* path, bool force, char* message, size_t size) {
    *f = OutFile{};
    f->name = f->final_path = f->write_path = path;
    struct stat st;
    mode_t mode = new_file_mode();
    if (stat(path, &st) == 0) {
        f->exists = true;
        if (S_ISDIR(st.st_mode)) return say(message, size, "%s is a directory", path);
        if (!S_ISREG(st.st_mode) || is_standard_stream(st)) {
            f->in_place = true;
            f->regular = S_ISREG(st.st_mode);
            return true;
        }
        if (!force) return say(message, size, "%s exists; use --force to overwrite it", path);
        // A link stays a link: the file it names is replaced.
        char resolved[PATH_MAX];
        if (realpath(path, resolved)) f->final_path = resolved;
        mode = st.st_mode & 07777;
    }
    f->write_path = outfile_temporary_name(f->final_path);
    const int fd = open(f->write_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return say(message, size, "cannot create %s: %s", path, std::strerror(errno));
    f->created = true;
    fchmod(fd, mode);
    close(fd);
    return true;
}

bool outfile_commit(OutFile* f) {
    if (!f->created) return true;
    if (std::rename(f->write_path.c_str(), f->final_path.c_str()) != 0) return false;
    f->created = false;
    return true;
}

void outfile_discard(OutFile* f) {
    if (f->created) unlink(f->write_path.c_str());
    f->created = false;
}

bool outfile_write_whole(const OutFile& f, const void* data, size_t bytes, char* message,
                         size_t size) {
    // Not truncated: the temporary file is new, and a device or a stream
    // written as it is may hold what is not ours.
    const int fd = open(f.write_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    int error = fd < 0 ? errno : 0;
    const char* at = static_cast<const char*>(data);
    for (size_t left = bytes; !error && left > 0;) {
        const ssize_t n = write(fd, at, left);
        if (n > 0) {
            at += n;
            left -= static_cast<size_t>(n);
        } else if (n == 0) {
            error = ENOSPC;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (fd >= 0 && close(fd) != 0 && !error) error = errno;
    if (error)
        return say(message, size, "cannot write %s: %s", f.name.c_str(), std::strerror(error));
    return true;
}

namespace {

// Set by the signal handler, so it can only be a flag of this kind.
volatile std::sig_atomic_t interrupt_flag = 0;

void on_interrupt(int) {
    interrupt_flag = 1;
}

} // namespace

void catch_signals() {
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool interrupt_requested() {
    return interrupt_flag != 0;
}

} // namespace vantor
