// Preloaded by packed_hardened.sh: memory files behave as on a kernel with
// vm.memfd_noexec=2, which refuses executable ones with EACCES and makes the
// others unexecutable.
#define _GNU_SOURCE
#include <errno.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif
#ifndef MFD_NOEXEC_SEAL
#define MFD_NOEXEC_SEAL 0x0008U
#endif

int memfd_create(const char* name, unsigned int flags) {
    if (flags & MFD_EXEC) {
        errno = EACCES;
        return -1;
    }
    // Kernels before 6.3 do not know the seal; there the file stays as it is.
    long fd = syscall(SYS_memfd_create, name, flags | MFD_NOEXEC_SEAL);
    if (fd < 0 && errno == EINVAL) fd = syscall(SYS_memfd_create, name, flags);
    return (int)fd;
}
