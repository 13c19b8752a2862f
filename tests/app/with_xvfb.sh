#!/usr/bin/env bash
# Runs a command on a private Xvfb display of 1920 x 1080, started on a free
# display number and stopped afterwards.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
  echo "with_xvfb: Xvfb not found (scripts/setup.sh --tests installs it)" >&2
  exit 1
fi
fd_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$fd_file"' EXIT
for _ in $(seq 1 100); do
  [ -s "$fd_file" ] && break
  sleep 0.1
done
if [ ! -s "$fd_file" ]; then
  echo "with_xvfb: Xvfb did not start" >&2
  exit 1
fi
display=":$(head -n 1 "$fd_file")"
# The number is written once the server listens; it must also still be ours
# (a server that lost a race for the number exits) and answer.
for _ in $(seq 1 50); do
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "with_xvfb: Xvfb on $display exited" >&2; exit 1; }
  DISPLAY="$display" xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
DISPLAY="$display" "$@"
