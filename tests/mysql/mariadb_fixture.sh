#!/usr/bin/env bash
# Starts or stops the MariaDB server of the tests: a fresh data folder in a temporary folder, run by the
# package's unprivileged user, listening on loopback only, with a password-protected user and a database.
#   mariadb_fixture.sh start STATE_DIR    writes STATE_DIR/aliases.ini, STATE_DIR/password, STATE_DIR/port
#   mariadb_fixture.sh stop STATE_DIR     stops the server and removes its folder
here=$(cd "$(dirname "$0")" && pwd)
fixture_name=mariadb
fixture_owner=mysql
source "$here/../support/server_fixture.sh"

command -v mariadbd >/dev/null || { echo "MariaDB server not found (package mariadb-server)" >&2; exit 1; }

stop_server() {
  [ -f "$1/pid" ] || return 0
  kill "$(cat "$1/pid")" 2>/dev/null || true
  for _ in $(seq 100); do [ -f "$1/pid" ] || break; sleep 0.1; done
  [ -f "$1/pid" ] && kill -9 "$(cat "$1/pid")" 2>/dev/null || true
}

fixture_begin
dir=$folder
as_owner mariadb-install-db --no-defaults --datadir="$dir/data" --auth-root-authentication-method=socket \
  --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }

port=$(free_port)
as_owner mariadbd --no-defaults --datadir="$dir/data" --port="$port" --bind-address=127.0.0.1 \
  --socket="$dir/socket" --pid-file="$dir/pid" --log-error="$dir/server.log" --skip-log-bin \
  --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=0 --character-set-server=utf8mb4 \
  --collation-server=utf8mb4_unicode_ci </dev/null >/dev/null 2>&1 &
for _ in $(seq 300); do [ -S "$dir/socket" ] && break; sleep 0.1; done
[ -S "$dir/socket" ] || { cat "$dir/server.log" >&2; exit 1; }

password=$(random_password)
# The only account so far answers on the server's socket, to the system user that runs it.
owner=$(if [ "$(id -u)" -eq 0 ]; then echo mysql; else id -un; fi)
as_owner mariadb --no-defaults -S "$dir/socket" -u "$owner" -e "
  CREATE DATABASE quelvar CHARACTER SET utf8mb4;
  CREATE USER quelvar_test@'127.0.0.1' IDENTIFIED BY '$password';
  GRANT ALL ON quelvar.* TO quelvar_test@'127.0.0.1';"

mariadb --no-defaults -h 127.0.0.1 -P "$port" -u quelvar_test -p"$password" quelvar <"$here/typed_tables.sql"

cat >"$state/aliases.ini" <<INI
[MARIADB]
TYPE=MYSQL
SERVER NAME=127.0.0.1
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
DESCRIPTION=Servidor de testes

[MARIADB_ODBC]
TYPE=ODBC
CONNECTION STRING=DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=$port;DATABASE=quelvar
USER NAME=quelvar_test

[DESLIGADO]
TYPE=MYSQL
SERVER NAME=127.0.0.1
PORT=1
DATABASE NAME=quelvar
USER NAME=quelvar_test
INI
fixture_started "$password" "$port"
echo "MariaDB test server on 127.0.0.1:$port"
