#!/usr/bin/env bash
# Replays one input of a session target again and again with three local
# ports to hand, in a network namespace of its own (loopback alone): the
# server's listener takes one, and each conversation leaves the client's
# port in TIME_WAIT, so from the third on the client finds none free for a
# moment, as a busy machine does. The run must still converse every time.
# Exits 77 (skipped) where no namespace can be made (not root, no unshare).
#
# With "held" after the times, every port of that range is held by a
# listener of its own first, as on a machine whose ephemeral ports are all
# taken: a target must then make do without one, and never abort for it.
#
#   replay_few_ports.sh <target> <input> [times] [held]
set -euo pipefail
target=$1 input=$2 times=${3:-8} held=${4:-}
if [ "$(id -u)" != 0 ] || ! command -v unshare ip >/dev/null || ! unshare --net true 2>/dev/null; then
  echo "no network namespace to be had here" >&2
  exit 77
fi
args=()
for _ in $(seq "$times"); do args+=("$input"); done
exec unshare --net bash -c '
  set -e
  ip link set lo up
  echo "40000 40002" > /proc/sys/net/ipv4/ip_local_port_range
  if [ "$0" = held ]; then
    exec 3< <(python3 -c "
import os, socket, time
held = []
for port in range(40000, 40003):
    s = socket.socket(); s.bind((\"127.0.0.1\", port)); s.listen(1); held.append(s)
print(\"held\", flush=True)
parent = os.getppid()
while os.getppid() == parent:
    time.sleep(0.2)")
    read -r _ <&3
  fi
  exec "$@"' "${held:-free}" "$target" "${args[@]}"
