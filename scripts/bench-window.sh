#!/usr/bin/env bash
# What the window costs the benchmark it shows. On a private Xvfb display
# (software OpenGL, as on a machine without a graphics driver):
#   1. the idle window's processor use, all its threads counted (the software
#      renderer's included), as a share of one core;
#   2. Run Both pressed in the real window (xdotool), the two times it records;
#   3. `quilvane-cli run --mode both` right after, headless;
# then prints window time / command-line time for both tests. A figure, not a
# test: the machine should be otherwise quiet while it runs.
#
#   scripts/bench-window.sh [BUILD_DIR]     (default: build; needs quilvane and quilvane-cli)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
idle_seconds="${QUILVANE_BENCH_IDLE_SECONDS:-20}"

if [ -z "${QUILVANE_BENCH_DISPLAY_READY:-}" ]; then
  QUILVANE_BENCH_DISPLAY_READY=1 exec "$root/tests/app/with_xvfb.sh" "$0" "$build"
fi
for program in "$build/quilvane" "$build/quilvane-cli"; do
  [ -x "$program" ] || { echo "bench-window: missing $program (build it first)" >&2; exit 1; }
done
for tool in xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "bench-window: $tool not found" >&2; exit 1; }
done

work="$(mktemp -d)"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
say() { echo "bench-window: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

# Processor ticks (user + system, every thread) of a process so far.
cpu_ticks() { # pid
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
ticks_per_second="$(getconf CLK_TCK)"

# "tid ticks" for every thread of a process.
thread_ticks() { # pid
  for stat in /proc/"$1"/task/*/stat; do
    awk '{ sub(/^.*\) /, ""); print FILENAME, $12 + $13 }' "$stat" 2>/dev/null || true
  done | sed -E 's#^/proc/[0-9]+/task/([0-9]+)/stat#\1#'
}

# The bounding box "x y w h" of every pixel of this exact colour.
colour_box() { # png colour
  convert "$1" -fill black +opaque "$2" -trim info: 2>/dev/null |
    sed -nE 's/.* ([0-9]+)x([0-9]+) [0-9]+x[0-9]+\+([0-9]+)\+([0-9]+) .*/\3 \4 \1 \2/p'
}

# time_seconds of the run of this type in a history file or a --json output.
time_of() { # file type
  tr -d ' \n' <"$1" | grep -oE "\{[^{}]*\"type\":\"$2\"[^{}]*\}" | head -n 1 |
    sed -nE 's/.*"time_seconds":([0-9.eE+-]+).*/\1/p'
}

# --- the window --------------------------------------------------------------
mkdir -p "$work/app"
cp "$build/quilvane" "$work/app/"
history="$work/app/history.json"
(cd "$work/app" && exec ./quilvane >"$work/window.log" 2>&1) &
app_pid=$!
window_id=""
for _ in $(seq 1 300); do
  window_id="$(xdotool search --onlyvisible --name '^Quilvane v2.0 - CPU Benchmark$' 2>/dev/null |
    head -n 1 || true)"
  [ -n "$window_id" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the window program ended at start-up"
  sleep 0.1
done
[ -n "$window_id" ] || fail "no window appeared"
xdotool mousemove 5 5
sleep 5  # start-up frames and the first leaderboard fetches

say "idle window for ${idle_seconds} s"
before="$(cpu_ticks "$app_pid")"
sleep "$idle_seconds"
after="$(cpu_ticks "$app_pid")"
idle_share="$(awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$idle_seconds" \
  'BEGIN { printf "%.2f", 100 * t / hz / s }')"

import -window root "$work/idle.png"
run_both_colour="rgb(153,64,26)"  # Run Both's button colour, not hovered
read -r bx by bw bh <<<"$(colour_box "$work/idle.png" "$run_both_colour")" ||
  fail "no Run Both button in the idle window"
say "Run Both at ($((bx + bw / 2)), $((by + bh / 2)))"
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2))
sleep 0.3
xdotool click 1
sleep 0.3
xdotool mousemove 5 5
run_start_ticks="$(cpu_ticks "$app_pid")"
thread_ticks "$app_pid" | sort >"$work/threads-before"
run_start="$(date +%s.%N)"

runs() { if [ -f "$history" ]; then grep -c '"score"' "$history" || true; else echo 0; fi; }
while [ "$(runs)" -lt 2 ]; do
  kill -0 "$app_pid" 2>/dev/null || fail "the window program ended during the run"
  sleep 1
done
run_seconds="$(awk -v a="$run_start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')"
run_ticks=$(($(cpu_ticks "$app_pid") - run_start_ticks))
# The window's own threads (its own, the software renderer's) live through
# the whole run; the benchmark's threads start and end within it.
thread_ticks "$app_pid" | sort >"$work/threads-after"
own_ticks="$(join "$work/threads-before" "$work/threads-after" | awk '{ t += $3 - $2 } END { print t + 0 }')"
window_single="$(time_of "$history" single)"
window_multi="$(time_of "$history" multi)"
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""

# --- the command line ----------------------------------------------------------
say "window: single ${window_single} s, multi ${window_multi} s; now the command line"
"$build/quilvane-cli" run --mode both --json --no-history --no-submit >"$work/cli.json"
cli_single="$(time_of "$work/cli.json" single)"
cli_multi="$(time_of "$work/cli.json" multi)"

threads="$(nproc)"
awk -v ws="$window_single" -v wm="$window_multi" -v cs="$cli_single" -v cm="$cli_multi" \
  -v idle="$idle_share" -v rt="$run_ticks" -v rs="$run_seconds" -v hz="$ticks_per_second" \
  -v n="$threads" -v own="$own_ticks" 'BEGIN {
    printf "single-core: window %.3f s, command line %.3f s, ratio %.4f\n", ws, cs, ws / cs
    printf "multi-core:  window %.3f s, command line %.3f s, ratio %.4f\n", wm, cm, wm / cm
    printf "idle window: %s %% of one core (all threads)\n", idle
    printf "during Run Both (%.1f s): the process used %.1f core-seconds, the window'"'"'s own threads %.2f, %.3f %% of the machine (%d logical processors)\n", rs, rt / hz, own / hz, 100 * own / hz / rs / n, n
  }'
