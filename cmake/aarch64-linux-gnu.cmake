# Cross builds for 64-bit ARM Linux with Debian's cross compiler, finding Debian's arm64
# libraries through multiarch; the tests run under QEMU's user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The loader and the C library from Debian's arm64 packages, which must be of one build:
# the cross compiler's own sysroot can hold an older loader.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
# Only the target's libraries and packages; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
