#!/usr/bin/env bash
# Load benchmark of the leaderboard server on loopback (not a test: it only prints figures).
#   bash scripts/bench-server.sh [BUILD_DIR] [SECONDS]
#   bash scripts/bench-server.sh --postgres [--with-limit] [BUILD_DIR] [SECONDS]
# Builds quilvane-leaderboard in BUILD_DIR (default build), starts it over HTTPS on
# 127.0.0.1 with a throw-away certificate and SQLite database and no submission limit, then
#  1. drives it with wrk: GET of a ranking (16 connections), then POST of submissions
#     (48 connections, so that concurrent submissions share commits), each for SECONDS
#     (default 5) on 2 threads, and prints requests per second and latency percentiles;
#  2. opens 1,000 TLS connections that drip request headers and 1,000 idle TCP ones
#     (quilvane-server-flood, which reopens each one the server closes) and, while they are
#     open, times 1,000 normal GETs one after another, each on a new TLS connection.
# Targets: GET >= 6,794/s, POST >= 3,822/s, p99 of a GET under the flood < 200 ms.
# With --postgres: a throw-away PostgreSQL cluster on 127.0.0.1 (fsync on, as in production)
# and two server processes on different ports sharing it, as behind a load balancer; wrk
# drives both at once and the requests per second are summed over the two, each process's
# p99 shown. Targets: GET >= 5,000/s and durable POST >= 2,000/s over the two. No flood.
# --with-limit keeps the default submission limit (20 a minute per address), as a public
# service runs: the servers then speak plain HTTP as behind a proxy (--http), and each POST
# names its own client in X-Forwarded-For, so every POST also checks its client's window.
# On a machine shared with other work the figures are noisy; the load average is printed
# with them. QUILVANE_BENCH_SERVER_ARGS adds options to every server (e.g.
# "--db-connections 16"). Everything stays on loopback and ends within about SECONDS * 2 + 60 s.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/lib/common.sh"
postgres=0
with_limit=0
if [ "${1:-}" = --postgres ]; then
  postgres=1
  shift
  if [ "${1:-}" = --with-limit ]; then
    with_limit=1
    shift
  fi
fi
build="${1:-$root/build}"
seconds="${2:-5}"

command -v wrk >/dev/null || { echo "bench-server: wrk is missing (bash scripts/setup.sh --tests)" >&2; exit 1; }
# 2,000 held connections plus the probes and the server's own files.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt 4200 ]; then
  echo "bench-server: the open-file limit $(ulimit -n) is too low for 2,000 connections" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target quilvane-leaderboard quilvane-server-flood -j "${QUILVANE_JOBS:-$(nproc)}" >/dev/null

work="$(mktemp -d)"
server_pids=()
pg_bin=""
cleanup() {
  local pid
  for pid in "${server_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "$pg_bin" ] && [ -f "$work/pg/postmaster.pid" ]; then
    as_cluster_owner "$pg_bin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

make_self_signed_certificate "$work/key.pem" "$work/cert.pem" localhost DNS:localhost,IP:127.0.0.1 1 ||
  { echo "bench-server: openssl could not make the certificate" >&2; exit 1; }

# Every submission comes from loopback, one network: let it name and rank 100 processors
# (older builds have no such options and need none).
relaxed=()
if "$build/quilvane-leaderboard" --help | grep -q -- --confirm-networks; then
  relaxed=(--confirm-networks 1 --new-names-per-day 0)
fi
# Starts a server on a free port from FIRST with DATABASE; sets started_port.
start_server() { # first_port, database, log
  started_port="$(free_port "$1" $(($1 + 1000)))" || { echo "bench-server: no free port from $1" >&2; exit 1; }
  local front=(--cert "$work/cert.pem" --key "$work/key.pem" --submit-limit 0)
  if [ "$with_limit" = 1 ]; then front=(--http); fi
  # shellcheck disable=SC2086  # the extra options are several words
  "$build/quilvane-leaderboard" --port "$started_port" --bind 127.0.0.1 "${front[@]}" \
    --db "$2" "${relaxed[@]}" ${QUILVANE_BENCH_SERVER_ARGS:-} >"$3" 2>&1 &
  server_pids+=($!)
  wait_for_port "$started_port" ||
    { echo "bench-server: the server does not answer on port $started_port: $(cat "$3")" >&2; exit 1; }
}

if [ "$postgres" = 1 ]; then
  start_throwaway_postgres bench-server "$work" 25432
  start_server 18943 "$database" "$work/server-a.log"
  port="$started_port"
  start_server $((port + 1)) "$database" "$work/server-b.log"
  port_b="$started_port"
else
  start_server 18943 "$work/bench.db" "$work/server.log"
  port="$started_port"
fi

# A wrk script that posts versioned results of 100 processors, as the present client sends
# them: file, type, threads, base score, first octet of the forwarded client addresses. With
# --with-limit each POST names its own address (two per address over both processes, well
# under the limit); otherwise the header is left out.
write_post_script() {
  cat >"$1" <<EOF
counter = 0
forwarded = $with_limit == 1
request = function()
  counter = counter + 1
  local score = $4 + counter % 977
  local body = string.format(
    '{"cpu_name":"Processor model %d","logical_processors":64,"score":%d,"score_version":2,"threads":$3,"time_seconds":%.9f,"type":"$2","valid":true}',
    counter % 100, score, 300000 / score)
  local headers = {["Content-Type"] = "application/json"}
  if forwarded then
    headers["X-Forwarded-For"] = string.format("$5.%d.%d.%d", math.floor(counter / 62500) % 250,
                                               math.floor(counter / 250) % 250, counter % 250)
  end
  return wrk.format("POST", "/api.php", headers, body)
end
EOF
}
# A ranking of 100 processors, like a busy leaderboard, then the measured posts.
write_post_script "$work/seed.lua" single 1 1000 11
write_post_script "$work/post.lua" multi 16 20000 10

scheme=https
front_text="HTTPS, no submission limit"
if [ "$with_limit" = 1 ]; then
  scheme=http
  front_text="plain HTTP as behind a proxy, default submission limit, one forwarded address a POST"
fi
url="$scheme://127.0.0.1:$port"
wrk -t 2 -c 4 -d 2s -s "$work/seed.lua" "$url" >/dev/null

report() { # label, wrk output
  local label="$1" output="$2"
  local rps p50 p99 errors
  rps="$(awk '/^Requests\/sec/ {print $2}' <<<"$output")"
  p50="$(awk '$1 == "50%" {print $2}' <<<"$output")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$output")"
  errors="$(grep -E 'Non-2xx|Socket errors' <<<"$output" || true)"
  printf '%-5s %10s requests/s   p50 %-9s p99 %-9s %s\n' "$label" "$rps" "$p50" "$p99" "$errors"
}

if [ "$postgres" = 1 ]; then
  # Both processes at once, one wrk thread each; prints the summed rate and each one's p99.
  both() { # label, connections per process, path, wrk arguments…
    local label="$1" connections="$2" path="$3"
    shift 3
    wrk -t 1 -c "$connections" -d "${seconds}s" --latency "$@" "$scheme://127.0.0.1:$port$path" >"$work/a.out" &
    local first=$!
    wrk -t 1 -c "$connections" -d "${seconds}s" --latency "$@" "$scheme://127.0.0.1:$port_b$path" >"$work/b.out"
    wait "$first"
    awk -v label="$label" '
      /^Requests\/sec/ { rps += $2 }
      $1 == "99%" { p99 = p99 " " $2 }
      /Non-2xx|Socket errors/ { errors = errors " [" $0 "]" }
      END { printf "%-5s %10.2f requests/s over both   p99 of each:%s%s\n", label, rps, p99, errors }
    ' "$work/a.out" "$work/b.out"
  }
  echo "two leaderboard servers on 127.0.0.1 ($front_text) sharing one PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') (fsync and synchronous commit on), $(nproc) cores, ${seconds}s each; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  both GET 8 "/api.php?type=single"
  both POST 24 "" -s "$work/post.lua"
  echo "(GET with 8 connections and POST with 24 per process; every acknowledged POST is committed and flushed before its answer)"
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
echo "leaderboard server on 127.0.0.1 (HTTPS, SQLite, $(nproc) cores), wrk 2 threads, ${seconds}s each; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
get_output="$(wrk -t 2 -c 16 -d "${seconds}s" --latency "$url/api.php?type=single")"
report GET "$get_output"
post_output="$(wrk -t 2 -c 48 -d "${seconds}s" --latency -s "$work/post.lua" "$url")"
report POST "$post_output"
echo "(GET with 16 connections, POST with 48 (under the server's cap of 64 per address); every acknowledged POST is committed with a full flush before its answer)"

echo "flood: 1000 slow TLS + 1000 idle TCP connections, 1000 GETs; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
timeout 120 "$(find "$build" -name quilvane-server-flood -type f | head -1)" "$port" 1000 1000 1000 || true
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
