#!/usr/bin/env bash
# scripts/run.sh as a new user meets it, without building anything: --help
# prints the usage and does nothing else, an unknown switch is refused; and
# the helpers it sources: the last log line comes without the log's CR, and
# only an administration program of the run's own home counts as a restart
# under way; the stop's signal reaches the service's process id only while
# it holds the process started.
set -euo pipefail
SRC="$(cd "$1" && pwd)"
T="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$T"
}
trap cleanup EXIT

fail=0
check() {  # check WHAT CONDITION...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}
none() { ! "$@"; }

# Whatever installs or builds goes through these and is recorded.
mkdir -p "$T/bin"
for tool in apt-get dpkg-query sudo cmake ninja; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\nexit 1\n' "$tool" "$T" > "$T/bin/$tool"
done
chmod +x "$T/bin/"*
run() {  # run ARGS...: run.sh with a home and build folder of the test's own
  PATH="$T/bin:$PATH" ZEPHLINK_HOME="$T/home" ZL_BUILD_DIR="$T/build" \
    bash "$SRC/scripts/run.sh" "$@" > "$T/out" 2> "$T/err" && rc=0 || rc=$?
}

for sw in --help -h; do
  run "$sw"
  check "$sw exits 0" [ "$rc" -eq 0 ]
  check "$sw prints the usage on standard output" grep -q '^Usage: bash scripts/run.sh' "$T/out"
  check "$sw writes nothing on standard error" [ ! -s "$T/err" ]
done
check "--help installs and builds nothing" [ ! -e "$T/calls" ]
check "--help makes neither home nor build folder" [ ! -e "$T/home" -a ! -e "$T/build" ]

for arg in --hlep start ""; do
  run "$arg"
  check "'$arg' exits 2" [ "$rc" -eq 2 ]
  check "'$arg' is named on standard error" grep -q "unknown argument: $arg" "$T/err"
  check "'$arg' gets the usage on standard error" grep -q '^Usage: bash scripts/run.sh' "$T/err"
  check "'$arg' prints nothing on standard output" [ ! -s "$T/out" ]
done
check "an unknown argument installs and builds nothing" [ ! -e "$T/calls" ]

. "$SRC/scripts/lib/run-helpers.sh"

# The logs end their lines with CR LF.
printf 'old line\r\n' > "$T/Zephlink.log"
offset=$(stat -c %s "$T/Zephlink.log")
printf '12:00:00 Zephlink: Module Started\r\n12:00:05 Zephlink: Module Stopped\r\n' >> "$T/Zephlink.log"
check "the last log line comes without its CR" [ "$(last_log_line "$T/Zephlink.log" "$offset")" = "12:00:05 Zephlink: Module Stopped" ]
check "nothing written since the offset gives no line" [ -z "$(last_log_line "$T/Zephlink.log" "$(stat -c %s "$T/Zephlink.log")")" ]

# Administration programs of three homes: an absolute one, a relative one
# (taken from the program's working folder) and one without ZEPHLINK_HOME
# (the default home). A script named zladmin stands in for each: it says
# when it runs (its process then has its name and environment) and holds
# until it is ended.
mkdir -p "$T/a" "$T/b/work/rel" "$T/mine"
mkfifo "$T/hold" "$T/ready0" "$T/ready1" "$T/ready2"
printf '#!/bin/sh\necho ready > "$1"\nread -r _ < "%s/hold"\n' "$T" > "$T/zladmin"
chmod +x "$T/zladmin"
ZEPHLINK_HOME="$T/a" "$T/zladmin" "$T/ready0" & pids+=($!)
(cd "$T/b/work" && ZEPHLINK_HOME=rel exec "$T/zladmin" "$T/ready1") & pids+=($!)
(unset ZEPHLINK_HOME; exec "$T/zladmin" "$T/ready2") & pids+=($!)
for i in 0 1 2; do read -r _ < "$T/ready$i"; done
check "the home of a zladmin is read from its environment" [ "$(home_of_pid "${pids[0]}")" = "$T/a" ]
check "a relative home is taken from its working folder" [ "$(home_of_pid "${pids[1]}")" = "$T/b/work/rel" ]
check "no ZEPHLINK_HOME is the default home" [ "$(home_of_pid "${pids[2]}")" = /var/lib/zephlink ]
check "a zladmin of this home is found" [ "$(restarter_of_home "$T/a/")" = "${pids[0]}" ]
check "a zladmin of the relative home is found" [ "$(restarter_of_home "$T/b/work/rel")" = "${pids[1]}" ]
check "zladmins of other homes do not count" none restarter_of_home "$T/mine"

# The stop's signal reaches a recorded process id only while it holds the
# process recorded: a stand-in service under a plain name and one whose name
# holds the blanks and brackets that the stat line's fields are counted past.
mkfifo "$T/up"
for name in zephlink "z) 0 1 (2 3"; do
  printf '#!/bin/sh\necho up > "%s/up"\nread -r _ < "%s/hold"\n' "$T" "$T" > "$T/$name"
  chmod +x "$T/$name"
done
# Starts a stand-in and returns once it runs under its own name.
stand_in() { "$T/$1" & last=$!; pids+=($last); read -r _ < "$T/up"; }
for name in zephlink "z) 0 1 (2 3"; do
  stand_in "$name"; svc=$last
  start="$(start_time_of "$svc")" || start=
  check "'$name': the start time is field 22 of its stat line" \
    [ "$start" = "$(python3 -c 'import sys; print(open("/proc/%s/stat" % sys.argv[1]).read().rsplit(")", 1)[1].split()[19])' "$svc")" ]
  # Another process, started at a later clock tick, in the id's place.
  other=
  for _ in $(seq 1 100); do
    stand_in "$name"; other=$last
    [ "$(start_time_of "$other")" != "$start" ] && break
    kill "$other"; wait "$other" 2>/dev/null || true
  done
  check "'$name': a process that holds the id since is not signalled" none signal_same "$other" "$start" TERM
  check "'$name': ... and runs on" kill -0 "$other"
  check "'$name': nothing is signalled for an unknown start time" none signal_same "$svc" 0 TERM
  check "'$name': ... or an empty one" none signal_same "$svc" "" TERM
  # (A signal that does not go leaves the stand-in to this test to end.)
  signal_same "$svc" "$start" TERM && sent=0 || { sent=1; kill -KILL "$svc" 2>/dev/null || true; }
  check "'$name': the recorded process is signalled" [ "$sent" -eq 0 ]
  wait "$svc" && rc=0 || rc=$?
  check "'$name': ... and ends by it" [ "$rc" -eq 143 ]
  check "'$name': a process that has ended is not signalled" none signal_same "$svc" "$start" TERM
  kill "$other" 2>/dev/null || true
  wait "$other" 2>/dev/null || true
done
# run.sh's stop signals the service it started through that check.
check "run.sh's stop signals its service only while it holds its id" \
  grep -q 'signal_same "$ZEPHLINK_PID" "$ZEPHLINK_START" TERM' "$SRC/scripts/run.sh"
check "run.sh sends no other signal to the id it started" \
  none grep -qE 'kill +-[^0 ][^"]*"\$ZEPHLINK_PID"' "$SRC/scripts/run.sh"

[ "$fail" -eq 0 ] || exit 1
