#!/usr/bin/env bash
# Installs what building and running need (scripts/setup.sh, no test tools), builds
# the Release configuration of the three programs a run uses (the window, the command
# line and the leaderboard service; no tests, no benchmarks), starts the local
# leaderboard service and runs the benchmark: the window when there is a display,
# otherwise, or when the window cannot open (exit code 1), the headless command line
# (arguments are passed to it). The service stops when the benchmark ends.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# The compiler cache (when installed) keys on paths relative to this tree, so that another
# clone of the same sources reuses its objects.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
bash scripts/setup.sh

# The local service's port and CA are fixed once per user, so the client is built to
# trust exactly that server.
eval "$(bash scripts/local-leaderboard.sh prepare)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILVANE_BUILD_TESTS=OFF -DQUILVANE_BUILD_BENCH=OFF \
  -DQUILVANE_LEADERBOARD_HOST=localhost \
  -DQUILVANE_LEADERBOARD_PORT="$QUILVANE_LEADERBOARD_PORT" \
  -DQUILVANE_LEADERBOARD_CA_FILE="$QUILVANE_LEADERBOARD_CA_FILE" >/dev/null
cmake --build build -j "${QUILVANE_JOBS:-$(nproc)}" --target quilvane quilvane-cli quilvane-leaderboard

# Set before the start, so that a start that fails half-way leaves nothing running.
trap 'bash scripts/local-leaderboard.sh stop >/dev/null 2>&1 || true' EXIT
bash scripts/local-leaderboard.sh start build/quilvane-leaderboard >/dev/null

if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x build/quilvane ]; then
  status=0
  build/quilvane || status=$?
  if [ "$status" -ne 1 ]; then
    exit "$status"
  fi
  echo "The window could not open: running the headless benchmark (build/quilvane-cli) instead."
else
  echo "No display: running the headless benchmark (build/quilvane-cli) instead."
fi
status=0
build/quilvane-cli "$@" || status=$?
exit "$status"
