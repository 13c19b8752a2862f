#!/usr/bin/env bash
# End-to-end test of the window program as a person would use it, on a private
# Xvfb display, with synthetic mouse input (xdotool) and a leaderboard server
# started here on 127.0.0.1 with a certificate made for the test:
#   1. a Single-Core run that finishes: the score is shown, history.json holds
#      the run and the server has received it;
#   2. a run cancelled with Cancel: nothing is recorded or submitted;
#   3. the window closed during a run: the program exits with code 0;
#   4. a stability test started in its window and stopped with Stop while its
#      loops keep both processors busy;
# and, first, that without a display the program exits with code 1.
# Uses the test build of the window (short runs). Screenshots of the idle
# window, a run in progress, the finished state and the leaderboard tab are
# kept in BUILD_DIR/window-e2e/.
#
#   window_e2e.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../scripts/lib/common.sh"
build="$(cd "${1:?usage: window_e2e.sh BUILD_DIR}" && pwd)"
if [ -z "${QUILVANE_E2E_DISPLAY_READY:-}" ]; then
  QUILVANE_E2E_DISPLAY_READY=1 exec "$here/with_xvfb.sh" "$0" "$build"
fi

window_program="$build/quilvane-test-window"
server_program="$build/quilvane-leaderboard"
close_program="$build/tests/x11-close-window"
for program in "$window_program" "$server_program" "$close_program"; do
  [ -x "$program" ] || { echo "window-e2e: missing $program (build the tests first)" >&2; exit 1; }
done
for tool in xdotool import convert openssl curl; do
  command -v "$tool" >/dev/null || { echo "window-e2e: $tool not found" >&2; exit 1; }
done

artifacts="$build/window-e2e"
rm -rf "$artifacts"
mkdir -p "$artifacts"
work="$(mktemp -d)"
server_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "window-e2e: FAILED: $*" >&2
  echo "window-e2e: screenshots and logs in $artifacts" >&2
  exit 1
}
step() { echo "window-e2e: $*"; }

# --- the leaderboard server --------------------------------------------------
make_ca "$work" "/CN=Quilvane window test CA" 2 && make_server_certificate "$work" \
  "$work/server.key" "$work/server.pem" 127.0.0.1 IP:127.0.0.1 2 ||
  fail "openssl could not make the test certificates"
port="$(free_port 18443 18543)" || fail "no free port for the leaderboard server"

"$server_program" --port "$port" --bind 127.0.0.1 --cert "$work/server.pem" \
  --key "$work/server.key" --db "$work/leaderboard.db" --confirm-networks 1 \
  --new-names-per-day 0 >"$artifacts/server.log" 2>&1 &
server_pid=$!
wait_for_port "$port" || fail "the leaderboard server did not start"
step "leaderboard server on 127.0.0.1:$port"

# A test build renders a short image that has no reference, so its runs go out
# with "valid": false and the service refuses them, as it refuses any unchecked
# image. One checked result for this machine's processor, posted here, gives the
# window's ranking this machine's row to mark.
seed_body="$("$build/quilvane-cli" sysinfo --json | python3 -c '
import json, sys
info = json.load(sys.stdin)
print(json.dumps({"cpu_name": info["cpu_name"], "type": "single", "score": 1000, "threads": 1,
                  "score_version": info["score_version"], "program_version": "window-e2e", "time_seconds": 300.0,
                  "valid": True, "machine_id": "0" * 32, "logical_processors": 2,
                  "physical_cores": 2, "os_name": "Linux"}, sort_keys=True, separators=(",", ":")))')"
curl -s --max-time 5 --cacert "$work/ca.pem" -H 'Content-Type: application/json' \
  --data-binary "$seed_body" "https://127.0.0.1:$port/api.php" | grep -q '"ok":true' ||
  fail "the leaderboard server refused the seeded result"

ranking() { # type
  curl -s --max-time 5 --cacert "$work/ca.pem" "https://127.0.0.1:$port/api.php?type=$1"
}

# --- the window --------------------------------------------------------------
app_dir="$work/app"
mkdir -p "$app_dir"
cp "$window_program" "$app_dir/"
history="$app_dir/history.json"
window_id=""
launches=0

launch() {
  launches=$((launches + 1))
  (cd "$app_dir" &&
    exec env QUILVANE_TEST_LEADERBOARD_HOST=127.0.0.1 QUILVANE_TEST_LEADERBOARD_PORT="$port" \
      QUILVANE_TEST_LEADERBOARD_CA_FILE="$work/ca.pem" ./quilvane-test-window \
      >"$artifacts/window-$launches.log" 2>&1) &
  app_pid=$!
  window_id=""
  for _ in $(seq 1 200); do
    window_id="$(xdotool search --onlyvisible --name '^Quilvane v2.0 - CPU Benchmark$' 2>/dev/null |
      head -n 1 || true)"
    [ -n "$window_id" ] && break
    if ! kill -0 "$app_pid" 2>/dev/null; then
      local status=0
      wait "$app_pid" || status=$?
      fail "the window program ended at start-up with status $status (log: window-$launches.log)"
    fi
    sleep 0.1
  done
  [ -n "$window_id" ] || fail "no window appeared"
  xdotool mousemove 5 5  # outside the window
  sleep 2                # first frames, the two ranking fetches
}

# Asks the window to close and checks the program's exit code.
close_and_expect_exit_0() {
  "$close_program" "$window_id"
  local code=""
  for _ in $(seq 1 300); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid" && code=0 || code=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$code" ] || fail "the program did not exit after the window was closed"
  app_pid=""
  [ "$code" -eq 0 ] || fail "the program exited with code $code"
}

shot() { # name
  import -window root "$artifacts/$1.png"
}

# The bounding box "x y w h" of every pixel of this exact colour in a screenshot
# (empty when there is none).
colour_box() { # png colour
  convert "$1" -fill black +opaque "$2" -trim info: 2>/dev/null |
    sed -nE 's/.* ([0-9]+)x([0-9]+) [0-9]+x[0-9]+\+([0-9]+)\+([0-9]+) .*/\3 \4 \1 \2/p'
}
# The same for the solid areas of the colour only (5 x 5 pixels and more): the
# antialiased edges of text that happen to have the colour are left out.
solid_box() { # png colour
  convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -morphology Erode Square:2 \
    -trim info: 2>/dev/null |
    sed -nE 's/.* ([0-9]+)x([0-9]+) [0-9]+x[0-9]+\+([0-9]+)\+([0-9]+) .*/\3 \4 \1 \2/p'
}
# How many pixels of about this colour (text is antialiased) lie in the region
# WxH+X+Y.
colour_count() { # png colour region
  convert "$1" -crop "$3" +repage -fuzz 10% -fill black +opaque "$2" -fill white -opaque "$2" \
    -colorspace gray -format '%[fx:round(mean*w*h)]' info:
}

click() { # x y
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.2
  xdotool mousemove 5 5
}

runs_in_history() {
  if [ -f "$history" ]; then grep -c '"score"' "$history" || true; else echo 0; fi
}

# Colours of the theme and panels as drawn (8-bit).
start_teal="rgb(0,128,102)"       # Single-Core and Multi-Core buttons
run_both_disabled="rgb(100,46,24)" # Run Both drawn disabled while a run is in progress
accent="rgb(0,212,170)"
button_grey="rgb(38,38,38)"        # buttons in their resting colour
tool_working="rgb(0,107,84)"       # a tool's header button while its work goes on
selected_tab="rgb(51,105,173)"
left_column_scores="260x250+170+600" # the left column below the buttons

# --- 0. no display, no window: exit code 1 ------------------------------------
code=0
(cd "$app_dir" && DISPLAY=":nonexistent" timeout 20 ./quilvane-test-window \
  >"$artifacts/window-no-display.log" 2>&1) || code=$?
[ "$code" -eq 1 ] || fail "without a display the program exited with code $code, not 1"
[ ! -e "$history" ] || fail "the program wrote a history without a window"
grep -q "GLFW error .*display" "$artifacts/window-no-display.log" ||
  fail "without a display the program did not say why it ended"
step "no display: exit code 1 and the reason on stderr"

# --- 1. a Single-Core run that finishes ---------------------------------------
launch
shot idle
read -r bx by bw bh <<<"$(colour_box "$artifacts/idle.png" "$start_teal")" ||
  fail "no start buttons in the idle window"
single_x=$((bx + bw / 2))
single_y=$((by + 17))
teal_before="$(colour_count "$artifacts/idle.png" "$accent" "$left_column_scores")"
step "Single-Core at ($single_x, $single_y)"
click "$single_x" "$single_y"
sleep 1.5
shot running
[ -n "$(colour_box "$artifacts/running.png" "$run_both_disabled")" ] ||
  fail "no run in progress after pressing Single-Core"

for _ in $(seq 1 600); do
  [ "$(runs_in_history)" -ge 1 ] && break
  sleep 0.2
done
[ "$(runs_in_history)" -eq 1 ] || fail "history.json does not hold the finished run"
grep -q '"type": "single"' "$history" || fail "the recorded run is not a single-core run"
grep -q '"threads": 1' "$history" || fail "the recorded run did not use one thread"
cpu="$(sed -nE 's/.*"cpu": "(.*)",?$/\1/p' "$history" | head -n 1)"
step "recorded a single-core run of \"$cpu\""
# The service ranks the name with its blanks trimmed and runs of blanks collapsed.
ranked_cpu="$(printf '%s' "$cpu" | tr -s ' \t' ' ' | sed 's/^ //; s/ $//')"

sleep 2  # the window's submission and the service's refusal
ranking single | grep -qF "\"cpu\":\"$ranked_cpu\"" || fail "the seeded result is not ranked"
ranking single | grep -qF '"runs":1' || fail "the service counted the unchecked run"
step "the service ranks the seeded result only: $(ranking single)"

sleep 1.5  # the ranking refresh after the submission
shot finished
teal_after="$(colour_count "$artifacts/finished.png" "$accent" "$left_column_scores")"
[ "$teal_after" -gt $((2 * teal_before + 50)) ] ||
  fail "no score drawn after the run (accent pixels $teal_before -> $teal_after)"
# The selected tab (History) and the line under the tab bar share a colour; a
# strip through the tab's middle gives the tab alone.
read -r tx ty tw th <<<"$(colour_box "$artifacts/finished.png" "$selected_tab")" ||
  fail "no selected tab"
tab_row=$((ty + th / 2))
convert "$artifacts/finished.png" -crop "1920x3+0+$((tab_row - 1))" +repage "$work/tab-row.png"
read -r hx _ hw _ <<<"$(colour_box "$work/tab-row.png" "$selected_tab")" ||
  fail "no History tab"
click $((hx + hw + 30)) "$tab_row"  # the Leaderboard tab, right of History
sleep 1
shot leaderboard
read -r _ _ _ tabs_height <<<"$(colour_box "$artifacts/leaderboard.png" "$selected_tab")"
[ "${tabs_height:-0}" -gt $((th + 20)) ] ||
  fail "the Leaderboard tab did not open (no selected tab of its own tab bar)"
[ "$(colour_count "$artifacts/leaderboard.png" "$accent" "300x600+1420+160")" -gt 0 ] ||
  fail "the leaderboard tab does not show this machine's row in the accent colour"
close_and_expect_exit_0
step "closed after the finished run"

# --- 2. Cancel records nothing -------------------------------------------------
launch
click "$single_x" "$single_y"
sleep 1
shot cancel-running
read -r rx ry rw rh <<<"$(colour_box "$artifacts/cancel-running.png" "$run_both_disabled")" ||
  fail "no run in progress to cancel"
click $((rx + rw / 2)) $((ry + rh + 27))  # Cancel, under Run Both
sleep 1
shot cancelled
[ -z "$(colour_box "$artifacts/cancelled.png" "$run_both_disabled")" ] ||
  fail "the run did not stop after Cancel"
sleep 2
[ "$(runs_in_history)" -eq 1 ] || fail "the cancelled run was recorded"
ranking single | grep -qF '"runs":1' || fail "the cancelled run was submitted"
close_and_expect_exit_0
step "cancel recorded nothing"

# --- 3. closing the window during a run -----------------------------------------
launch
click "$single_x" "$single_y"
sleep 1
shot close-running
[ -n "$(colour_box "$artifacts/close-running.png" "$run_both_disabled")" ] ||
  fail "no run in progress to close on"
close_and_expect_exit_0
[ "$(runs_in_history)" -eq 1 ] || fail "the run stopped by closing the window was recorded"
step "closing during a run exits with code 0"

# --- 4. Stop ends a stability test ---------------------------------------------
launch
geometry="$(xdotool getwindowgeometry --shell "$window_id")" || fail "no window geometry"
wx="$(sed -n 's/^X=//p' <<<"$geometry")"
wy="$(sed -n 's/^Y=//p' <<<"$geometry")"
shot stability-idle
# The header's two tool buttons are the only resting buttons on the title's line.
convert "$artifacts/stability-idle.png" -crop "1000x40+$wx+$wy" +repage "$work/header.png"
read -r hx hy _ hh <<<"$(solid_box "$work/header.png" "$button_grey")" ||
  fail "no tool buttons on the header line"
click $((wx + hx + 15)) $((wy + hy + hh / 2))  # Stability, the first of the two
sleep 1.5
shot stability-open
# The tool window opens over the centre column: its minute choices, then Start.
tool_area="440x200+$((wx + 310))+$((wy + 85))"
convert "$artifacts/stability-open.png" -crop "$tool_area" +repage "$work/tool.png"
read -r sx sy sw sh <<<"$(solid_box "$work/tool.png" "$button_grey")" ||
  fail "the stability window did not open"
start_x=$((wx + 310 + sx + sw / 2))
start_y=$((wy + 85 + sy + sh - 12))
step "stability Start at ($start_x, $start_y)"
click "$start_x" "$start_y"
sleep 2
shot stability-running
[ -n "$(colour_box "$artifacts/stability-running.png" "$tool_working")" ] ||
  fail "no stability test running after pressing Start"
sleep 10  # loops keep both processors busy, and the window's frames come seconds apart
click "$start_x" "$start_y"  # Stop takes Start's place
stopped=0
for _ in $(seq 1 20); do
  sleep 0.5
  shot stability-stopped
  if [ -z "$(colour_box "$artifacts/stability-stopped.png" "$tool_working")" ]; then
    stopped=1
    break
  fi
done
[ "$stopped" = 1 ] || fail "the stability test did not stop within 10 s of a click on Stop"
[ "$(runs_in_history)" -eq 1 ] || fail "the stability test recorded a run"
close_and_expect_exit_0
step "Stop ended the stability test"

echo "window-e2e: passed; screenshots in $artifacts"
