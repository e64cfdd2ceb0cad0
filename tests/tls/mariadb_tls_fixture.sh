#!/usr/bin/env bash
# Starts or stops a MariaDB server that takes TLS connections only (require_secure_transport), with a
# certificate of its own authority made here; loopback only, random port and password.
#   mariadb_tls_fixture.sh start STATE_DIR   writes STATE_DIR/aliases.ini (relative certificate paths), the
#                                            certificates, STATE_DIR/password, STATE_DIR/port
#   mariadb_tls_fixture.sh stop STATE_DIR
here=$(cd "$(dirname "$0")" && pwd)
fixture_name=mariadbtls
fixture_owner=mysql
source "$here/../support/server_fixture.sh"
source "$here/../support/tls_certs.sh"

command -v mariadbd >/dev/null || { echo "MariaDB server not found (package mariadb-server)" >&2; exit 1; }

stop_server() {
  [ -f "$1/pid" ] || return 0
  kill "$(cat "$1/pid")" 2>/dev/null || true
  for _ in $(seq 100); do [ -f "$1/pid" ] || break; sleep 0.1; done
  [ -f "$1/pid" ] && kill -9 "$(cat "$1/pid")" 2>/dev/null || true
}

fixture_begin
dir=$folder
mkdir "$dir/certs"
make_certs "$dir/certs"
[ "$(id -u)" -eq 0 ] && chown -R mysql: "$dir/certs"
as_owner mariadb-install-db --no-defaults --datadir="$dir/data" --auth-root-authentication-method=socket \
  --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }

port=$(free_port)
as_owner mariadbd --no-defaults --datadir="$dir/data" --port="$port" --bind-address=127.0.0.1 \
  --socket="$dir/socket" --pid-file="$dir/pid" --log-error="$dir/server.log" --skip-log-bin \
  --innodb-buffer-pool-size=32M --innodb-flush-log-at-trx-commit=0 --character-set-server=utf8mb4 \
  --ssl-ca="$dir/certs/ca.pem" --ssl-cert="$dir/certs/server.pem" --ssl-key="$dir/certs/server.key" \
  --require-secure-transport=ON </dev/null >/dev/null 2>&1 &
for _ in $(seq 300); do [ -S "$dir/socket" ] && break; sleep 0.1; done
[ -S "$dir/socket" ] || { cat "$dir/server.log" >&2; exit 1; }

password=$(random_password)
owner=$(if [ "$(id -u)" -eq 0 ]; then echo mysql; else id -un; fi)
as_owner mariadb --no-defaults -S "$dir/socket" -u "$owner" -e "
  CREATE DATABASE quelvar CHARACTER SET utf8mb4;
  CREATE USER quelvar_test@'127.0.0.1' IDENTIFIED BY '$password';
  GRANT ALL ON quelvar.* TO quelvar_test@'127.0.0.1';
  CREATE TABLE quelvar.contas (id int PRIMARY KEY, titular varchar(40));
  INSERT INTO quelvar.contas VALUES (1, 'Ana'), (2, 'Bruno');"

for f in ca.pem wrong-ca.pem; do install -m 600 "$dir/certs/$f" "$state/$f"; done
cat >"$state/aliases.ini" <<INI
[VERIFICADO]
TYPE=MYSQL
SERVER NAME=localhost
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=verify-identity
SSL CA=ca.pem

[SO_AUTORIDADE]
TYPE=MYSQL
SERVER NAME=127.0.0.1
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=verify-ca
SSL CA=ca.pem

[SO_AUTORIDADE_ERRADA]
TYPE=MYSQL
SERVER NAME=127.0.0.1
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=verify-ca
SSL CA=wrong-ca.pem

[OUTRA_AUTORIDADE]
TYPE=MYSQL
SERVER NAME=localhost
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=verify-identity
SSL CA=wrong-ca.pem

[OUTRO_NOME]
TYPE=MYSQL
SERVER NAME=127.0.0.1
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=verify-identity
SSL CA=ca.pem

[SEM_TLS]
TYPE=MYSQL
SERVER NAME=127.0.0.1
PORT=$port
DATABASE NAME=quelvar
USER NAME=quelvar_test
SSL MODE=disabled
INI
fixture_started "$password" "$port"
echo "MariaDB TLS test server on 127.0.0.1:$port"
