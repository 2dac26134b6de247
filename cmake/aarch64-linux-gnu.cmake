# Cross builds for 64-bit ARM Linux with Debian's cross compiler; the tests run under QEMU's
# user-mode emulator. The target's libraries come from BOIDS_ARM64_SYSROOT, a folder of
# Debian's arm64 packages unpacked (scripts/arm64-tests.sh makes one under build/), or,
# without it, from the system's own arm64 packages (multiarch).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The checks CMake compiles while it configures read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BOIDS_ARM64_SYSROOT)
if(BOIDS_ARM64_SYSROOT)
    set(CMAKE_SYSROOT "${BOIDS_ARM64_SYSROOT}")
    # The program runs on the sysroot's loader and libraries, which are of one build.
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${BOIDS_ARM64_SYSROOT}")
else()
    # The loader and the C library from Debian's arm64 packages, which must be of one
    # build: the cross compiler's own sysroot can hold an older loader.
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
endif()
# Only the target's libraries and packages; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
