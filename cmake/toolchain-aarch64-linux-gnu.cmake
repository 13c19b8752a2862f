# Cross-compiles the Linux programs for ARM64 with Debian's aarch64 toolchain, against the
# arm64 libraries installed beside the host's through multiarch (scripts/setup.sh --tests):
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
# Test programs run under qemu's user-mode emulator; their timings say nothing about ARM.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUILVANE_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUILVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUILVANE_CROSS_TRIPLE}-g++)
# Multiarch: headers in /usr/include (and its aarch64-linux-gnu folder, which the compiler
# searches), libraries and package files in /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILVANE_CROSS_TRIPLE})
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${QUILVANE_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/include/x86_64-linux-gnu)

find_program(QUILVANE_QEMU_AARCH64 qemu-aarch64-static)
if(QUILVANE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILVANE_QEMU_AARCH64})
endif()
