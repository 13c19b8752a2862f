#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only the missing
# ones) and fetches Dear ImGui's source. Safe to run again: when nothing is
# missing it only checks.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

packages=(
  # toolchain and test frameworks
  g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev clang-format g++-mingw-w64-x86-64 mingw-w64-x86-64-dev
  # libraries
  nlohmann-json3-dev libcurl4-openssl-dev libsqlite3-dev libcpp-httplib-dev libssl-dev libpq-dev libboost-dev
  zlib1g-dev libglfw3-dev libgl1-mesa-dev libgl1-mesa-dri libfontconfig1-dev
  # run-time tools the tests use
  openssl ca-certificates postgresql xvfb xauth xdotool imagemagick chromium wine wine64 fonts-dejavu-core wrk
  # fetching Dear ImGui's source package
  apt xz-utils debian-archive-keyring
)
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
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

"$here/fetch-imgui.sh" >/dev/null
