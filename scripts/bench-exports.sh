#!/usr/bin/env bash
# Export benchmark of the leaderboard server on loopback (not a test: it only prints figures).
#   bash scripts/bench-exports.sh [BUILD_DIR] [RESULTS]
# Builds quilvane-leaderboard in BUILD_DIR (default build; QUILVANE_BENCH_BIN_DIR names a
# folder holding an already built quilvane-leaderboard instead, e.g. an earlier build to
# compare with), fills a throw-away SQLite database with RESULTS results (default 200,000) of
# 500 processors, starts the server on it (plain HTTP, as behind a proxy), then
#  1. starts six GETs of /export.csv at once and, while they run, asks for a ranking every
#     0.1 s, printing the slowest and the median ranking answer;
#  2. prints how long the exports took, their size, and the server's peak memory (VmHWM).
# Targets: every ranking answered within 50 ms while the exports run; peak memory under 150 MB.
# On a machine shared with other work the figures are noisy; the load average is printed with
# them. Everything stays on loopback and ends within a few minutes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/lib/common.sh"
build="${1:-$root/build}"
results="${2:-200000}"
exports=6

for tool in curl sqlite3; do
  command -v "$tool" >/dev/null || { echo "bench-exports: $tool is missing" >&2; exit 1; }
done
server="$(bench_server_program "$build")"

work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {
  port="$(free_port 19943 20943)" || { echo "bench-exports: no free port" >&2; exit 1; }
  "$server" --http --port "$port" --bind 127.0.0.1 --db "$work/bench.db" --submit-limit 0 \
    >"$work/server.log" 2>&1 &
  server_pid=$!
  wait_for_port "$port" ||
    { echo "bench-exports: the server does not answer: $(cat "$work/server.log")" >&2; exit 1; }
}
stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# The server makes the tables; the results go in directly, as many networks would have sent
# them, with the totals the rankings are read from.
start_server
stop_server
sqlite3 "$work/bench.db" >/dev/null <<SQL
PRAGMA journal_mode=WAL;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $results)
INSERT INTO submissions (cpu_name, cpu_key, type, score, threads, score_version, program_version,
    time_seconds, valid, machine_id, logical_processors, physical_cores, os_name, busy,
    other_load_percent, network, new_name, outlier)
SELECT 'Processor model ' || (i % 500), 'processor model ' || (i % 500), CASE WHEN i % 2 = 0 THEN 'single' ELSE 'multi' END,
    1000 + i % 977, CASE WHEN i % 2 = 0 THEN 1 ELSE 16 END, 2, '2.1.0',
    300000.0 / (1000 + i % 977), 1, 'machine-' || (i % 5000), 16, 8, 'Linux 6.1', 0, 3.5,
    '10.' || (i % 250) || '.' || (i / 250 % 250) || '.0/24', 0, 0
FROM n;
-- ASCII names: the key is the name in lower case.
INSERT INTO processor_keys (cpu_key, spelling, network, first_at)
SELECT cpu_key, MIN(cpu_name), 'bench', '' FROM submissions GROUP BY cpu_key;
INSERT INTO approved_keys (cpu_key, spelling, approved_at)
SELECT cpu_key, NULL, 'bench' FROM processor_keys;
DELETE FROM network_totals;
INSERT INTO network_totals (type, score_version, cpu, network, total_score, runs)
SELECT type, score_version, cpu_key, network, SUM(score), COUNT(*) FROM submissions
GROUP BY type, score_version, cpu_key, network;
COMMIT;
SQL
start_server
url="http://127.0.0.1:$port"
curl -sf -o /dev/null "$url/api.php?type=multi"  # the ranking cache, as on a running server

echo "leaderboard server on 127.0.0.1 (plain HTTP, SQLite, $(nproc) cores): $results results," \
  "$exports parallel GET /export.csv; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The same rankings with nothing else asked for, as a reference on a shared machine.
summarise_rankings() { # label, file
  sort -n -k2 "$2" | awk -v label="$1" '
    { t[NR] = $2 * 1000; if ($1 != "200") bad++ }
    END {
      if (NR == 0) { printf "%s: none asked\n", label; exit }
      printf "%s: %d asked, %d not 200, median %.1f ms, 90th percentile %.1f ms, slowest %.1f ms\n",
        label, NR, bad, t[int((NR + 1) / 2)], t[int(NR * 0.9 + 0.5)], t[NR]
    }'
}
: >"$work/idle.out"
for i in $(seq 1 20); do
  curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --max-time 10 "$url/api.php?type=multi" \
    >>"$work/idle.out" || echo "000 10" >>"$work/idle.out"
  sleep 0.1
done
summarise_rankings "rankings alone (reference)" "$work/idle.out"
started=$(date +%s.%N)
pids=()
for i in $(seq 1 "$exports"); do
  curl -s -o "$work/export-$i.csv" -w '%{http_code} %{size_download} %{time_total}\n' \
    --max-time 300 "$url/export.csv" >"$work/export-$i.out" &
  pids+=($!)
done
# Rankings every 0.1 s while any export runs.
: >"$work/rankings.out"
while true; do
  running=0
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then running=1; fi
  done
  [ "$running" = 1 ] || break
  curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --max-time 10 "$url/api.php?type=multi" \
    >>"$work/rankings.out" || echo "000 10" >>"$work/rankings.out"
  sleep 0.1
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
finished=$(date +%s.%N)

awk -v started="$started" -v finished="$finished" '
  { codes[$1]++; if ($3 > slowest) slowest = $3; bytes = $2 }
  END {
    printf "exports: %d answered", NR; for (c in codes) printf " [%s x%d]", c, codes[c]
    printf ", %.1f MB each, all done in %.1f s, slowest %.1f s\n", bytes / 1e6, finished - started, slowest
  }' "$work"/export-*.out
summarise_rankings "rankings while exporting (target < 50 ms)" "$work/rankings.out"
echo "server peak memory: $(awk '/VmHWM/ {printf "%.1f MB", $2 / 1024}' "/proc/$server_pid/status") (target < 150 MB)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
