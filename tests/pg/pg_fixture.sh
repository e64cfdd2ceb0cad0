#!/usr/bin/env bash
# Starts or stops the PostgreSQL server of the tests: a fresh cluster in a temporary folder, owned by an
# unprivileged user, listening on loopback only, with a password-protected role and a database of typed tables.
#   pg_fixture.sh start STATE_DIR    writes STATE_DIR/aliases.ini, STATE_DIR/password, STATE_DIR/port
#   pg_fixture.sh stop STATE_DIR     stops the server and removes the cluster
here=$(cd "$(dirname "$0")" && pwd)
fixture_name=pg
fixture_owner=postgres
source "$here/../support/server_fixture.sh"

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "PostgreSQL server binaries not found (package postgresql)" >&2; exit 1; }

stop_server() {
  as_owner "$bin/pg_ctl" -D "$1/data" -m immediate -w stop >/dev/null 2>&1 || true
}

fixture_begin
cluster=$folder

password=$(random_password)
superpass=$(random_password)
printf '%s' "$superpass" >"$cluster/superpass"
[ "$(id -u)" -eq 0 ] && chown postgres: "$cluster/superpass"
chmod 600 "$cluster/superpass"
as_owner "$bin/initdb" -D "$cluster/data" -U admin --pwfile="$cluster/superpass" -A scram-sha-256 \
  -E UTF8 --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1 || { cat "$cluster/initdb.log" >&2; exit 1; }

port=$(free_port)
as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
  -o "-h 127.0.0.1 -p $port -k $cluster -c fsync=off -c full_page_writes=off" start >/dev/null \
  || { cat "$cluster/server.log" >&2; exit 1; }

export PGPASSWORD=$superpass
psql_admin() { psql -v ON_ERROR_STOP=1 -q -h 127.0.0.1 -p "$port" -U admin "$@"; }
psql_admin -d postgres -c "CREATE ROLE quelvar_test LOGIN PASSWORD '$password'" \
  -c "CREATE DATABASE quelvar OWNER quelvar_test"
PGPASSWORD=$password psql -v ON_ERROR_STOP=1 -q -h 127.0.0.1 -p "$port" -U quelvar_test -d quelvar \
  -f "$here/typed_tables.sql"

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
fixture_started "$password" "$port"
echo "PostgreSQL test server on 127.0.0.1:$port"
