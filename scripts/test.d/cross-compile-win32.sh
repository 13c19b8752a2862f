#!/usr/bin/env bash
# Proves that the Windows platform layers and the portable code beside them
# compile for 64-bit Windows with the mingw-w64 cross compiler: every .cpp of
# the listed directories except the Linux layers, compiled (not linked) with
# the project's warnings as errors.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null; then
  echo "cross-compile-win32: $cxx not found (scripts/setup.sh installs it)" >&2
  exit 1
fi

dirs=(history sysinfo)
flags=(-std=c++20 -O0 -I. -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
       -Wnon-virtual-dtor -Woverloaded-virtual -Werror)

out="$(mktemp -d)"
trap 'wait; rm -rf "$out"' EXIT

# nlohmann/json is header-only: the host's copy serves, without the rest of
# the host's include directory.
mkdir -p "$out/include"
ln -s /usr/include/nlohmann "$out/include/nlohmann"
flags+=(-isystem "$out/include")

sources=()
for dir in "${dirs[@]}"; do
  for source in "$dir"/*.cpp; do
    [[ "$source" == *_linux.cpp ]] && continue
    sources+=("$source")
  done
done

# Two compilers at a time, like the rest of the build.
pids=()
for source in "${sources[@]}"; do
  "$cxx" "${flags[@]}" -c "$source" -o "$out/${source//\//_}.o" &
  pids+=($!)
  if [ ${#pids[@]} -ge 2 ]; then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done

# Linking a program that calls every entry point shows that each platform
# function exists and names the system libraries it needs.
cat >"$out/link_check.cpp" <<'CPP'
#include "history/history_store.h"
#include "sysinfo/cpu_usage_monitor.h"
#include "sysinfo/system_info.h"
int main() {
    quilvane::SystemInfo info = quilvane::probe_system_info();
    quilvane::probe_gpu(info);
    quilvane::CpuUsageMonitor monitor;
    monitor.update(true);
    quilvane::HistoryStore store;
    store.load();
    return info.cpu_name.empty() && store.entries.empty() && monitor.sample_count() == 0 ? 0 : 1;
}
CPP
"$cxx" "${flags[@]}" -c "$out/link_check.cpp" -o "$out/link_check.o"
"$cxx" -static -o "$out/link_check.exe" "$out"/*.o -ldxgi -ladvapi32
echo "cross-compile-win32: ${#sources[@]} files compiled and linked for Windows"
