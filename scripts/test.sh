#!/usr/bin/env bash
# Sets up the machine with the test tools (scripts/setup.sh --tests), builds everything
# and runs every test suite:
#   build/       the shipped Release configuration, all tests
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer, all tests
#   build-tsan/  ThreadSanitizer, the engine's and the leaderboard client's threading tests
# then any extra suites in scripts/test.d/ (each a script that exits non-zero on failure).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# The compiler cache (when installed) keys on paths relative to this tree, so that another
# clone of the same sources reuses its objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
jobs="${QUILVANE_JOBS:-$(nproc)}"

# Each stage's time, printed as it ends and together at the end (also when a stage fails),
# so a slow stage shows in CI's log.
stage_lines=()
stage_started=0
stage_name=""
started_all=$SECONDS
stage() { # name: ends the running stage, starts the next
  stage_end
  stage_name="$1"
  stage_started=$SECONDS
  echo "== $1"
}
stage_end() {
  [ -n "$stage_name" ] || return 0
  local took=$((SECONDS - stage_started))
  stage_lines+=("$(printf '%4d:%02d  %s' $((took / 60)) $((took % 60)) "$stage_name")")
  echo "-- $stage_name: $((took / 60)) min $((took % 60)) s"
  stage_name=""
}
print_stage_times() {
  local status=$?
  stage_end
  local total=$((SECONDS - started_all))
  echo "== Stage times"
  printf '%s\n' "${stage_lines[@]}"
  printf '%4d:%02d  in all%s\n' $((total / 60)) $((total % 60)) \
    "$([ "$status" -eq 0 ] || echo " (failed)")"
}
trap print_stage_times EXIT

stage "Set-up (scripts/setup.sh --tests)"
bash scripts/setup.sh --tests

configure() { # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

stage "Formatting (.clang-format)"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>/tmp/quilvane-format.$$; then
    grep -o '^[^:]*\.\(cpp\|h\):' /tmp/quilvane-format.$$ | sort -u | sed 's/:$/: not formatted (clang-format -i)/' >&2
    rm -f /tmp/quilvane-format.$$
    exit 1
  fi
  rm -f /tmp/quilvane-format.$$
fi

stage "Release build"
# The run command configures build/ without tests; this turns them back on.
configure build -DCMAKE_BUILD_TYPE=Release -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCH=ON
cmake --build build -j "$jobs"
stage "Release tests"
ctest --test-dir build --output-on-failure -j "$jobs"

stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
# The sanitizer builds compile at -O1 with line tables only (-g1): half the compile time of
# -O2 -g for the template-heavy files, and the reports still name file and line.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DQUILVANE_BUILD_BENCH=OFF)
configure build-asan "${sanitizer_flags[@]}" -DQUILVANE_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
stage "AddressSanitizer + UndefinedBehaviorSanitizer tests"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no-sanitizer

stage "ThreadSanitizer (engine and leaderboard client threads)"
configure build-tsan "${sanitizer_flags[@]}" -DQUILVANE_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target engine_tests leaderboard_tests leaderboard_command_tests
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  -L 'engine|leaderboard' -LE no-sanitizer

shopt -s nullglob
for extra in scripts/test.d/*.sh; do
  stage "$(basename "$extra")"
  bash "$extra"
done
stage_end
echo "All test suites passed."
