#!/usr/bin/env bash
# Installs the Debian packages that are missing and fetches Dear ImGui's source.
#
#   setup.sh            what building and running the programs needs (scripts/run.sh)
#   setup.sh --package  also the tools that make the Debian packages (cpack, see
#                       docs/hosting.md)
#   setup.sh --tests    also every tool the test suites use (scripts/test.sh): test
#                       frameworks, the Windows cross-compiler and Wine, Xvfb, a
#                       browser, PostgreSQL, the package checkers
#
# Safe to run again: when nothing is missing it only checks.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

with_package=""
with_tests=""
for arg in "$@"; do
  case "$arg" in
    --package) with_package=1 ;;
    --tests) with_tests=1 with_package=1 ;;
    *) echo "usage: setup.sh [--package] [--tests]" >&2; exit 2 ;;
  esac
done

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # libraries
  nlohmann-json3-dev libcli11-dev libcurl4-openssl-dev libsqlite3-dev libcpp-httplib-dev libssl-dev libpq-dev libboost-dev libutf8proc-dev libicu-dev
  libpng-dev libxxhash-dev libsimde-dev libglfw3-dev libgl1-mesa-dev libgl1-mesa-dri libfontconfig1-dev fonts-dejavu-core
  # the local leaderboard's certificates; the trust store
  openssl ca-certificates
  # fetching Dear ImGui's source package
  apt xz-utils debian-archive-keyring
)
if [ -n "$with_package" ]; then
  packages+=(
    # dependencies of the .deb files (dpkg-shlibdeps), the desktop icons
    dpkg-dev file python3
  )
fi
if [ -n "$with_tests" ]; then
  packages+=(
    # test frameworks and the formatter
    libgtest-dev libgmock-dev libbenchmark-dev clang-format
    # one compiler cache for the four test configurations and every clone
    ccache
    # the fuzz targets: clang with libFuzzer and the sanitizers' runtimes
    clang libclang-rt-14-dev
    # the Windows build and its tests
    g++-mingw-w64-x86-64 mingw-w64-x86-64-dev wine wine64
    # the window under a private display, synthetic input, screenshots
    xvfb xauth xdotool imagemagick curl
    # the leaderboard service: its web page in a browser, PostgreSQL, load
    chromium postgresql wrk
    # the package checks
    lintian desktop-file-utils appstream systemd
  )
  if [ "$(dpkg --print-architecture)" != arm64 ]; then
    packages+=(
      # the ARM64 build, its tests under emulation (scripts/test.d/arm64.sh) and the
      # libraries of the command line for arm64, beside the host's (multiarch)
      g++-aarch64-linux-gnu qemu-user-static file
      libcurl4-openssl-dev:arm64 libssl-dev:arm64 libpng-dev:arm64 libxxhash-dev:arm64
      libgtest-dev:arm64 libgmock-dev:arm64
      # the window's and the service's for arm64, for the arm64 packages. All are
      # Multi-Arch: same; libpq-dev is not (its arm64 build would replace the host's), so
      # scripts/arm64-sysroot.sh unpacks it into the build tree instead, beside libpq5:arm64
      libglfw3-dev:arm64 libgl-dev:arm64 libfontconfig-dev:arm64 libboost-dev:arm64
      libcpp-httplib-dev:arm64 libsqlite3-dev:arm64 libutf8proc-dev:arm64 libicu-dev:arm64
      libpq5:arm64
    )
  fi
fi
if [ -n "${QUILVANE_EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$QUILVANE_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  # sudo resets the environment, so the front end is set inside it.
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  if [ "$(id -u)" -ne 0 ]; then as_root=(sudo "${as_root[@]}"); fi
  apt_options=(-o DPkg::Lock::Timeout=900 -qq)
  if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' &&
    ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${as_root[@]}" dpkg --add-architecture arm64
  fi
  "${as_root[@]}" apt-get "${apt_options[@]}" update
  "${as_root[@]}" apt-get "${apt_options[@]}" install -y --no-install-recommends "${missing[@]}" \
    >/dev/null
fi

"$here/fetch-imgui.sh" >/dev/null
