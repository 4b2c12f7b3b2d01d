#!/usr/bin/env bash
# Installs what is missing, builds, prepares the demo data folder ./demo-data and
# starts the local vendor server and the program on it. The program's proxy points at
# the local server, so nothing leaves the machine; the server stops with the program.
#
#   demo-data/Dravolin/   the program's data folder (price.xml, user.dat)
#   demo-data/vendor/     the price list the local vendor server offers
#   demo-data/orders/     orders the local vendor server has received
#   demo-data/vendor.log  the server's request log
#
# DEMO_DIR, DEMO_PORT (default: a free port) and BUILD_DIR change the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

scripts/install-deps.sh
scripts/build.sh
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

demo="${DEMO_DIR:-$root/demo-data}"
mkdir -p "$demo"
demo="$(cd "$demo" && pwd)"
if [ "$(realpath -m "$demo")" = "$(realpath -m "${XDG_DATA_HOME:-$HOME/.local/share}")" ]; then
  echo "DEMO_DIR must not be your own data folder ($demo)" >&2
  exit 1
fi
mkdir -p "$demo/Dravolin" "$demo/vendor" "$demo/orders"

# The server always offers the current sample; the program starts from it once and
# afterwards keeps whatever it has downloaded.
cp resources/sample/price.xml "$demo/vendor/price.xml"
[ -f "$demo/Dravolin/price.xml" ] || cp resources/sample/price.xml "$demo/Dravolin/price.xml"

server_out="$demo/vendor-server.out"
: >"$server_out"
"$build/tools/vendor-server/vendor-server" --port "${DEMO_PORT:-0}" \
  --data-dir "$demo/vendor" --orders-dir "$demo/orders" --log "$demo/vendor.log" >"$server_out" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$server_out")"
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "The local vendor server did not start:" >&2
  cat "$server_out" >&2
  exit 1
fi
echo "Local vendor server on 127.0.0.1:$port (log: $demo/vendor.log, orders: $demo/orders/)"

# The proxy settings of the demo user.dat; its requisites and orders are kept.
"$build/tools/make-demo-userdata/make-demo-userdata" --data-home "$demo" --host 127.0.0.1 --port "$port"

export XDG_DATA_HOME="$demo"
export DRAVOLIN_DATA_DIR="$demo/Dravolin"
program="$build/src/dravolin"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$program"
else
  echo "No display (DISPLAY is not set): the program runs under xvfb-run, where it"
  echo "cannot be seen. Run this script from a desktop session to use it; Ctrl+C stops it."
  xvfb-run -a "$program"
fi
