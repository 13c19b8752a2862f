#!/usr/bin/env bash
# The desktop program under Wine on the display in DISPLAY, in the prefix in
# WINEPREFIX: waits for its window, checks the title and size, waits until it
# has drawn its panels, keeps a screenshot, closes the window as its close
# button does and expects exit code 0.
#
#   window_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: window_test.sh BUILD_DIR}" && pwd)"
: "${WINEPREFIX:?}" "${DISPLAY:?}"

title="Quilvane v2.0 - CPU Benchmark"
screenshot="$build/quilvane-wine.png"
teal="rgb(0,212,170)"        # section headings
background="rgb(13,13,13)"   # the window's grey
run_dir="$build/window-test"
rm -rf "$run_dir"
mkdir -p "$run_dir"

control() { wine "$build/tests/window_control.exe" "$@" | tr -d '\r'; }
pixels_of() { # colour, image: how many pixels have exactly that colour
  convert "$2" -fill black +opaque "$1" -fill white -opaque "$1" -format "%[fx:round(mean*w*h)]" info:
}

(cd "$run_dir" && exec wine "$build/quilvane.exe") &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true' EXIT

started=$(date +%s)
shown="$(control wait 180)"
echo "   window after $(( $(date +%s) - started )) s: $(echo "$shown" | tr '\n' ' ')"
grep -qxF "title=$title" <<<"$shown" || { echo "window_test: wrong title" >&2; exit 1; }
grep -qxF "size=1600x900" <<<"$shown" || { echo "window_test: wrong size" >&2; exit 1; }

# Software rendering is slow: wait until a frame with the panels is on screen.
drawn=""
for _ in $(seq 90); do
  import -window root "$screenshot"
  if [ "$(pixels_of "$teal" "$screenshot")" -gt 100 ] &&
     [ "$(pixels_of "$background" "$screenshot")" -gt 100000 ]; then
    drawn=yes
    break
  fi
  sleep 2
done
[ -n "$drawn" ] || { echo "window_test: no frame with the panels within 180 s" >&2; exit 1; }
echo "   panels drawn after $(( $(date +%s) - started )) s; screenshot: $screenshot"

control close
status=""
for _ in $(seq 120); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    set +e; wait "$app_pid"; status=$?; set -e
    break
  fi
  sleep 0.5
done
trap - EXIT
[ -n "$status" ] || { kill "$app_pid" 2>/dev/null; echo "window_test: no exit within 60 s of the close" >&2; exit 1; }
[ "$status" -eq 0 ] || { echo "window_test: exit code $status after the close" >&2; exit 1; }
echo "   exit code 0 after the close"
