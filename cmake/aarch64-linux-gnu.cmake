# Cross build for arm64 Linux with Debian's cross compiler and the arm64
# libraries of the same system (multiarch: dpkg --add-architecture arm64 and
# the -dev:arm64 packages), used as
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DVANTOR_SONGBUILDER=<a song builder built for this machine> ...
# Programs that run at build time or in the tests go through qemu-aarch64,
# which takes the ELF's own interpreter, the multiarch loader of libc6:arm64:
# its libc is the one the libraries were built against.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Debian's pkg-config for the target: it reads only the arm64 .pc files.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

find_program(VANTOR_QEMU_AARCH64 qemu-aarch64)
if(VANTOR_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOR_QEMU_AARCH64})
endif()

# Libraries and headers of the target come from the multiarch folders; the
# build machine's programs (cmake, the song builder) from its own PATH.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
