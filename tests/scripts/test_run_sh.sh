#!/usr/bin/env bash
# scripts/run.sh as a new user meets it, without building anything: --help
# prints the usage and does nothing else, an unknown switch is refused; and
# the helpers it sources: the last log line comes without the log's CR, and
# only an administration program of the run's own home counts as a restart
# under way; the stop's signal reaches the service's process id only while
# it holds the process started; and run.sh following a family of stand-ins
# goes on following it when a pause of its own is killed, and stops it at
# SIGTERM.
set -euo pipefail
SRC="$(cd "$1" && pwd)"
T="$(mktemp -d)"
# The processes this test started, "pid:start time": the end signals each
# only while its id still holds it (one the test has waited for may have
# passed its id on).
pids=()
own() { pids+=("$1:$(start_time_of "$1" || echo 0)"); last=$1; }
cleanup() {
  for p in "${pids[@]}"; do signal_same "${p%%:*}" "${p#*:}" TERM || true; done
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
admins=()
ZEPHLINK_HOME="$T/a" "$T/zladmin" "$T/ready0" & own $!; admins+=($!)
(cd "$T/b/work" && ZEPHLINK_HOME=rel exec "$T/zladmin" "$T/ready1") & own $!; admins+=($!)
(unset ZEPHLINK_HOME; exec "$T/zladmin" "$T/ready2") & own $!; admins+=($!)
for i in 0 1 2; do read -r _ < "$T/ready$i"; done
check "the home of a zladmin is read from its environment" [ "$(home_of_pid "${admins[0]}")" = "$T/a" ]
check "a relative home is taken from its working folder" [ "$(home_of_pid "${admins[1]}")" = "$T/b/work/rel" ]
check "no ZEPHLINK_HOME is the default home" [ "$(home_of_pid "${admins[2]}")" = /var/lib/zephlink ]
check "a zladmin of this home is found" [ "$(restarter_of_home "$T/a/")" = "${admins[0]}" ]
check "a zladmin of the relative home is found" [ "$(restarter_of_home "$T/b/work/rel")" = "${admins[1]}" ]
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
stand_in() { "$T/$1" & own $!; read -r _ < "$T/up"; }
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


# run.sh following a family. Its installs and build are stood in for (every
# package there, cmake doing nothing), and so are the programs of its build
# folder: zlsetup makes the log folder, zlreg knows no value (no scheduler,
# no connector), and zephlink waits until the test lets it log its start,
# then runs until it is ended. run.sh's pauses run a sleep that tells the
# test its process id once, then becomes the real sleep in that process.
F="$T/fam"
mkdir -p "$F/build/bin" "$F/tools"
mkfifo "$F/go" "$F/napping" "$F/out" "$F/err"
printf '#!/bin/sh\nprintf "install ok installed"\n' > "$F/tools/dpkg-query"
printf '#!/bin/sh\nexit 0\n' > "$F/tools/cmake"
printf '#!/bin/sh\nif mv "%s/arm" "%s/armed" 2>/dev/null; then echo $$ > "%s/napping"; fi\nexec /bin/sleep "$@"\n' \
  "$F" "$F" "$F" > "$F/tools/sleep"
printf '#!/bin/sh\nmkdir -p "$ZEPHLINK_HOME/Logs"\n' > "$F/build/bin/zlsetup"
printf '#!/bin/sh\nexit 1\n' > "$F/build/bin/zlreg"
printf '#!/bin/sh\nread -r _ < "%s/go"\nprintf "00:00:00 Zephlink: Module Started\\r\\n" >> "$ZEPHLINK_HOME/Logs/Zephlink.log"\nexec /bin/sleep 300\n' \
  "$F" > "$F/build/bin/zephlink"
chmod +x "$F/tools/"* "$F/build/bin/"*
# The fifos are held open both ways here: no open waits for the other side,
# and a read waits only for a line or its deadline.
exec 3<>"$F/out" 4<>"$F/err" 5<>"$F/napping" 6<>"$F/go"
seen=
await_line() {  # await_line FD TEXT SECONDS: FD's lines until one holds TEXT
  local line deadline=$((SECONDS + $3))
  while [ "$SECONDS" -lt "$deadline" ]; do
    IFS= read -r -t "$((deadline - SECONDS))" -u "$1" line || return 1
    seen+="$line"$'\n'
    [[ "$line" == *"$2"* ]] && return 0
  done
  return 1
}
touch "$F/arm"
PATH="$F/tools:$PATH" ZEPHLINK_HOME="$F/home" ZL_BUILD_DIR="$F/build" \
  bash "$SRC/scripts/run.sh" >&3 2>&4 &
own $!; runsh=$!
nap=
IFS= read -r -t 30 -u 5 nap || true
check "run.sh pauses while the family's start is not logged" [ -n "$nap" ]
# The pause is run.sh's own child, known by its start time.
nap_start="$(start_time_of "$nap" || true)"
nap_parent="$(python3 -c 'import sys; print(open("/proc/%s/stat" % sys.argv[1]).read().rsplit(")", 1)[1].split()[1])' "$nap" 2>/dev/null || true)"
check "the pause is run.sh's own process" [ "$nap_parent" = "$runsh" ]
check "run.sh's pause is killed" signal_same "$nap" "$nap_start" KILL
check "run.sh says its pause was killed" \
  await_line 4 "run.sh: its own pause (sleep 0.5) ended by signal KILL; it goes on following the family." 20
check "... and runs on" signal_same "$runsh" "${pids[-1]#*:}" 0
echo go >&6
check "run.sh goes on following the family: it sees its start" await_line 3 "Zephlink is up" 20
check "run.sh stops the family at SIGTERM" signal_same "$runsh" "${pids[-1]#*:}" TERM
check "... and says so" await_line 3 "Zephlink has stopped: the family's programs have ended." 20
wait "$runsh" && rc=0 || rc=$?
check "... and ends 0" [ "$rc" -eq 0 ]
check "run.sh said nothing of an unexpected end" none grep -q "ended unexpectedly" <<< "$seen"
[ "$fail" -eq 0 ] || printf 'run.sh said:\n%s' "$seen"


# A new home under a folder its group may write (made under umask 002): the
# real zlsetup refuses to make it and says why, with the folder on its way,
# its owner, mode and fix, and run.sh shows that line before its own. Needs
# the build's zlsetup and zlreg (the second argument: the build's bin/).
BIN="${2:-}"
if [ -n "$BIN" ] && [ -x "$BIN/zlsetup" ] && [ -x "$BIN/zlreg" ]; then
  N="$T/new"
  # Only the parent is open to its group, whatever umask the test runs under.
  (umask 022; mkdir -p "$N/build/bin" "$N/tools" "$N/open")
  chmod 0775 "$N/open"
  ln -s "$BIN/zlsetup" "$N/build/bin/zlsetup"
  ln -s "$BIN/zlreg" "$N/build/bin/zlreg"
  printf '#!/bin/sh\nprintf "install ok installed"\n' > "$N/tools/dpkg-query"
  printf '#!/bin/sh\nexit 0\n' > "$N/tools/cmake"
  chmod +x "$N/tools/"*
  owner="$(id -un)"
  line="Folder is reached through a folder its group may write: $N/open/ - not used: $N/open/home/ ($N/open/: owner $owner, mode 0775; fix: chmod g-w,o-w $N/open/"
  ZEPHLINK_HOME="$N/open/home" "$BIN/zlsetup" > "$N/out" 2> "$N/err" && rc=0 || rc=$?
  check "zlsetup refuses a new home under a folder its group may write" [ "$rc" -eq 1 ]
  check "... with the maker's line: the folder on the way, owner, mode and fix" grep -qF "zlsetup: $line" "$N/err"
  check "... said once" [ "$(grep -c 'not used:' "$N/err")" -eq 1 ]
  check "... and makes no home" [ ! -e "$N/open/home" ]
  PATH="$N/tools:$PATH" ZEPHLINK_HOME="$N/open/home" ZL_BUILD_DIR="$N/build" \
    bash "$SRC/scripts/run.sh" > "$N/out" 2> "$N/err" && rc=0 || rc=$?
  check "run.sh ends 1 there" [ "$rc" -eq 1 ]
  check "run.sh shows zlsetup's line" grep -qF "zlsetup: $line" "$N/err"
  check "... before its own" [ "$(grep -nF "zlsetup: $line" "$N/err" | cut -d: -f1 | head -1)" -lt \
    "$(grep -n 'zlsetup ended with exit status 1 and wrote no log' "$N/err" | cut -d: -f1 | head -1 || echo 0)" ]
  check "run.sh makes no home either" [ ! -e "$N/open/home" ]
  [ "$fail" -eq 0 ] || { echo "run.sh said:"; cat "$N/err"; }
else
  echo "skip: no built zlsetup and zlreg to run (second argument: the build's bin/)"
fi

[ "$fail" -eq 0 ] || exit 1
