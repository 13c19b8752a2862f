#!/usr/bin/env bash
# Sets up the machine, builds the Release configuration, starts the local leaderboard
# service and runs the benchmark: the window when there is a display, otherwise the
# headless command line (arguments are passed to it). The service stops when the
# benchmark ends.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

# The local service's port and CA are fixed once per user, so the client is built to
# trust exactly that server.
eval "$(bash scripts/local-leaderboard.sh prepare)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILVANE_LEADERBOARD_HOST=localhost \
  -DQUILVANE_LEADERBOARD_PORT="$QUILVANE_LEADERBOARD_PORT" \
  -DQUILVANE_LEADERBOARD_CA_FILE="$QUILVANE_LEADERBOARD_CA_FILE" >/dev/null
cmake --build build -j "${QUILVANE_JOBS:-$(nproc)}"

bash scripts/local-leaderboard.sh start build/quilvane-leaderboard >/dev/null
trap 'bash scripts/local-leaderboard.sh stop >/dev/null 2>&1 || true' EXIT

status=0
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x build/quilvane ]; then
  build/quilvane || status=$?
else
  echo "No display: running the headless benchmark (build/quilvane-cli) instead."
  build/quilvane-cli "$@" || status=$?
fi
exit "$status"
