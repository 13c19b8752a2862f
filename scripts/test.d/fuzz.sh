#!/usr/bin/env bash
# The fuzzing stage: every target of scripts/fuzz.sh --list fuzzed for a fixed time
# (QUILVANE_FUZZ_SECONDS, 60 s each by default; less for a quick local run), two at a time
# on a machine of two cores or more. Each target's log goes to build-fuzz/fuzz-logs/TARGET.log;
# a finding leaves its input beside that log (build-fuzz/fuzz-logs/TARGET/crash-*, leak-*,
# timeout-*) and fails the stage. The corpus replays of every build are ordinary tests; this
# stage looks for new inputs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
seconds="${QUILVANE_FUZZ_SECONDS:-60}"
parallel=$(($(nproc) >= 2 ? 2 : 1))
logs=build-fuzz/fuzz-logs
rm -rf "$logs"
mkdir -p "$logs"

# One build for all targets first, so that the timed runs do not compete with the compiler.
started=$SECONDS
bash scripts/fuzz.sh --list >"$logs/targets.txt"
first="$(head -1 "$logs/targets.txt")"
QUILVANE_JOBS="${QUILVANE_JOBS:-$(nproc)}" bash scripts/fuzz.sh "$first" 1 >"$logs/build.log" 2>&1 || {
  tail -30 "$logs/build.log" >&2
  echo "fuzz: the build of the fuzz targets failed ($logs/build.log)" >&2
  exit 1
}
cmake --build build-fuzz -j "${QUILVANE_JOBS:-$(nproc)}" \
  $(sed 's/^/--target fuzz_/' "$logs/targets.txt") >>"$logs/build.log" 2>&1
echo "fuzz targets built in $((SECONDS - started)) s; fuzzing each for $seconds s, $parallel at a time"

# One target: its run, then one summary line (the last coverage and speed libFuzzer printed).
fuzz_one() {
  local target="$1" seconds="$2" logs="$3" start=$SECONDS status=0
  QUILVANE_FUZZ_ARTIFACTS="$logs/$target" bash scripts/fuzz.sh "$target" "$seconds" \
    >"$logs/$target.log" 2>&1 || status=$?
  local last
  last="$(grep -E '^#[0-9]+' "$logs/$target.log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+|exec/s: [0-9]+' | tr '\n' ' ')"
  if [ "$status" -eq 0 ]; then
    printf '%-18s passed  %4d s  %s\n' "$target" $((SECONDS - start)) "$last"
  else
    printf '%-18s FAILED  %4d s  %s  (log %s, input in %s/)\n' "$target" $((SECONDS - start)) \
      "$last" "$logs/$target.log" "$logs/$target"
    return 1
  fi
}
export -f fuzz_one

status=0
xargs -P "$parallel" -I{} bash -c 'fuzz_one "$@"' _ {} "$seconds" "$logs" \
  <"$logs/targets.txt" | tee "$logs/summary.txt" || status=$?
if [ "$status" -ne 0 ] || grep -q FAILED "$logs/summary.txt"; then
  echo "fuzz: a target found a fault; its input is kept beside its log (above)" >&2
  for log in $(grep FAILED "$logs/summary.txt" | awk '{print $1}'); do
    grep -E 'ERROR|property broken|SUMMARY|Test unit written' "$logs/$log.log" | head -5 >&2 || true
  done
  exit 1
fi
echo "fuzz: every target ran $seconds s without a finding"
