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
# so a slow stage shows in CI's log. Each command's output is also kept in its stage's log
# (build-logs/), so that a failure ends with the stage that failed and the lines that say why.
log_dir="$root/build-logs"
rm -rf "$log_dir"
mkdir -p "$log_dir"
stage_lines=()
stage_started=0
stage_name=""
stage_log=""
started_all=$SECONDS
stage() { # name: ends the running stage, starts the next
  stage_end
  stage_name="$1"
  stage_started=$SECONDS
  stage_log="$log_dir/$(printf '%02d' "${#stage_lines[@]}")-$(echo "$1" | tr -c 'A-Za-z0-9\n' '-' | tr -s '-').log"
  : >"$stage_log"
  echo "== $1"
}
stage_end() {
  [ -n "$stage_name" ] || return 0
  local took=$((SECONDS - stage_started))
  stage_lines+=("$(printf '%4d:%02d  %s' $((took / 60)) $((took % 60)) "$stage_name")")
  echo "-- $stage_name: $((took / 60)) min $((took % 60)) s"
  failed_stage="$stage_name"
  stage_name=""
}
step() { # command...: runs one command of the current stage, its output shown and logged
  "$@" 2>&1 | tee -a "$stage_log"
}
# The lines of a failed stage's log that say why: failed tests, compiler errors,
# sanitizer reports; else its last lines.
failure_reasons() {
  local reasons
  reasons=$(grep -E '^[[:space:]]*[0-9]+ - .+\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run|ILLEGAL)|\[  FAILED  \]|: error:|^SUMMARY: |ERROR: (Address|Leak|Thread|UndefinedBehavior)Sanitizer|^(Direct|Indirect) leak of |: runtime error: |^FAILED: |not formatted' "$1" |
    grep -v -E '^\[  FAILED  \] +[0-9]+ tests?, listed below' | awk '!seen[$0]++' | tail -n 25)
  if [ -n "$reasons" ]; then
    echo "$reasons"
  else
    tail -n 25 "$1"
  fi
}
print_stage_times() {
  local status=$?
  local failed_log="$stage_log"
  stage_end
  local total=$((SECONDS - started_all))
  echo "== Stage times"
  printf '%s\n' "${stage_lines[@]}"
  printf '%4d:%02d  in all%s\n' $((total / 60)) $((total % 60)) \
    "$([ "$status" -eq 0 ] || echo " (failed)")"
  if [ "$status" -ne 0 ]; then
    echo "== FAILED: ${failed_stage:-set-up} (exit status $status); its log: ${failed_log#"$root"/}"
    [ -s "$failed_log" ] && failure_reasons "$failed_log"
  fi
  return "$status"
}
trap print_stage_times EXIT

stage "Set-up (scripts/setup.sh --tests)"
step bash scripts/setup.sh --tests

configure() { # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@" 2>&1 >/dev/null | tee -a "$stage_log"
}

stage "Formatting (.clang-format)"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>/tmp/quilvane-format.$$; then
    grep -o '^[^:]*\.\(cpp\|h\):' /tmp/quilvane-format.$$ | sort -u |
      sed 's/:$/: not formatted (clang-format -i)/' | tee -a "$stage_log" >&2
    rm -f /tmp/quilvane-format.$$
    exit 1
  fi
  rm -f /tmp/quilvane-format.$$
fi

stage "Release build"
# The run command configures build/ without tests; this turns them back on.
configure build -DCMAKE_BUILD_TYPE=Release -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCH=ON
step cmake --build build -j "$jobs"
stage "Release tests"
step ctest --test-dir build --output-on-failure -j "$jobs"

stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
# The sanitizer builds compile at -O1 with line tables only (-g1): half the compile time of
# -O2 -g for the template-heavy files, and the reports still name file and line.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DQUILVANE_BUILD_BENCH=OFF)
configure build-asan "${sanitizer_flags[@]}" -DQUILVANE_SANITIZE=address,undefined
step cmake --build build-asan -j "$jobs"
stage "AddressSanitizer + UndefinedBehaviorSanitizer tests"
step ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no-sanitizer

stage "ThreadSanitizer (engine and leaderboard client threads)"
configure build-tsan "${sanitizer_flags[@]}" -DQUILVANE_SANITIZE=thread
step cmake --build build-tsan -j "$jobs" --target engine_tests leaderboard_tests leaderboard_command_tests
TSAN_OPTIONS="halt_on_error=1" step ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  -L 'engine|leaderboard' -LE no-sanitizer

shopt -s nullglob
for extra in scripts/test.d/*.sh; do
  stage "$(basename "$extra")"
  step bash "$extra"
done
stage_end
echo "All test suites passed."
