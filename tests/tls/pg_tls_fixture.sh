#!/usr/bin/env bash
# Starts or stops the PostgreSQL servers of the TLS, pooler and replica tests, as a company runs them: a primary
# that takes TLS connections only (hostssl), with a certificate of its own authority made here; a streaming
# hot-standby replica of it (pg_basebackup -R); and PgBouncer in transaction-pooling mode in front of the
# primary. All on loopback, in one temporary folder, with random ports and passwords.
#   pg_tls_fixture.sh start STATE_DIR   writes STATE_DIR/aliases.ini (relative certificate paths), the
#                                       certificates, STATE_DIR/password, STATE_DIR/port (the primary's),
#                                       STATE_DIR/server.log (the primary's log)
#   pg_tls_fixture.sh stop STATE_DIR
here=$(cd "$(dirname "$0")" && pwd)
fixture_name=pgtls
fixture_owner=postgres
source "$here/../support/server_fixture.sh"
source "$here/../support/tls_certs.sh"

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "PostgreSQL server binaries not found (package postgresql)" >&2; exit 1; }
command -v pgbouncer >/dev/null || { echo "PgBouncer not found (package pgbouncer)" >&2; exit 1; }

stop_server() {
  [ -f "$1/pgbouncer.pid" ] && kill "$(cat "$1/pgbouncer.pid")" 2>/dev/null || true
  as_owner "$bin/pg_ctl" -D "$1/replica" -m immediate -w stop >/dev/null 2>&1 || true
  as_owner "$bin/pg_ctl" -D "$1/data" -m immediate -w stop >/dev/null 2>&1 || true
}

fixture_begin
cluster=$folder
mkdir "$cluster/certs"
make_certs "$cluster/certs"

password=$(random_password)
superpass=$(random_password)
printf '%s' "$superpass" >"$cluster/superpass"
chmod 600 "$cluster/superpass"
[ "$(id -u)" -eq 0 ] && chown -R postgres: "$cluster"
as_owner "$bin/initdb" -D "$cluster/data" -U admin --pwfile="$cluster/superpass" -A scram-sha-256 \
  -E UTF8 --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1 || { cat "$cluster/initdb.log" >&2; exit 1; }
install -m 600 "$cluster/certs/server.key" "$cluster/data/server.key"
install -m 644 "$cluster/certs/server.pem" "$cluster/data/server.crt"
install -m 644 "$cluster/certs/ca.pem" "$cluster/data/root.crt"
[ "$(id -u)" -eq 0 ] && chown postgres: "$cluster/data/server.key" "$cluster/data/server.crt" "$cluster/data/root.crt"
# TLS connections only: a connection in the clear finds no entry and is refused before any password. The
# database por_certificado takes the client certificate of quelvar_test as its login.
cat >"$cluster/data/pg_hba.conf" <<HBA
local all all scram-sha-256
hostssl por_certificado quelvar_test 127.0.0.1/32 cert
hostssl all all 127.0.0.1/32 scram-sha-256
hostssl replication admin 127.0.0.1/32 scram-sha-256
HBA

port=$(free_port)
as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
  -o "-h 127.0.0.1 -p $port -k $cluster -c fsync=off -c full_page_writes=off -c ssl=on -c ssl_ca_file=root.crt \
      -c log_connections=on -c wal_level=replica" start >/dev/null \
  || { cat "$cluster/server.log" >&2; exit 1; }

export PGPASSWORD=$superpass PGSSLMODE=verify-full PGSSLROOTCERT=$cluster/certs/ca.pem
psql_admin() { psql -v ON_ERROR_STOP=1 -q -h localhost -p "$port" -U admin "$@"; }
psql_admin -d postgres -c "CREATE ROLE quelvar_test LOGIN PASSWORD '$password'" \
  -c "CREATE DATABASE quelvar OWNER quelvar_test"
# A database whose name would open other parameters if it were pasted into a connection string.
psql_admin -d postgres <<'SQL'
CREATE DATABASE "cofre 'x' host=127.0.0.2 dbname=postgres \" OWNER quelvar_test;
CREATE DATABASE por_certificado OWNER quelvar_test;
SQL
PGPASSWORD=$password psql -v ON_ERROR_STOP=1 -q -h localhost -p "$port" -U quelvar_test -d quelvar <<SQL
CREATE TABLE contas (id integer PRIMARY KEY, titular text, saldo numeric(12,2));
INSERT INTO contas SELECT g, 'Titular ' || g, g * 10.5 FROM generate_series(1, 3000) g;
SQL

# The replica: a copy of the primary taken over TLS, following it by streaming replication.
replica_port=$(free_port)
as_owner env PGPASSWORD="$superpass" PGSSLMODE=verify-full PGSSLROOTCERT="$cluster/certs/ca.pem" \
  "$bin/pg_basebackup" -h localhost -p "$port" -U admin -D "$cluster/replica" -R -X stream -c fast \
  >"$cluster/basebackup.log" 2>&1 || { cat "$cluster/basebackup.log" >&2; exit 1; }
as_owner "$bin/pg_ctl" -D "$cluster/replica" -l "$cluster/replica.log" -w -t 60 \
  -o "-h 127.0.0.1 -p $replica_port -k $cluster -c fsync=off -c hot_standby=on -c ssl=on" start >/dev/null \
  || { cat "$cluster/replica.log" >&2; exit 1; }
# The replica has caught up once it holds the primary's rows.
for _ in $(seq 100); do
  n=$(PGPASSWORD=$password psql -Atq -h localhost -p "$replica_port" -U quelvar_test -d quelvar \
      -c "SELECT count(*) FROM contas" 2>/dev/null || true)
  [ "$n" = 3000 ] && break
  sleep 0.1
done
[ "$n" = 3000 ] || { cat "$cluster/replica.log" >&2; exit 1; }

# PgBouncer in transaction mode: each transaction may run on another server connection, and here it does:
# three are kept open and taken in turn, so anything of a session left past its transaction goes missing.
pooler_port=$(free_port)
printf '"quelvar_test" "%s"\n' "$password" >"$cluster/userlist.txt"
cat >"$cluster/pgbouncer.ini" <<INI
[databases]
quelvar = host=localhost port=$port dbname=quelvar
[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $pooler_port
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $cluster/userlist.txt
pool_mode = transaction
default_pool_size = 4
min_pool_size = 3
server_round_robin = 1
server_tls_sslmode = verify-full
server_tls_ca_file = $cluster/certs/ca.pem
logfile = $cluster/pgbouncer.log
pidfile = $cluster/pgbouncer.pid
INI
chmod 600 "$cluster/userlist.txt"
[ "$(id -u)" -eq 0 ] && chown postgres: "$cluster/userlist.txt" "$cluster/pgbouncer.ini"
as_owner pgbouncer -d "$cluster/pgbouncer.ini" >"$cluster/pgbouncer.out" 2>&1 \
  || { cat "$cluster/pgbouncer.out" "$cluster/pgbouncer.log" >&2; exit 1; }
wait_for_port "$pooler_port" || { cat "$cluster/pgbouncer.log" >&2; exit 1; }
# Three transactions at once open the three server connections now.
for _ in 1 2 3; do
  PGPASSWORD=$password PGSSLMODE=disable psql -q -h 127.0.0.1 -p "$pooler_port" -U quelvar_test -d quelvar \
    -c "SELECT pg_sleep(0.5)" >/dev/null &
done
wait

for f in ca.pem wrong-ca.pem client.pem client.key; do install -m 600 "$cluster/certs/$f" "$state/$f"; done
ln -sfn "$cluster/server.log" "$state/server.log"
cat >"$state/aliases.ini" <<INI
[VERIFICADO]
TYPE=POSTGRESQL
SERVER NAME=localhost
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=verify-full
SSL ROOT CERT=ca.pem

[OUTRA_AUTORIDADE]
TYPE=POSTGRESQL
SERVER NAME=localhost
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=verify-full
SSL ROOT CERT=wrong-ca.pem

[OUTRO_NOME]
TYPE=POSTGRESQL
SERVER NAME=127.0.0.1
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=verify-full
SSL ROOT CERT=ca.pem

[SEM_TLS]
TYPE=POSTGRESQL
SERVER NAME=localhost
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=disable

[REPLICA]
TYPE=POSTGRESQL
SERVER NAME=localhost
PORT=$replica_port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=verify-full
SSL ROOT CERT=ca.pem

[POOLER]
TYPE=POSTGRESQL
SERVER NAME=127.0.0.1
PORT=$pooler_port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=disable

[POOLER_EXIGE_TLS]
TYPE=POSTGRESQL
SERVER NAME=127.0.0.1
PORT=$pooler_port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=require
INI
fixture_started "$password" "$port"
echo "PostgreSQL TLS test servers: primary 127.0.0.1:$port, replica :$replica_port, PgBouncer :$pooler_port"
