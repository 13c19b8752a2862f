#!/usr/bin/env bash
# The fuzz targets of tests/fuzz, under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang):
#   scripts/fuzz.sh --list              the targets, one a line
#   scripts/fuzz.sh TARGET [SECONDS]    builds build-fuzz/ as needed and fuzzes TARGET for
#                                       SECONDS (default 60) from its seed corpus
# Exit 0 when nothing was found. Inputs that grow coverage are kept in
# build-fuzz/fuzz-runs/TARGET/corpus (not in the repository); a crash, a sanitizer report or a
# broken property leaves its input as build-fuzz/fuzz-runs/TARGET/crash-* (or leak-*,
# timeout-*), or under QUILVANE_FUZZ_ARTIFACTS when that names a folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

targets() {
  for source in tests/fuzz/*_fuzz.cpp; do
    basename "$source" _fuzz.cpp
  done
}

usage() {
  echo "usage: scripts/fuzz.sh --list | TARGET [SECONDS]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
if [ "$1" = "--list" ]; then
  targets
  exit 0
fi
target="$1"
seconds="${2:-60}"
known="$(targets)"
grep -qx -- "$target" <<<"$known" || { echo "fuzz: no target '$target' (scripts/fuzz.sh --list)" >&2; exit 2; }
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: SECONDS must be a positive whole number, not '$seconds'" >&2; exit 2; }

build=build-fuzz
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
if [ ! -f "$build/build.ninja" ]; then
  command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (scripts/setup.sh --tests)" >&2; exit 2; }
  # -O1 with line tables, as the sanitizer build of the test command: fast enough to fuzz,
  # and reports name file and line.
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DQUILVANE_SANITIZE=address,undefined -DQUILVANE_FUZZ=ON -DQUILVANE_BUILD_TESTS=ON \
    -DQUILVANE_BUILD_BENCH=OFF >/dev/null
fi
# Several runs may build at once (the test command's stage); ninja serialises them per folder.
flock "$build/.build-lock" cmake --build "$build" -j "${QUILVANE_JOBS:-2}" --target "fuzz_$target" >/dev/null

run="$build/fuzz-runs/$target"
artifacts="${QUILVANE_FUZZ_ARTIFACTS:-$run}"
mkdir -p "$run/corpus" "$artifacts"
seeds="tests/fuzz/$target/corpus"
dictionary=()
[ -f "tests/fuzz/$target/$target.dict" ] && dictionary=("-dict=tests/fuzz/$target/$target.dict")
# One process, one input at a time; a hang of more than 10 s counts as a finding.
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=16384 -print_final_stats=1 "${dictionary[@]}" -artifact_prefix="$artifacts/" \
  "$run/corpus" "$seeds"
