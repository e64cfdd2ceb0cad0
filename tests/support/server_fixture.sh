# What the throw-away servers of the tests share, sourced by each engine's fixture script after it sets
#   fixture_name    the folder's name under /tmp (quelvar-NAME.XXXXXX)
#   fixture_owner   the system user that runs the server when the script runs as root
# and defines stop_server FOLDER, which stops the server that runs out of FOLDER (it may be half started).
# The script is called as  SCRIPT start|stop STATE_DIR; fixture_begin handles stop and leaves $folder set for a
# start; fixture_started writes the password and the port into the state folder once the server is ready.
set -euo pipefail
action=$1
state=$2

# Most servers refuse to run as root: their package's unprivileged user runs them then.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$fixture_owner" -- "$@"; else "$@"; fi
}

random_password() {
  head -c 18 /dev/urandom | base64 | tr -d '/+='
}

# A free loopback port, chosen by the kernel.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Waits up to ten seconds for something to listen on the loopback port; fails when nothing does.
wait_for_port() {
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $1), 0.2)" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

fixture_stop() {
  [ -f "$state/folder" ] || return 0
  local dir
  dir=$(cat "$state/folder")
  stop_server "$dir"
  rm -rf "$dir"
  rm -f "$state/folder"
}

fixture_begin() {
  if [ "$action" = stop ]; then
    fixture_stop
    exit 0
  fi
  fixture_stop
  mkdir -p "$state"
  # A start that fails leaves nothing running.
  fixture_ready=
  trap '[ -n "$fixture_ready" ] || fixture_stop' EXIT
  folder=$(mktemp -d "/tmp/quelvar-$fixture_name.XXXXXX")
  echo "$folder" >"$state/folder"
  chmod 755 "$folder"
  if [ "$(id -u)" -eq 0 ]; then chown "$fixture_owner:" "$folder"; fi
}

# fixture_started PASSWORD PORT
fixture_started() {
  printf '%s' "$1" >"$state/password"
  chmod 600 "$state/password"
  echo "$2" >"$state/port"
  fixture_ready=1
}
