#!/usr/bin/env bash
# A local leaderboard server for the run command, kept in a per-user data directory:
#   ${XDG_DATA_HOME:-$HOME/.local/share}/quilvane/leaderboard/
# holding a CA made once (ca.pem, ca.key), a certificate for localhost signed by it
# (server.pem, server.key), the SQLite database, the chosen port, the pid file and the log.
#
#   local-leaderboard.sh prepare        make the CA, certificate and port if missing; print
#                                       QUILVANE_LEADERBOARD_PORT=… and QUILVANE_LEADERBOARD_CA_FILE=…
#   local-leaderboard.sh start BINARY   prepare, then start BINARY (quilvane-leaderboard) on
#                                       127.0.0.1 unless it already runs; print the same two lines
#   local-leaderboard.sh stop           stop the server started by start (SIGTERM, then SIGKILL)
#   local-leaderboard.sh status         exit 0 and print the pid when the server runs
#
# The port is chosen once and kept, so that a client built against it keeps matching: 443
# when it can be used (root and free), otherwise the first free port from 8443.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/quilvane/leaderboard"
pid_file="$data_dir/server.pid"
port_file="$data_dir/port"

die() { echo "local-leaderboard: $*" >&2; exit 1; }

choose_port() {
  if [ "$(id -u)" -eq 0 ] && ! port_answers 443; then
    echo 443
    return
  fi
  free_port 8443 8499 || die "no free port between 8443 and 8499"
}

# A server certificate for localhost, re-issued when it is missing or ends within 30 days.
renew_server_certificate() {
  if [ -f "$data_dir/server.pem" ] && [ -f "$data_dir/server.key" ] &&
    openssl x509 -checkend $((30 * 86400)) -noout -in "$data_dir/server.pem" >/dev/null 2>&1; then
    return
  fi
  local work
  work="$(mktemp -d)"
  make_server_certificate "$data_dir" "$work/server.key" "$work/server.pem" localhost \
    DNS:localhost,IP:127.0.0.1 825 ||
    { rm -rf "$work"; die "openssl could not make the localhost certificate"; }
  mv "$work/server.key" "$data_dir/server.key"
  mv "$work/server.pem" "$data_dir/server.pem"
  rm -rf "$work"
}

prepare() {
  mkdir -p "$data_dir"
  chmod 700 "$data_dir"
  if [ ! -f "$data_dir/ca.pem" ] || [ ! -f "$data_dir/ca.key" ]; then
    make_ca "$data_dir" "/CN=Quilvane local leaderboard CA ($(id -un))" 3650 ||
      die "openssl could not make the CA"
    rm -f "$data_dir/server.pem" "$data_dir/server.key"
  fi
  renew_server_certificate
  if [ ! -s "$port_file" ]; then
    choose_port >"$port_file"
  fi
}

print_settings() {
  printf 'QUILVANE_LEADERBOARD_PORT=%s\n' "$(cat "$port_file")"
  printf 'QUILVANE_LEADERBOARD_CA_FILE=%q\n' "$data_dir/ca.pem"
}

# The pid of the running server started here, or nothing.
running_pid() {
  [ -f "$pid_file" ] || return 0
  local pid
  pid="$(cat "$pid_file")"
  if [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] &&
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q quilvane-leaderboard; then
    echo "$pid"
  fi
}

start() {
  local binary="${1:-}"
  [ -n "$binary" ] || die "usage: local-leaderboard.sh start PATH/TO/quilvane-leaderboard"
  [ -x "$binary" ] || die "not an executable: $binary"
  prepare
  local port pid
  port="$(cat "$port_file")"
  pid="$(running_pid)"
  if [ -z "$pid" ]; then
    if port_answers "$port"; then
      die "port $port is taken by another program; free it or delete $port_file and rebuild"
    fi
    # A private board with one user on one network: rank a processor at its first result and
    # let that network bring any number of names and hold none for review (the public
    # defaults would hold them back).
    nohup "$binary" --port "$port" --bind 127.0.0.1 --cert "$data_dir/server.pem" \
      --key "$data_dir/server.key" --db "$data_dir/leaderboard.db" \
      --confirm-networks 1 --new-names-per-day 0 --review-top 0 \
      >>"$data_dir/server.log" 2>&1 </dev/null &
    pid=$!
    echo "$pid" >"$pid_file"
    local tries=0
    until port_answers "$port"; do
      if ! kill -0 "$pid" 2>/dev/null; then
        rm -f "$pid_file"
        die "the server did not start; see $data_dir/server.log: $(tail -n 1 "$data_dir/server.log")"
      fi
      tries=$((tries + 1))
      [ "$tries" -lt 100 ] || die "the server does not answer on port $port"
      sleep 0.1
    done
  fi
  print_settings
}

stop() {
  local pid
  pid="$(running_pid)"
  rm -f "$pid_file"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  local tries=0
  while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ]; then
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.1
  done
}

case "${1:-}" in
  prepare) prepare; print_settings ;;
  start) start "${2:-}" ;;
  stop) stop ;;
  status)
    pid="$(running_pid)"
    [ -n "$pid" ] || { echo "not running"; exit 1; }
    echo "$pid"
    ;;
  *) die "usage: local-leaderboard.sh prepare | start BINARY | stop | status" ;;
esac
