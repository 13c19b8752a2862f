#!/usr/bin/env bash
# Linux on ARM64: cross-builds build-arm64/ with Debian's aarch64 toolchain (the command
# line and its libraries; the service's libpq-dev does not install beside the host's, and
# the window is left out to keep this stage short), then runs the engine, history,
# sysinfo, leaderboard-client and command-line tests under qemu-aarch64-static. The
# engine's tests compare the reduced image with the test vector and sample tiles of the
# standard image with the table made on x86-64; `digests --check` does the same for more
# tiles through the program itself. Timings under emulation say nothing about ARM
# processors and are never scores. scripts/setup.sh --tests installs the tools and the
# arm64 libraries.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
jobs="${QUILVANE_JOBS:-$(nproc)}"
build=build-arm64
targets=(engine_tests history_tests sysinfo_tests leaderboard_tests history_command_tests
  leaderboard_command_tests cli_tests quilvane-cli)

started=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUILVANE_BUILD_TESTS=ON -DQUILVANE_BUILD_BENCH=OFF \
  -DQUILVANE_BUILD_WINDOW=OFF -DQUILVANE_BUILD_SERVER=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
file "$build/quilvane-cli" | grep -q 'ARM aarch64' || { echo "arm64: not an ARM64 program" >&2; exit 1; }
built=$(date +%s)
echo "-- ARM64 build ($((built - started)) s)"

# Left to the x86-64 and Windows suites: three cases that test what qemu's user mode
# emulates differently from the kernel, not the programs (a thread that cannot start
# under a process limit; a connection whose peer never answers or stalls, which qemu's
# socket emulation ends with ENOTCONN from getpeername), and one that judges other
# programs' load from timings over a 400 x 400 render, many minutes under emulation.
export GTEST_FILTER="-LeaderboardClientDeathTest.WorkerThatCannotStartLeavesAStatusText:\
TransportTimeouts.ServerThatNeverAnswersFailsAfterTheReceiveTimeout:\
TransportTimeouts.BodyThatStallsEndsWithWhatArrived:\
CliProcess.ARunBesideASpinningProgramIsMarkedBusyAndStillCounts"
# history_process_tests starts a helper program of its own build directly, which needs the
# kernel to hand ARM64 programs to qemu (binfmt), as this machine does not; the x86-64 and
# Windows suites run it.
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L '^(engine|history|sysinfo|leaderboard|cli)$' \
  -E '^history_process_tests$'
unset GTEST_FILTER
tested=$(date +%s)
echo "-- ARM64 tests under qemu ($((tested - built)) s)"

# Sample tiles of the standard image, rendered alone on ARM64, against the x86-64 table.
qemu-aarch64-static "$build/quilvane-cli" digests --check 16 | tail -1
echo "arm64: all ARM64 tests passed under qemu, digests equal to x86-64 ($(( $(date +%s) - started )) s in all)"
