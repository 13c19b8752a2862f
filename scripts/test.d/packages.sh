#!/usr/bin/env bash
# The packages, checked as a user or an administrator would meet them:
#   Debian   `cmake --build build --target package` makes quilvane_<version>_amd64.deb
#            and quilvane-leaderboard_<version>_amd64.deb; lintian finds no error; the
#            desktop entry and the AppStream metainfo validate; both packages are
#            unpacked into a scratch root (dpkg -x), where the programs answer
#            --version with the package's version and quilvane-cli describes the
#            machine; the systemd unit passes systemd-analyze verify and stays
#            within an exposure level of 2.0 of systemd-analyze security
#   Windows  `cmake --build build-windows --target package` makes
#            quilvane-<version>-windows-x64.zip holding exactly the programs, the
#            licence and the readme, and the unpacked quilvane.exe (and
#            quilvane-cli.exe) start under Wine and print the same version
# Reuses build/ (the Release build of scripts/test.sh) and build-windows/ (and its
# Wine prefix) when they exist. The sizes of the packages are printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
jobs="${QUILVANE_JOBS:-$(nproc)}"

work="$(mktemp -d)"
wine_prefix=""
cleanup() {
  if [ -n "$wine_prefix" ]; then WINEPREFIX="$wine_prefix" wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "packages: $*" >&2; exit 1; }
step_start=0
step() { step_start=$(date +%s); echo "-- $*"; }
step_done() { echo "   ($(($(date +%s) - step_start)) s)"; }
size_of() { printf '%s: %s bytes (%s KiB)\n' "$(basename "$1")" "$(stat -c %s "$1")" \
  "$(($(stat -c %s "$1") / 1024))"; }

# ---------------------------------------------------------------- Debian
step "Debian packages"
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
rm -rf build/packages
cmake --build build -j "$jobs" --target package >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "the Debian packages did not build"; }
version="$(cat build/quilvane-version.txt)"
app_deb="build/packages/quilvane_${version}_amd64.deb"
service_deb="build/packages/quilvane-leaderboard_${version}_amd64.deb"
for deb in "$app_deb" "$service_deb"; do
  [ -f "$deb" ] || fail "missing $deb; made: $(ls build/packages)"
  size_of "$deb"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: Version is not $version"
  # Computed by dpkg-shlibdeps, so at least the C library is named with a version.
  dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' || fail "$deb: no computed Depends"
done
step_done

step "lintian"
lintian --allow-root --fail-on error --display-level '>=warning' "$app_deb" "$service_deb" ||
  fail "lintian reports errors"
step_done

step "unpacked into a scratch root"
scratch="$work/root"
mkdir -p "$scratch"
dpkg -x "$app_deb" "$scratch"
dpkg -x "$service_deb" "$scratch"
app_id=org.quilvane.Quilvane
desktop_file="$scratch/usr/share/applications/$app_id.desktop"
metainfo="$scratch/usr/share/metainfo/$app_id.metainfo.xml"
desktop-file-validate "$desktop_file" || fail "desktop-file-validate rejects $desktop_file"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
grep -qx "Icon=$app_id" "$desktop_file" || fail "the desktop entry names another icon"
for size in 16 32 48 64 128 256; do
  icon="$scratch/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  file -b "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
    fail "$icon is not a $size pixel RGBA PNG"
done

expect_version() { # program output...
  local program="$1" output
  output="$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/$program" --version)" ||
    fail "$program --version failed"
  [ "$output" = "$(basename "$program") $version" ] ||
    fail "$program --version printed '$output', not '$(basename "$program") $version'"
}
expect_version usr/bin/quilvane
expect_version usr/bin/quilvane-cli
expect_version usr/sbin/quilvane-leaderboard
"$scratch/usr/bin/quilvane-cli" sysinfo >"$work/sysinfo.txt" || fail "quilvane-cli sysinfo failed"
grep -q '^CPU ' "$work/sysinfo.txt" || fail "quilvane-cli sysinfo printed no processor"
"$scratch/usr/bin/quilvane-cli" sysinfo --json | grep -q "\"program_version\": \"$version\"" ||
  fail "quilvane-cli sysinfo --json lacks the program version"
step_done

step "systemd unit"
unit="$scratch/usr/lib/systemd/system/quilvane-leaderboard.service"
# Installed disabled: no link that enables it, and no maintainer script enables it.
if dpkg-deb -c "$service_deb" | grep -q '/etc/systemd/'; then fail "the package enables its unit"; fi
dpkg-deb -e "$service_deb" "$work/control"
if grep -Eq '(systemctl|deb-systemd-helper) +(--[a-z]+ +)*enable' "$work"/control/post* \
  "$work"/control/pre*; then
  fail "a maintainer script enables the unit"
fi
# The unit as installed, pointed at the program in the scratch root; its manual page is
# found there too. systemd-analyze reports problems but exits 0 for most of them.
sed "s#/usr/sbin/quilvane-leaderboard#$scratch/usr/sbin/quilvane-leaderboard#" "$unit" \
  >"$work/quilvane-leaderboard.service"
MANPATH="$scratch/usr/share/man" systemd-analyze verify "$work/quilvane-leaderboard.service" \
  >"$work/verify.log" 2>&1 || true
if [ -s "$work/verify.log" ]; then
  cat "$work/verify.log"
  fail "systemd-analyze verify reports problems in the unit"
fi
systemd-analyze security --offline=true --threshold=20 --no-pager \
  "$work/quilvane-leaderboard.service" >"$work/security.log" 2>&1 ||
  { cat "$work/security.log"; fail "the unit's exposure level is above 2.0"; }
grep 'Overall exposure level' "$work/security.log" | sed 's/^/   /'
step_done

# ---------------------------------------------------------------- Windows
step "Windows archive"
if [ ! -f build-windows/build.ninja ]; then
  cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
rm -rf build-windows/packages
cmake --build build-windows -j "$jobs" --target package >"$work/cpack-windows.log" 2>&1 ||
  { cat "$work/cpack-windows.log"; fail "the Windows archive did not build"; }
[ "$(cat build-windows/quilvane-version.txt)" = "$version" ] ||
  fail "the Windows build has version $(cat build-windows/quilvane-version.txt), not $version"
folder="quilvane-${version}-windows-x64"
zip="build-windows/packages/$folder.zip"
[ -f "$zip" ] || fail "missing $zip; made: $(ls build-windows/packages)"
size_of "$zip"
expected=("$folder/LICENSE.txt" "$folder/README.txt" "$folder/quilvane.exe")
if [ -f build-windows/quilvane-cli.exe ]; then expected+=("$folder/quilvane-cli.exe"); fi
actual="$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)"
[ "$actual" = "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ] ||
  fail "$zip holds: $(echo "$actual" | tr '\n' ' '), expected: ${expected[*]}"
(cd "$work" && cmake -E tar xf "$root/$zip")
grep -q 'Permission is hereby granted' "$work/$folder/LICENSE.txt" || fail "LICENSE.txt is not the licence"
step_done

step "the archive's programs under Wine"
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=d;winedbg.exe=d"
if [ -f build-windows/wine-prefix/system.reg ]; then
  wine_prefix="$root/build-windows/wine-prefix"
else
  wine_prefix="$work/wine-prefix"
  WINEPREFIX="$wine_prefix" wineboot -i >/dev/null 2>&1
fi
export WINEPREFIX="$wine_prefix"
cd "$work/$folder"
for program in quilvane quilvane-cli; do
  [ -f "$program.exe" ] || continue
  output="$(env -u DISPLAY wine "./$program.exe" --version </dev/null 2>/dev/null | tr -d '\r')" ||
    fail "$program.exe --version failed under Wine"
  [ "$output" = "$program $version" ] ||
    fail "$program.exe --version printed '$output', not '$program $version'"
done
if [ -f quilvane-cli.exe ]; then
  env -u DISPLAY wine ./quilvane-cli.exe sysinfo </dev/null 2>/dev/null | tr -d '\r' | grep -q '^CPU ' ||
    fail "quilvane-cli.exe sysinfo printed no processor under Wine"
fi
cd "$root"
step_done
echo "packages: the Debian packages and the Windows archive of $version are good"
