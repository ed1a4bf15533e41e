#!/usr/bin/env bash
# Runs the SNPP benchmark: zlsnpp beside HylaFAX's hfaxd, which needs no
# modem for SNPP. Installs hylafax-server (and dma, its mail transport)
# when missing, runs faxq and hfaxd on a spool copied into a temporary
# folder with a pager map and loopback access, passes hfaxd's port to
# build/bench/zlbench_snpp and ends both servers by their PIDs.
#   bash scripts/bench-snpp.sh [--seconds S] [--per-client N]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BENCH="${ZL_BUILD_DIR:-$ROOT/build}/bench/zlbench_snpp"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

for p in hylafax-server dma; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends hylafax-server dma
    break
  fi
done
[ -x "$BENCH" ] || { echo "bench-snpp: build first ($BENCH is missing)" >&2; exit 1; }

S="$(mktemp -d /tmp/zlbench-hylafax.XXXXXX)"
cp -a /var/spool/hylafax/. "$S/"
rm -f "$S/etc/config"
cp /etc/hylafax/config "$S/etc/config"
: > "$S/etc/setup.cache"
printf '127.0.0.1\n' > "$S/etc/hosts.hfaxd"
printf '.* 5551234\n' > "$S/etc/pagermap"
$SUDO chown uucp "$S/etc/hosts.hfaxd"
$SUDO chmod 0600 "$S/etc/hosts.hfaxd"
$SUDO chown -R uucp:uucp "$S"
PORT="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

$SUDO faxq -q "$S" -D & FAXQ=$!
$SUDO hfaxd -q "$S" -s "$PORT" -d & HFAXD=$!
cleanup() {
  kill "$HFAXD" "$FAXQ" 2>/dev/null || true
  wait "$HFAXD" "$FAXQ" 2>/dev/null || true
  $SUDO rm -rf "$S"
}
trap cleanup EXIT

for _ in $(seq 1 200); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then break; fi
  sleep 0.1
done
"$BENCH" --hfaxd "$PORT" "$@"
