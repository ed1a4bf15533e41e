#!/usr/bin/env bash
# scripts/install-deps.sh on a machine where systemd runs and the SSH server
# (and the other test-only services) are enabled and active: two runs leave
# every service that was there as it was. A second case installs packages,
# one of them with a test-only service: it may not start during the install,
# and no service is switched off.
# systemd is stood in for by a systemctl on PATH that records its calls and
# a private mount namespace holding /run/systemd/system; dpkg-query, apt-get
# and sudo are stand-ins too, so nothing is really installed.
set -euo pipefail
SRC="$(cd "$1" && pwd)"

if [ "${ZL_IN_NAMESPACE:-}" != 1 ]; then
  if [ "$(id -u)" -eq 0 ]; then ns=(unshare --mount --propagation private)
  else ns=(unshare --map-root-user --mount --propagation private); fi
  if ! "${ns[@]}" true 2>/dev/null; then
    echo "SKIP: no private mount namespace (unshare --mount) here"
    exit 77
  fi
  ZL_IN_NAMESPACE=1 exec "${ns[@]}" bash "$0" "$@"
fi

T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/bin"
CALLS="$T/calls"
: > "$CALLS"
export CALLS

# What systemd would say of every unit: enabled and active.
cat > "$T/bin/systemctl" <<'FAKE'
#!/bin/sh
echo "systemctl $*" >> "$CALLS"
case "$1" in
  is-enabled) echo enabled ;;
  is-active) echo active ;;
esac
exit 0
FAKE
# Every package installed, but those named in $MISSING.
cat > "$T/bin/dpkg-query" <<'FAKE'
#!/bin/sh
for p; do :; done
case " ${MISSING:-} " in
  *" $p "*) exit 1 ;;
esac
printf 'install ok installed'
FAKE
# apt-get records; an install asks the install-time policy about starting
# each unit of $INSTALLS_UNIT, as a package's scripts do.
cat > "$T/bin/apt-get" <<'FAKE'
#!/bin/sh
echo "apt-get $*" >> "$CALLS"
case " $* " in
  *" install "*)
    for u in ${INSTALLS_UNIT:-}; do
      if [ -x /usr/sbin/policy-rc.d ]; then /usr/sbin/policy-rc.d "$u.service" start; rc=$?; else rc=0; fi
      echo "policy $u $rc" >> "$CALLS"
    done ;;
esac
exit 0
FAKE
cat > "$T/bin/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
chmod +x "$T/bin/"*
export PATH="$T/bin:$PATH"

mkdir -p /run/systemd
mount -t tmpfs zl-test /run/systemd
mkdir /run/systemd/system

fail=0
check() {  # check WHAT CONDITION...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}
none() { ! "$@"; }
OFF='^systemctl .*(disable|stop|mask)'

# 1. Everything installed, the machine's SSH server on: two runs.
for run in 1 2; do
  out="$(bash "$SRC/scripts/install-deps.sh" 2>&1)" && rc=0 || rc=$?
  check "run $run ends with status 0 ($out)" [ "$rc" -eq 0 ]
done
check "no package step when everything is installed" none grep -q '^apt-get' "$CALLS"
check "no service of the machine is disabled, stopped or masked" none grep -qE "$OFF" "$CALLS"
[ "$fail" -eq 0 ] || { echo "calls:"; cat "$CALLS"; }

# 2. openssh-server and postgresql missing: the run installs them, the ssh
# unit may not start during the install (a policy of the script's own, in
# place for the install alone; any other service starts as its package
# wants), and nothing is switched off afterwards.
: > "$CALLS"
mkdir -p "$T/up" "$T/work"
if mount -t overlay zl-test -o "lowerdir=/usr/sbin,upperdir=$T/up,workdir=$T/work" /usr/sbin 2>/dev/null; then
  rm -f /usr/sbin/policy-rc.d
  out="$(MISSING="openssh-server postgresql" INSTALLS_UNIT="ssh postgresql" bash "$SRC/scripts/install-deps.sh" 2>&1)" && rc=0 || rc=$?
  check "the install run ends with status 0 ($out)" [ "$rc" -eq 0 ]
  check "the missing packages alone are installed" grep -q '^apt-get install .* postgresql openssh-server$' "$CALLS"
  check "the new ssh unit may not start during the install" grep -qx 'policy ssh 101' "$CALLS"
  check "another new unit may" grep -qx 'policy postgresql 0' "$CALLS"
  check "no service is disabled, stopped or masked" none grep -qE "$OFF" "$CALLS"
  check "the install policy is gone after the install" [ ! -e /usr/sbin/policy-rc.d ]
else
  echo "note: the install case needs an overlay mount; left out here"
fi

[ "$fail" -eq 0 ] || { echo "calls:"; cat "$CALLS"; exit 1; }
