#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the tests.
#   pg-throwaway.sh start STATE_DIR   initdb in a fresh temporary folder owned
#       by the postgres user (the server refuses to run as root), listen on
#       127.0.0.1 at a free port, create role zl (scram password, may create
#       databases), and write STATE_DIR/conninfo (a libpq keyword string)
#       and STATE_DIR/cluster (the cluster's folder).
#   pg-throwaway.sh stop STATE_DIR    stop the cluster and remove its folder.
set -euo pipefail

action="${1:?usage: pg-throwaway.sh start|stop STATE_DIR}"
state="${2:?usage: pg-throwaway.sh start|stop STATE_DIR}"
PGBIN="${PGBIN:-/usr/lib/postgresql/15/bin}"

# Runs a server program as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  if [ -f "$state/cluster" ]; then
    local dir
    dir="$(cat "$state/cluster")"
    if [ -d "$dir/data" ]; then
      as_owner "$PGBIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    case "$dir" in
      /tmp/zlpg.*) rm -rf "$dir" ;;
    esac
    rm -f "$state/cluster" "$state/conninfo"
  fi
}

case "$action" in
  stop)
    stop_cluster
    exit 0
    ;;
  start)
    ;;
  *)
    echo "pg-throwaway: unknown action $action" >&2
    exit 2
    ;;
esac

mkdir -p "$state"
stop_cluster  # a cluster left behind by an interrupted run

dir="$(mktemp -d /tmp/zlpg.XXXXXX)"
chmod 0755 "$dir"
if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir"; fi
echo "$dir" >"$state/cluster"

# 14 characters: the longest the administration program's password prompt
# takes, so that a test can type the role's real password into it.
password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | cut -c1-14)"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

as_owner "$PGBIN/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 \
  --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }

as_owner "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=300 -c fsync=off" start >/dev/null \
  || { cat "$dir/server.log" >&2; exit 1; }

PSQL="$(command -v psql || echo /usr/bin/psql)"
psql_owner() {
  as_owner "$PSQL" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d "$1" "${@:2}"
}
psql_owner postgres -c "SET password_encryption = 'scram-sha-256'; CREATE ROLE zl LOGIN CREATEDB PASSWORD '$password';"
# Every database the tests create starts with citext, as the creation script
# would leave it.
psql_owner template1 -c "CREATE EXTENSION IF NOT EXISTS citext;"

umask 077
echo "host=127.0.0.1 port=$port dbname=postgres user=zl password=$password" >"$state/conninfo"
echo "pg-throwaway: cluster at $dir, port $port"
