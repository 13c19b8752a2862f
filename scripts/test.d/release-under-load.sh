#!/usr/bin/env bash
# The Release tests of build/ (made by scripts/test.sh) again, with two busy processes
# beside them, as on a shared machine: every test that starts threads, processes or
# servers runs three times over (ctest --repeat until-fail:3), the others once. A test
# that counts what threads did at one instant, or waits without a deadline long enough
# for a loaded machine, fails here.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
jobs="${QUILVANE_JOBS:-$(nproc)}"

busy=()
stop_busy() {
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
  [ ${#busy[@]} -eq 0 ] || wait "${busy[@]}" 2>/dev/null || true
}
trap stop_busy EXIT
for _ in 1 2; do
  # A plain spin: one core's worth of work each, nothing allocated, nothing written.
  sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "under-load: two busy processes (${busy[*]}), load average $(cut -d' ' -f1 /proc/loadavg)"

# The suites of plain logic (the machine probe's parsers, the version rules) run once;
# every other suite starts threads, processes or servers and runs three times over. The
# full-size render (label slow-no-sanitizer) is left out: it measures nothing of timing.
started=$SECONDS
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE 'slow|sysinfo|packaging' \
  --repeat until-fail:3
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L 'sysinfo|packaging' -LE slow
echo "under-load: passed in $((SECONDS - started)) s"
