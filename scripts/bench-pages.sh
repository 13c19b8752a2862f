#!/usr/bin/env bash
# Page benchmark of the leaderboard server on loopback (not a test: it only prints figures).
#   bash scripts/bench-pages.sh [--postgres] [BUILD_DIR] [RESULTS]
# Builds quilvane-leaderboard in BUILD_DIR (default build; QUILVANE_BENCH_BIN_DIR names a
# folder holding an already built quilvane-leaderboard instead, e.g. an earlier build to
# compare with), fills a throw-away SQLite database (--postgres: a throw-away PostgreSQL
# cluster on 127.0.0.1, vacuumed after the fill as autovacuum would be) with RESULTS results
# (default 200,000) of 500 processors, ten of them with many more results than the rest, with
# a mix of systems and of busy and set-aside runs, starts the server on it (plain HTTP, as
# behind a proxy), then asks one request at a time, over one kept-alive connection, for
#  1. result pages of 300 ids spread over the whole table, each once (cold: nothing kept
#     since the server started) and then again (warm);
#  2. processor pages of 60 processors (the ten large ones among them), first and second pages
#     of their result lists, cold and then warm;
#  3. the same result and processor pages cold once more after a new result was submitted,
#     which changes what every page may show;
# and prints the 50th and 95th percentile and the slowest answer of each, with the load
# average. Target: the 95th percentile under 20 ms for result and processor pages.
# On a machine shared with other work the figures are noisy. Everything stays on loopback
# and ends within a few minutes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/lib/common.sh"
postgres=0
if [ "${1:-}" = --postgres ]; then
  postgres=1
  shift
fi
build="${1:-$root/build}"
results="${2:-200000}"

client=sqlite3
[ "$postgres" = 0 ] || client=psql
for tool in curl "$client" shuf; do
  command -v "$tool" >/dev/null || { echo "bench-pages: $tool is missing" >&2; exit 1; }
done
server="$(bench_server_program "$build")"

work="$(mktemp -d)"
server_pid=""
pg_bin=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ -n "$pg_bin" ] && [ -f "$work/pg/postmaster.pid" ]; then
    as_cluster_owner "$pg_bin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

database="$work/bench.db"
backend="SQLite"
if [ "$postgres" = 1 ]; then
  start_throwaway_postgres bench-pages "$work" 26433
  backend="PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}')"
fi
# Runs the SQL on standard input on the database.
run_sql() {
  if [ "$postgres" = 1 ]; then
    psql -q -v ON_ERROR_STOP=1 "$database" >/dev/null
  else
    sqlite3 "$database" >/dev/null
  fi
}

start_server() {
  port="$(free_port 20944 21944)" || { echo "bench-pages: no free port" >&2; exit 1; }
  "$server" --http --port "$port" --bind 127.0.0.1 --db "$database" --submit-limit 0 \
    >"$work/server.log" 2>&1 &
  server_pid=$!
  wait_for_port "$port" ||
    { echo "bench-pages: the server does not answer: $(cat "$work/server.log")" >&2; exit 1; }
}
stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# The server makes the tables (and their indexes); the results go in directly, as many
# networks would have sent them, with the totals the rankings are read from. One result in
# five belongs to one of ten popular processors; one in 50 is busy, one in 200 set aside.
start_server
stop_server
run_sql <<SQL
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $results),
  p(i, cpu) AS (SELECT i, CASE WHEN i % 5 = 0 THEN i / 5 % 10 ELSE i / 5 % 500 END FROM n)
INSERT INTO submissions (cpu_name, cpu_key, type, score, threads, score_version, program_version,
    time_seconds, valid, machine_id, logical_processors, physical_cores, os_name, busy,
    other_load_percent, network, new_name, outlier)
SELECT 'Processor model ' || cpu, 'processor model ' || cpu,
    CASE WHEN i % 2 = 0 THEN 'single' ELSE 'multi' END,
    (1000 + cpu * 7 + i % 977) * CASE WHEN i % 2 = 0 THEN 1 ELSE 12 END,
    CASE WHEN i % 2 = 0 THEN 1 WHEN i % 3 = 0 THEN 8 ELSE 16 END, 2, '2.1.0',
    300000.0 / (1000 + i % 977), 1, 'machine-' || (i % 5000), 16, 8,
    CASE i % 3 WHEN 0 THEN 'Windows 11 Pro 23H2 (Build 22631)'
               WHEN 1 THEN 'Debian GNU/Linux 12 (Kernel 6.1.0-18-amd64)'
               ELSE 'macOS 14.4' END,
    CASE WHEN i % 50 = 7 THEN 1 ELSE 0 END, 3.5,
    '10.' || (i % 250) || '.' || (i / 250 % 250) || '.0/24', 0,
    CASE WHEN i % 200 = 11 THEN 1 ELSE 0 END
FROM p;
-- ASCII names: the key is the name in lower case.
INSERT INTO processor_keys (cpu_key, spelling, network, first_at)
SELECT cpu_key, MIN(cpu_name), 'bench', '' FROM submissions GROUP BY cpu_key;
INSERT INTO approved_keys (cpu_key, spelling, approved_at)
SELECT cpu_key, NULL, 'bench' FROM processor_keys;
DELETE FROM network_totals;
INSERT INTO network_totals (type, score_version, cpu, network, total_score, runs)
SELECT type, score_version, cpu_key, network, SUM(score), COUNT(*) FROM submissions
WHERE hidden = 0 AND outlier = 0 AND busy = 0
GROUP BY type, score_version, cpu_key, network;
COMMIT;
SQL
# PostgreSQL's autovacuum would have vacuumed and analysed the table by now (index-only scans
# need its visibility map); the server never analyses a SQLite database.
if [ "$postgres" = 1 ]; then
  echo "VACUUM ANALYZE;" | run_sql
fi
start_server
url="http://127.0.0.1:$port"

# The requests of one pass as a curl configuration: one connection, one line per answer.
shuf -i "1-$results" -n 300 --random-source=<(yes) | sed "s|^|$url/result/|" >"$work/result.urls"
{
  seq 0 9
  shuf -i 10-499 -n 50 --random-source=<(yes)
} | awk -v url="$url" '{
    printf "%s/processor?name=Processor%%20model%%20%d\n", url, $1
    if (NR % 3 == 0) printf "%s/processor?name=Processor%%20model%%20%d&page=2\n", url, $1
  }' >"$work/processor.urls"
ask() { # label, url file
  awk '{ printf "url = \"%s\"\noutput = \"/dev/null\"\n", $0 }' "$2" >"$work/curl.config"
  curl -s --max-time 300 -w '%{http_code} %{time_total} %{url_effective}\n' \
    --config "$work/curl.config" >"$work/answers"
  awk '$1 != "200" && shown++ < 3 { print "bench-pages: " $1 " for " $3 }' "$work/answers" >&2
  sort -n -k2 "$work/answers" | awk -v label="$1" '
      { t[NR] = $2 * 1000; if ($1 != "200") bad++ }
      END {
        printf "%-28s %4d asked, %d not 200, p50 %6.2f ms, p95 %6.2f ms, max %6.2f ms\n",
          label, NR, bad, t[int((NR + 1) / 2)], t[int(NR * 0.95 + 0.5)], t[NR]
      }'
}

echo "leaderboard server on 127.0.0.1 (plain HTTP, $backend, $(nproc) cores): $results results" \
  "of 500 processors; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
ask "result pages, cold" "$work/result.urls"
ask "result pages, warm" "$work/result.urls"
ask "processor pages, cold" "$work/processor.urls"
ask "processor pages, warm" "$work/processor.urls"
# A new result changes what any page may show: every page is built again.
code="$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 -H 'Content-Type: application/json' \
  --data '{"cpu_name":"Processor model 3","type":"single","score":4000,"threads":1}' \
  "$url/api.php")"
[ "$code" = 200 ] || echo "bench-pages: the new result was answered with $code" >&2
ask "result pages, after a change" "$work/result.urls"
ask "processor pages, after a change" "$work/processor.urls"
echo "server peak memory: $(awk '/VmHWM/ {printf "%.1f MB", $2 / 1024}' "/proc/$server_pid/status")"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
