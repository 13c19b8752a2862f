# Cross-compiles the Linux programs for ARM64 with Debian's aarch64 toolchain, against the
# arm64 libraries installed beside the host's through multiarch (scripts/setup.sh --tests):
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake \
#     -DQUILVANE_CROSS_SYSROOT=build-arm64/sysroot
# Development files that do not install beside the host's (the service's libpq-dev) are
# unpacked into QUILVANE_CROSS_SYSROOT by scripts/arm64-sysroot.sh; without it the service
# cannot be built (-DQUILVANE_BUILD_SERVER=OFF).
# Test programs run under qemu's user-mode emulator; their timings say nothing about ARM.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUILVANE_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUILVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUILVANE_CROSS_TRIPLE}-g++)
# Multiarch: headers in /usr/include (and its aarch64-linux-gnu folder, which the compiler
# searches), libraries and package files in /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILVANE_CROSS_TRIPLE})
set(QUILVANE_CROSS_PKG_CONFIG_LIBDIR "/usr/lib/${QUILVANE_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
# Read again by every try_compile project, which needs the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILVANE_CROSS_SYSROOT)
if(QUILVANE_CROSS_SYSROOT)
  get_filename_component(QUILVANE_CROSS_SYSROOT "${QUILVANE_CROSS_SYSROOT}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${QUILVANE_CROSS_SYSROOT}/usr")
    message(FATAL_ERROR "QUILVANE_CROSS_SYSROOT (${QUILVANE_CROSS_SYSROOT}) holds no usr/: "
                        "run scripts/arm64-sysroot.sh ${QUILVANE_CROSS_SYSROOT}")
  endif()
  # Its pkg-config files name their own folder; they are read before the installed ones.
  set(QUILVANE_CROSS_PKG_CONFIG_LIBDIR
      "${QUILVANE_CROSS_SYSROOT}/usr/lib/${QUILVANE_CROSS_TRIPLE}/pkgconfig:${QUILVANE_CROSS_PKG_CONFIG_LIBDIR}")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${QUILVANE_CROSS_PKG_CONFIG_LIBDIR}")
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/include/x86_64-linux-gnu)

find_program(QUILVANE_QEMU_AARCH64 qemu-aarch64-static)
if(QUILVANE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILVANE_QEMU_AARCH64})
endif()
