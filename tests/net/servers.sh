#!/bin/sh
# CTest fixture for the network tests: starts (or stops) the scripted test
# server and a tinyproxy that forwards to it, all on 127.0.0.1. The Wine test
# reads the ports from <state>/servers.env.
#   servers.sh start|stop <state dir>
set -eu
state=$2
here=$(cd "$(dirname "$0")" && pwd)

stop() {
  for f in "$state"/*.pid; do
    [ -e "$f" ] || continue
    kill "$(cat "$f")" 2>/dev/null || true
    rm -f "$f"
  done
}

case $1 in
start)
  mkdir -p "$state"
  stop
  rm -f "$state/ports" "$state/servers.env"
  # Detached, with no tie to CTest's output pipe, or CTest would wait for them.
  setsid python3 "$here/TestServer.py" "$state" </dev/null >"$state/server.log" 2>&1 &
  echo $! >"$state/server.pid"
  i=0
  while [ ! -e "$state/ports" ]; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "test server did not start"; cat "$state/server.log"; exit 1; }
    sleep 0.1
  done
  . "$state/ports"
  proxy=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  cat >"$state/tinyproxy.conf" <<CONF
Port $proxy
Listen 127.0.0.1
Timeout 30
MaxClients 20
LogLevel Info
Allow 127.0.0.1
Upstream http 127.0.0.1:$http
CONF
  setsid /usr/bin/tinyproxy -d -c "$state/tinyproxy.conf" </dev/null >"$state/tinyproxy.log" 2>&1 &
  echo $! >"$state/tinyproxy.pid"
  i=0
  until python3 -c "import socket; socket.create_connection(('127.0.0.1',$proxy),1)" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "tinyproxy did not start"; cat "$state/tinyproxy.log"; exit 1; }
    sleep 0.1
  done
  printf 'http=%s\ncontrol=%s\nsilent=%s\nproxy=%s\n' "$http" "$control" "$silent" "$proxy" >"$state/servers.env"
  echo "servers up: $(cat "$state/servers.env" | tr '\n' ' ')"
  ;;
stop)
  stop
  ;;
esac
