#!/usr/bin/env bash
# Linux on ARM64: cross-builds build-arm64/ with Debian's aarch64 toolchain (the command
# line, the window, the service and their libraries), runs the engine, history, sysinfo,
# leaderboard-client and command-line tests under qemu-aarch64-static, then makes the two
# Debian packages for arm64 and checks them as packages.sh checks the amd64 ones. The
# engine's tests compare the reduced image with the test vector and sample tiles of the
# standard image with the table made on x86-64; `digests --check` does the same for more
# tiles through the program itself. Timings under emulation say nothing about ARM
# processors and are never scores. scripts/setup.sh --tests installs the tools and the
# arm64 libraries; the service's libpq-dev, which does not install beside the host's, is
# unpacked into build-arm64/sysroot by scripts/arm64-sysroot.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
jobs="${QUILVANE_JOBS:-$(nproc)}"
build=build-arm64
targets=(engine_tests contract_tests history_tests sysinfo_tests leaderboard_tests history_command_tests
  leaderboard_command_tests cli_tests quilvane-cli quilvane quilvane-leaderboard
  quilvane_package_data)

fail() { echo "arm64: $*" >&2; exit 1; }
is_arm64_program() { file -L "$1" | grep -q 'ELF 64-bit LSB .*ARM aarch64'; }

started=$(date +%s)
sysroot="$(bash scripts/arm64-sysroot.sh "$build/sysroot")"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake \
  -DQUILVANE_CROSS_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release -DQUILVANE_BUILD_TESTS=ON \
  -DQUILVANE_BUILD_BENCH=OFF -DQUILVANE_BUILD_WINDOW=ON -DQUILVANE_BUILD_SERVER=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
for program in quilvane-cli quilvane quilvane-leaderboard; do
  is_arm64_program "$build/$program" || fail "$program is not an ARM64 program"
done
built=$(date +%s)
echo "-- ARM64 build ($((built - started)) s)"

# Left to the x86-64 and Windows suites: three cases that test what qemu's user mode
# emulates differently from the kernel, not the programs (a thread that cannot start
# under a process limit; a connection whose peer never answers or stalls, which qemu's
# socket emulation ends with ENOTCONN from getpeername, as it now and then ends a quick
# exchange on a loaded machine), and one that judges other
# programs' load from timings over a 400 x 400 render, many minutes under emulation; and
# one that takes a render under 0.3 s for a run too short for a processor-load sample,
# while under qemu the run's set-up before the render already lasts past the first sample.
export GTEST_FILTER="-LeaderboardClientDeathTest.WorkerThatCannotStartLeavesAStatusText:\
TransportTimeouts.ServerThatNeverAnswersFailsAfterTheReceiveTimeout:\
TransportTimeouts.BodyThatStallsEndsWithWhatArrived:\
LeaderboardClientTest.FullRecordIsSentAndOnlyTheLastAcceptedRunKeepsItsPage:\
CliProcess.ARunBesideASpinningProgramIsMarkedBusyAndStillCounts:\
CliProcess.AShortRunSaysItsCpuFigureIsUnknown"
# history_process_tests starts a helper program of its own build directly, which needs the
# kernel to hand ARM64 programs to qemu (binfmt), as this machine does not; the x86-64 and
# Windows suites run it.
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L '^(engine|contract|history|sysinfo|leaderboard|cli)$' \
  -E '^history_process_tests$'
unset GTEST_FILTER
tested=$(date +%s)
echo "-- ARM64 tests under qemu ($((tested - built)) s)"

# Sample tiles of the standard image, rendered alone on ARM64, against the x86-64 table.
qemu-aarch64-static "$build/quilvane-cli" digests --check 16 | tail -1
digested=$(date +%s)

# ---------------------------------------------------------------- Debian packages
# The same two packages as on amd64, from the same install rules, for arm64. Built by
# cpack from the programs above rather than by the package target, which would build
# every test program first.
work="$(mktemp -d)"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "the packages did not build"; }
version="$(cat "$build/quilvane-version.txt")"
app_deb="$build/packages/quilvane_${version}_arm64.deb"
service_deb="$build/packages/quilvane-leaderboard_${version}_arm64.deb"
scratch="$work/root"
mkdir -p "$scratch"
for deb in "$app_deb" "$service_deb"; do
  [ -f "$deb" ] || fail "missing $deb; made: $(ls "$build/packages")"
  printf '%s: %s KiB\n' "$(basename "$deb")" "$(($(stat -c %s "$deb") / 1024))"
  [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "$deb: Architecture is not arm64"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: Version is not $version"
  dpkg-deb -x "$deb" "$scratch"
done
lintian --allow-root --fail-on error --display-level '>=warning' "$app_deb" "$service_deb" ||
  fail "lintian reports errors"

# The same files as the amd64 packages: the same install rules, other programs.
expected_files=(usr/bin/quilvane usr/bin/quilvane-cli usr/sbin/quilvane-leaderboard
  usr/share/applications/org.quilvane.Quilvane.desktop
  usr/share/metainfo/org.quilvane.Quilvane.metainfo.xml
  usr/share/icons/hicolor/256x256/apps/org.quilvane.Quilvane.png
  usr/share/man/man1/quilvane.1.gz usr/share/man/man1/quilvane-cli.1.gz
  usr/share/man/man8/quilvane-leaderboard.8.gz usr/lib/systemd/system/quilvane-leaderboard.service
  usr/share/doc/quilvane/copyright usr/share/doc/quilvane-leaderboard/copyright)
for path in "${expected_files[@]}"; do
  [ -f "$scratch/$path" ] || fail "the packages lack /$path"
done
for ours in "$app_deb" "$service_deb"; do
  theirs="build/packages/$(basename "${ours%_arm64.deb}")_amd64.deb"
  [ -f "$theirs" ] || continue
  diff <(dpkg-deb -c "$theirs" | awk '{print $6}' | LC_ALL=C sort) \
    <(dpkg-deb -c "$ours" | awk '{print $6}' | LC_ALL=C sort) ||
    fail "$(basename "$ours") holds other files than $(basename "$theirs")"
done

# Each program's libraries are named in its package's Depends, by the arm64 package that
# holds them (computed by dpkg-shlibdeps against the arm64 libraries).
owner_of() { # library file name: the arm64 package that holds it
  local dir package
  for dir in /usr/lib/aarch64-linux-gnu /lib/aarch64-linux-gnu /lib /usr/lib; do
    package="$(dpkg-query -S "$dir/$1" 2>/dev/null | sed -n 's/^\([^:]*\):arm64: .*/\1/p' | head -1)"
    if [ -n "$package" ]; then
      echo "$package"
      return 0
    fi
  done
}
check_depends() { # deb program
  local depends names library package
  depends="$(dpkg-deb -f "$1" Depends)"
  echo "$depends" | grep -q 'libc6 (>= ' || fail "$(basename "$1"): no computed Depends: $depends"
  names="$(echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')"
  for library in $(aarch64-linux-gnu-objdump -p "$scratch/$2" | awk '$1 == "NEEDED" {print $2}'); do
    package="$(owner_of "$library")"
    [ -n "$package" ] || fail "$2 needs $library, which no installed arm64 package holds"
    grep -Fxq "$package" <<<"$names" ||
      fail "$(basename "$1") needs $package for $2's $library; Depends: $depends"
  done
}
for program in usr/bin/quilvane usr/bin/quilvane-cli usr/sbin/quilvane-leaderboard; do
  is_arm64_program "$scratch/$program" || fail "/$program in the package is not an ARM64 program"
done
check_depends "$app_deb" usr/bin/quilvane
check_depends "$app_deb" usr/bin/quilvane-cli
check_depends "$service_deb" usr/sbin/quilvane-leaderboard

# The packaged programs under qemu: their versions, a reduced run of the command line,
# the service answering on loopback.
expect_version() { # program
  local output
  output="$(env -u DISPLAY -u WAYLAND_DISPLAY qemu-aarch64-static "$scratch/$1" --version)" ||
    fail "/$1 --version failed"
  [ "$output" = "$(basename "$1") $version" ] ||
    fail "/$1 --version printed '$output', not '$(basename "$1") $version'"
}
expect_version usr/bin/quilvane
expect_version usr/bin/quilvane-cli
expect_version usr/sbin/quilvane-leaderboard
qemu-aarch64-static "$scratch/usr/bin/quilvane-cli" run --mode both --runs 1 --width 64 --height 36 --spp 2 \
  --json --no-history --no-submit >"$work/run.json" || fail "the packaged quilvane-cli's reduced run failed"
python3 - "$work/run.json" "$version" <<'PY' || fail "the reduced run's report is wrong: $(cat "$work/run.json")"
import json, sys
report = json.load(open(sys.argv[1]))
assert report["program_version"] == sys.argv[2], "another program version"
assert (report["config"]["width"], report["config"]["height"]) == (64, 36), "another image size"
assert not report["interrupted"], "interrupted"
assert sorted(run["type"] for run in report["runs"]) == ["multi", "single"], "not one run of each"
assert all(run["score"] > 0 and run["time_seconds"] > 0 for run in report["runs"]), "no score"
PY

. "$root/scripts/lib/common.sh"
port="$(free_port 18640 18699)" || fail "no free port from 18640 to 18699"
qemu-aarch64-static "$scratch/usr/sbin/quilvane-leaderboard" --http --port "$port" --bind 127.0.0.1 \
  --db "$work/leaderboard.db" >"$work/service.log" 2>&1 &
service_pid=$!
deadline=$((SECONDS + 120))
until port_answers "$port"; do
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log"; fail "the packaged service stopped"; }
  [ "$SECONDS" -lt "$deadline" ] || fail "the packaged service did not listen on port $port within 120 s"
  sleep 0.5
done
curl -fsS --max-time 60 "http://127.0.0.1:$port/api.php?type=single" >"$work/ranking.json" ||
  fail "the packaged service did not answer GET /api.php?type=single"
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$work/ranking.json" ||
  fail "the packaged service's ranking is not JSON: $(head -c 300 "$work/ranking.json")"
kill "$service_pid"
wait "$service_pid" 2>/dev/null || true
service_pid=""
echo "-- ARM64 packages ($(( $(date +%s) - digested )) s)"
echo "arm64: all ARM64 tests passed under qemu, digests equal to x86-64, packages good ($(( $(date +%s) - started )) s in all)"
