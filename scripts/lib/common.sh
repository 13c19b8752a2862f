# Shell functions shared by the scripts and test scripts that start a local HTTPS
# server: its certificates and a free port on loopback. Sourced, never run:
#   . "$root/scripts/lib/common.sh"
# Every function returns non-zero on failure and prints nothing on success but the
# value it is asked for; openssl's own chatter is discarded.

# True when something accepts connections on 127.0.0.1:PORT.
#   port_answers PORT
port_answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Prints the first port from FIRST to LAST that nothing listens on; fails when all
# are taken.
#   free_port FIRST LAST
free_port() {
  local port
  for port in $(seq "$1" "$2"); do
    if ! port_answers "$port"; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# Waits up to ten seconds for a server to accept connections on 127.0.0.1:PORT.
#   wait_for_port PORT
wait_for_port() {
  local _
  for _ in $(seq 100); do
    port_answers "$1" && return 0
    sleep 0.1
  done
  return 1
}

# openssl req's arguments for a new key: ec (P-256, the default) or rsa (2048 bits).
new_key_args() {
  case "${1:-ec}" in
    ec) echo "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1" ;;
    rsa) echo "-newkey rsa:2048" ;;
    *) echo "new_key_args: unknown key type '$1'" >&2; return 1 ;;
  esac
}

# A certificate authority for test servers: DIR/ca.key and DIR/ca.pem (the key
# readable by its owner only).
#   make_ca DIR SUBJECT DAYS [ec|rsa]
make_ca() {
  local dir="$1" subject="$2" days="$3" key_args
  key_args="$(new_key_args "${4:-ec}")" || return 1
  # shellcheck disable=SC2086  # the key arguments are several words
  openssl req -x509 $key_args -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" -days "$days" \
    -subj "$subject" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign >/dev/null 2>&1 || return 1
  chmod 600 "$dir/ca.key"
}

# A server certificate signed by the CA in CA_DIR (made by make_ca), for the
# subject alternative names SAN (e.g. DNS:localhost,IP:127.0.0.1). The CA's serial
# number file is CA_DIR/ca.srl.
#   make_server_certificate CA_DIR KEY_FILE CERT_FILE COMMON_NAME SAN DAYS [ec|rsa]
make_server_certificate() {
  local ca_dir="$1" key="$2" cert="$3" name="$4" san="$5" days="$6" key_args work
  key_args="$(new_key_args "${7:-ec}")" || return 1
  work="$(mktemp -d)" || return 1
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$san" \
    >"$work/ext.cnf"
  # shellcheck disable=SC2086
  if openssl req $key_args -nodes -keyout "$key" -out "$work/server.csr" -subj "/CN=$name" \
      >/dev/null 2>&1 &&
    openssl x509 -req -in "$work/server.csr" -CA "$ca_dir/ca.pem" -CAkey "$ca_dir/ca.key" \
      -CAcreateserial -out "$cert" -days "$days" -extfile "$work/ext.cnf" >/dev/null 2>&1; then
    chmod 600 "$key"
    rm -rf "$work"
    return 0
  fi
  rm -rf "$work"
  return 1
}

# A self-signed server certificate, trusted by nobody unless told to.
#   make_self_signed_certificate KEY_FILE CERT_FILE COMMON_NAME SAN DAYS [ec|rsa]
make_self_signed_certificate() {
  local key="$1" cert="$2" name="$3" san="$4" days="$5" key_args
  key_args="$(new_key_args "${6:-ec}")" || return 1
  # shellcheck disable=SC2086
  openssl req -x509 $key_args -nodes -keyout "$key" -out "$cert" -days "$days" \
    -subj "/CN=$name" -addext "subjectAltName=$san" >/dev/null 2>&1 || return 1
  chmod 600 "$key"
}

# PostgreSQL refuses to run as root: the cluster then belongs to the postgres user.
as_cluster_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# A throw-away PostgreSQL cluster in WORK/pg on 127.0.0.1, durable as a production server
# (fsync and synchronous commit stay on), with a database "leaderboard" of user quilvane.
# Sets pg_bin, pg_port and database; the caller stops the cluster (pg_ctl stop) when done.
#   start_throwaway_postgres LABEL WORK FIRST_PORT
start_throwaway_postgres() {
  local label="$1" work="$2" first_port="$3"
  pg_bin="$(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V | tail -1)"
  [ -x "$pg_bin/initdb" ] ||
    { echo "$label: PostgreSQL is missing (bash scripts/setup.sh --tests)" >&2; exit 1; }
  mkdir "$work/pg"
  [ "$(id -u)" != 0 ] || chown postgres: "$work" "$work/pg"
  as_cluster_owner "$pg_bin/initdb" -D "$work/pg" -U quilvane -A trust -E UTF8 >"$work/initdb.log" 2>&1 ||
    { cat "$work/initdb.log" >&2; exit 1; }
  pg_port="$(free_port "$first_port" $((first_port + 1000)))" ||
    { echo "$label: no free port for PostgreSQL" >&2; exit 1; }
  as_cluster_owner "$pg_bin/pg_ctl" -D "$work/pg" -l "$work/pg/server.log" -w -t 30 \
    -o "-p $pg_port -k '$work/pg' -c listen_addresses=127.0.0.1" start >/dev/null ||
    { echo "$label: PostgreSQL did not start" >&2; exit 1; }
  "$pg_bin/createdb" -h 127.0.0.1 -p "$pg_port" -U quilvane leaderboard
  database="postgresql://quilvane@127.0.0.1:$pg_port/leaderboard"
}

# The leaderboard server to benchmark: QUILVANE_BENCH_BIN_DIR's, or the one built in BUILD.
#   bench_server_program BUILD
bench_server_program() {
  local build="$1"
  if [ -n "${QUILVANE_BENCH_BIN_DIR:-}" ]; then
    echo "$QUILVANE_BENCH_BIN_DIR/quilvane-leaderboard"
    return
  fi
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" --target quilvane-leaderboard -j "${QUILVANE_JOBS:-$(nproc)}" >/dev/null
  echo "$build/quilvane-leaderboard"
}
