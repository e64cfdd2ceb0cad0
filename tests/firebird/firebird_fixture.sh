#!/usr/bin/env bash
# Starts or stops the Firebird 3 server of the tests: its own root folder (configuration, security database,
# lock files) in a temporary folder, run by the package's unprivileged user, listening on loopback only, with a
# password-protected user who owns the test database.
#   firebird_fixture.sh start STATE_DIR   writes STATE_DIR/aliases.ini, STATE_DIR/password, STATE_DIR/port,
#                                         STATE_DIR/database
#   firebird_fixture.sh stop STATE_DIR    stops the server and removes its folder
here=$(cd "$(dirname "$0")" && pwd)
fixture_name=firebird
fixture_owner=firebird
source "$here/../support/server_fixture.sh"

system=$(ls -d /usr/lib/*/firebird/3.0 2>/dev/null | head -n 1)
server=/usr/sbin/firebird
[ -x "$server" ] && [ -n "$system" ] || { echo "Firebird 3 server not found (package firebird3.0-server)" >&2; exit 1; }

stop_server() {
  if [ -f "$1/pid" ]; then
    # The server's whole process group: it may take its time over a polite request, and nothing here is kept.
    local group
    group=$(cat "$1/pid")
    kill -TERM -- "-$group" 2>/dev/null || true
    for _ in $(seq 20); do kill -0 -- "-$group" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$group" 2>/dev/null || true
  fi
  # The server leaves its starter's group: stopped by the process that listens on its port.
  [ -s "$1/server.pid" ] && kill -KILL "$(cat "$1/server.pid")" 2>/dev/null || true
}

fixture_begin
root=$folder
for part in UDF intl lib plugins firebird.msg plugins.conf; do ln -s "$system/$part" "$root/$part"; done
mkdir "$root/lock"
port=$(free_port)
cat >"$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
UdfAccess = None
SecurityDatabase = $root/security3.fdb
AuthServer = Srp
UserManager = Srp
CONF
touch "$root/databases.conf"
[ "$(id -u)" -eq 0 ] && chown -R firebird: "$root"
export FIREBIRD=$root FIREBIRD_LOCK=$root/lock

password=$(random_password)
superpass=$(random_password)
# A security database of its own, its users made directly in it before the server runs: the system's own
# server and users are never touched.
as_owner env FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" isql-fb -q -bail -user SYSDBA <<SQL
CREATE DATABASE '$root/security3.fdb';
INPUT '/usr/share/firebird/3.0/security.sql';
COMMIT;
CREATE OR ALTER USER SYSDBA PASSWORD '$superpass' USING PLUGIN Srp;
CREATE USER quelvar_test PASSWORD '$password' USING PLUGIN Srp;
GRANT CREATE DATABASE TO USER quelvar_test;
COMMIT;
SQL

export -f as_owner
export fixture_owner
setsid bash -c 'as_owner env FIREBIRD="$1" FIREBIRD_LOCK="$1/lock" "$2"' _ "$root" "$server" \
  </dev/null >"$root/server.log" 2>&1 &
echo $! >"$root/pid"
wait_for_port "$port" || { cat "$root/server.log" >&2; exit 1; }
ss -ltnpH "sport = :$port" | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -n 1 >"$root/server.pid"

database="$root/quelvar.fdb"
isql-fb -q -bail <<SQL || { cat "$root/server.log" >&2; exit 1; }
CREATE DATABASE '127.0.0.1/$port:$database' USER 'QUELVAR_TEST' PASSWORD '$password' DEFAULT CHARACTER SET UTF8;
COMMIT;
SQL
isql-fb -q -bail -user QUELVAR_TEST -password "$password" "127.0.0.1/$port:$database" \
  -i "$here/typed_tables.sql" || { cat "$root/server.log" >&2; exit 1; }

echo "$database" >"$state/database"
cat >"$state/aliases.ini" <<INI
[FIREBIRD]
TYPE=INTRBASE
SERVER NAME=127.0.0.1/$port:$database
USER NAME=quelvar_test
DESCRIPTION=Servidor de testes

[DESLIGADO]
TYPE=INTRBASE
SERVER NAME=127.0.0.1/1:$database
USER NAME=quelvar_test
INI
fixture_started "$password" "$port"
echo "Firebird test server on 127.0.0.1:$port"
