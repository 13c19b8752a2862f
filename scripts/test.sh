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
jobs="${QUILVANE_JOBS:-$(nproc)}"

bash scripts/setup.sh --tests

configure() { # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

echo "== Formatting (.clang-format)"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>/tmp/quilvane-format.$$; then
    grep -o '^[^:]*\.\(cpp\|h\):' /tmp/quilvane-format.$$ | sort -u | sed 's/:$/: not formatted (clang-format -i)/' >&2
    rm -f /tmp/quilvane-format.$$
    exit 1
  fi
  rm -f /tmp/quilvane-format.$$
fi

echo "== Release build and tests"
# The run command configures build/ without tests; this turns them back on.
configure build -DCMAKE_BUILD_TYPE=Release -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILVANE_SANITIZE=address,undefined \
  -DQUILVANE_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE no-sanitizer

echo "== ThreadSanitizer (engine and leaderboard client threads)"
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILVANE_SANITIZE=thread \
  -DQUILVANE_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target engine_tests leaderboard_tests leaderboard_command_tests
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  -L 'engine|leaderboard' -LE no-sanitizer

shopt -s nullglob
for extra in scripts/test.d/*.sh; do
  echo "== $(basename "$extra")"
  bash "$extra"
done
echo "All test suites passed."
