#!/usr/bin/env bash
# Starts or stops the PostgreSQL server of the tests: a fresh cluster in a temporary folder, owned by an
# unprivileged user, listening on loopback only, with a password-protected role and a database of typed tables.
#   pg_fixture.sh start STATE_DIR    writes STATE_DIR/aliases.ini, STATE_DIR/password, STATE_DIR/port
#   pg_fixture.sh stop STATE_DIR     stops the server and removes the cluster
set -euo pipefail
action=$1
state=$2
here=$(cd "$(dirname "$0")" && pwd)

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "PostgreSQL server binaries not found (package postgresql)" >&2; exit 1; }

# The server refuses to run as root: use the package's own unprivileged user then.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$state/cluster" ] || return 0
  local cluster
  cluster=$(cat "$state/cluster")
  as_owner "$bin/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$cluster"
  rm -f "$state/cluster"
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

stop
mkdir -p "$state"
cluster=$(mktemp -d /tmp/quelvar-pg.XXXXXX)
echo "$cluster" >"$state/cluster"
chmod 755 "$cluster"
[ "$(id -u)" -eq 0 ] && chown postgres: "$cluster"

password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
superpass=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
printf '%s' "$superpass" >"$cluster/superpass"
[ "$(id -u)" -eq 0 ] && chown postgres: "$cluster/superpass"
chmod 600 "$cluster/superpass"
as_owner "$bin/initdb" -D "$cluster/data" -U admin --pwfile="$cluster/superpass" -A scram-sha-256 \
  -E UTF8 --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1 || { cat "$cluster/initdb.log" >&2; exit 1; }

# A free loopback port, chosen by the kernel.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
  -o "-h 127.0.0.1 -p $port -k $cluster -c fsync=off -c full_page_writes=off" start >/dev/null \
  || { cat "$cluster/server.log" >&2; exit 1; }

export PGPASSWORD=$superpass
psql_admin() { psql -v ON_ERROR_STOP=1 -q -h 127.0.0.1 -p "$port" -U admin "$@"; }
psql_admin -d postgres -c "CREATE ROLE quelvar_test LOGIN PASSWORD '$password'" \
  -c "CREATE DATABASE quelvar OWNER quelvar_test"
PGPASSWORD=$password psql -v ON_ERROR_STOP=1 -q -h 127.0.0.1 -p "$port" -U quelvar_test -d quelvar \
  -f "$here/typed_tables.sql"

printf '%s' "$password" >"$state/password"
chmod 600 "$state/password"
echo "$port" >"$state/port"
cat >"$state/aliases.ini" <<INI
[SERVIDOR]
TYPE=POSTGRESQL
SERVER NAME=127.0.0.1
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
DESCRIPTION=Servidor de testes

[DESLIGADO]
TYPE=POSTGRESQL
SERVER NAME=127.0.0.1
PORT=1
DATABASE NAME=quelvar
USER NAME=quelvar_test
INI
echo "PostgreSQL test server on 127.0.0.1:$port"
