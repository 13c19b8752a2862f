#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, in a Wine prefix made afresh for
# this run under the build directory:
#   1. the portable unit tests and the machine probe (CTest, Wine as emulator)
#   2. the WinINet transport against a local TLS server whose test CA is added
#      to the system trust store for the run (removed again on any exit)
#   3. the desktop program in Xvfb: its window appears with its title, draws
#      frames (a screenshot is kept), and the program exits with 0 when the
#      window is closed
#
#   run_wine_tests.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../scripts/lib/common.sh"
build="$(cd "${1:?usage: run_wine_tests.sh BUILD_DIR}" && pwd)"

export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No Gecko or Mono installers; a crashing program ends instead of waiting in
# the debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=d;winedbg.exe=d"
export WINEARCH=win64

work="$(mktemp -d)"
ca_installed=""
xvfb_pid=""
server_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ -n "$ca_installed" ]; then
    rm -f "$ca_installed"
    as_root update-ca-certificates --fresh >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

step_start=0
step() { step_start=$(date +%s); echo "-- $*"; }
step_done() { echo "   ($(( $(date +%s) - step_start )) s)"; }

step "Wine prefix"
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
# Report Windows 10, the oldest system the program is made for.
wine winecfg /v win10 >/dev/null 2>&1
# A virtual desktop: Wine draws the windows' frames itself, title bar and icon
# included, as Windows does, without a window manager.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1920x1080 /f >/dev/null 2>&1
# Free stand-ins for Segoe UI and Consolas, under the file names the program
# reads, so that its font loading is exercised rather than its fallback.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$fonts/segoeui.ttf"
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$fonts/consola.ttf"
wineserver -w
step_done

step "Xvfb"
exec 9>"$work/display"
Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
step_done

step "unit tests and machine probe under Wine"
# A test that starts just as the Wine server is exiting fails to connect to it
# ("wine client error: ... recvmsg: Connection reset by peer") before any of its
# code runs. Only such failures are run once more; any other failure stands.
if ! ctest --test-dir "$build" --output-on-failure --timeout 300 -j 2 -LE windows-network \
  | tee "$work/unit-tests.log"; then
  if ! grep -q "wine client error" "$work/unit-tests.log"; then
    exit 1
  fi
  echo "   Wine's server dropped a test's connection: running the failed tests again"
  ctest --test-dir "$build" --output-on-failure --timeout 300 --rerun-failed
fi
step_done

step "WinINet transport against the local TLS server"
make_ca "$work" "/CN=Quilvane Wine Test CA" 2 rsa &&
  make_server_certificate "$work" "$work/server.key" "$work/server.pem" localhost DNS:localhost 2 rsa &&
  make_self_signed_certificate "$work/untrusted.key" "$work/untrusted.pem" localhost DNS:localhost 2 rsa ||
  { echo "run_wine_tests: openssl could not make the test certificates" >&2; exit 1; }

ca_installed=/usr/local/share/ca-certificates/quilvane-wine-test-ca.crt
as_root cp "$work/ca.pem" "$ca_installed"
as_root update-ca-certificates >/dev/null 2>&1

python3 "$here/https_test_server.py" "$work/server.pem" "$work/server.key" \
  "$work/untrusted.pem" "$work/untrusted.key" "$work/ports" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/ports" ] && break; sleep 0.1; done
[ -s "$work/ports" ] || { echo "run_wine_tests: the TLS test server did not start" >&2; exit 1; }
read -r trusted_port untrusted_port <"$work/ports"
QUILVANE_TEST_TLS_PORT="$trusted_port" QUILVANE_TEST_UNTRUSTED_TLS_PORT="$untrusted_port" \
  ctest --test-dir "$build" --output-on-failure --timeout 300 -L windows-network
kill "$server_pid" 2>/dev/null || true
server_pid=""
rm -f "$ca_installed"
as_root update-ca-certificates --fresh >/dev/null 2>&1
ca_installed=""
step_done

step "desktop program in Xvfb"
"$here/window_test.sh" "$build"
step_done
