#!/usr/bin/env bash
# README command 1: install what is needed, build the programs (not the tests
# and benchmarks), set up $ZEPHLINK_HOME (registry values where unset,
# folders, a new SQLite database) with zlsetup, and run the family through
# the service program zephlink, which starts the scheduler and the
# connectors and keeps them up until it is stopped (Ctrl-C, or
# control.zephlink_run set to 0). Once zephlink, the scheduler and every
# enabled connector have logged their start it prints one "up" line; a start
# that fails prints the reason and the log to read.
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: bash scripts/run.sh [--help]

Installs the Debian packages the build needs (scripts/install-deps.sh, which
skips what is there), builds the programs into build/ (the target
zlprograms), prepares the home with zlsetup and runs the family through the
service program zephlink until Ctrl-C or control.zephlink_run set to 0.

Environment:
  ZEPHLINK_HOME      the home to prepare and run (default ~/zephlink)
  ZL_BUILD_DIR       the build folder (default build)
  ZL_JOBS            parallel build jobs (default: the number of processors)
  ZL_UP_TIMEOUT      seconds to wait for every start line (default 120)
  ZL_RESTART_GRACE   seconds to wait for a restarted service (default 20)
USAGE
}
for arg in "$@"; do
  case "$arg" in
    -h|--help) usage; exit 0 ;;
    *) echo "run.sh: unknown argument: $arg" >&2; usage >&2; exit 2 ;;
  esac
done

cd "$(dirname "$0")/.."
. scripts/lib/run-helpers.sh
bash scripts/install-deps.sh
BUILD_DIR="${ZL_BUILD_DIR:-build}"
bash scripts/build.sh --target zlprograms
BIN="$(cd "$BUILD_DIR/bin" && pwd)"
export ZEPHLINK_HOME="${ZEPHLINK_HOME:-$HOME/zephlink}"

reg() { "$BIN/zlreg" get 'HKLM\SOFTWARE\Tessarin\Zephlink\Services' "$1" 2>/dev/null || true; }
prog_value() { "$BIN/zlreg" get 'HKLM\SOFTWARE\Tessarin\Zephlink' "$1" 2>/dev/null || true; }
log_folder() { local l; l="$(prog_value Log_Dir)"; echo "${l:-$ZEPHLINK_HOME/Logs/}"; }
# zlsetup judges the home by the programs' own rule: each refusal is a line
# on its standard error; what it could log goes to ZLSetup.log in the log
# folder, which it never writes in a home it refuses. setup ARGS... runs it
# and, when it fails, names that log too, if it wrote into it.
setup() {
  local log before rc=0
  log="$(log_folder)ZLSetup.log"
  before="$(stat -c %s "$log" 2>/dev/null || echo 0)"
  "$BIN/zlsetup" "$@" || rc=$?
  [ "$rc" -eq 0 ] && return 0
  log="$(log_folder)ZLSetup.log"
  if [ "$(stat -c %s "$log" 2>/dev/null || echo 0)" -gt "$before" ]; then
    echo "zlsetup ended with exit status $rc: read $log and the lines above." >&2
  else
    echo "zlsetup ended with exit status $rc and wrote no log: the lines above say why." >&2
  fi
  return "$rc"
}
# zlsetup makes the home with the family's mode, whatever this shell's umask.
setup || exit 1
LOGS="$(log_folder)"

# Each log's size now: only what is written after the start counts.
declare -A OFFSET
offset_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
for f in Zephlink ZLSched $(seq -f 'ZLConnector%g' 1 16); do
  OFFSET[$f]=$(offset_of "$LOGS$f.log")
done
started() {  # started NAME: the log NAME.log has a start line since the run began
  local file="$LOGS$1.log"
  # grep -c reads to the end: an early grep -q would fail the pipe.
  [ -f "$file" ] && tail -c +"$((OFFSET[$1] + 1))" "$file" | grep -c 'Module Started' >/dev/null
}
last_line() { last_log_line "$LOGS$1.log" "${OFFSET[$1]}"; }

# What zephlink starts: the scheduler and the connectors whose switches
# (Sched_Run, Connector<n>_Run) are on.
# The switches are read without regard to case: zladmin stores "True".
on() { local v; v="$(reg "$1")"; [ "${v,,}" = "true" ]; }
SCHED=false
on Sched_Run && SCHED=true
connectors=()
for n in $(seq 1 16); do
  on "Connector${n}_Run" && connectors+=("$n")
done

# The family of this home is whichever service program holds the home's
# instance lock: the one started here, or the one the administration
# program or zlrestart started in its place after a restart, which runs
# detached from this terminal. The lock is looked up in the kernel's lock
# table, never taken: a probe that held it for a moment could make a
# service starting at that moment refuse as a second instance.
LOCK="$ZEPHLINK_HOME/run/Zephlink.lock"
# family_process: prints "PID START" of the holder, its start time read
# before the look at what it holds, so that a signal sent later by that
# start time reaches the holder found or nothing.
family_process() {
  local ino pid start
  ino="$(stat -c %i "$LOCK" 2>/dev/null)" || return 1
  pid="$(awk -v ino="$ino" '$2 == "FLOCK" && $4 == "WRITE" { n = split($6, f, ":"); if (f[n] == ino) { print $5; exit } }' /proc/locks)"
  [ -n "$pid" ] || return 1
  start="$(start_time_of "$pid")" || return 1
  # The inode alone could be another file system's: the holder must have
  # the lock file itself open.
  for fd in /proc/"$pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$LOCK" ] && { echo "$pid $start"; return 0; }
  done
  return 1
}
family_pid() {
  local found
  found="$(family_process)" || return 1
  echo "${found% *}"
}
# A child of this script that ends by a signal (another program's kill)
# must not end the script under `set -e`: the family would run on with
# nothing following it, and Ctrl-C would no longer stop it. It says so, and
# the script goes on following the family.
child_ended() {  # child_ended WHAT STATUS
  local how="exit status $2"
  [ "$2" -gt 128 ] && how="signal $(kill -l "$(($2 - 128))" 2>/dev/null || echo "$(($2 - 128))")"
  echo "run.sh: its own $1 ended by $how; it goes on following the family." >&2
}
pause() {  # pause SECONDS
  local rc=0
  sleep "$1" || rc=$?
  [ "$rc" -eq 0 ] || child_ended "pause (sleep $1)" "$rc"
}
# Waits for a process that is not a child of this shell to end; the wait
# itself is the shell's, so that a signal runs the trap at once. tail ends
# 0 once the process has ended: any other end was the watch's own, and
# while the process (known by its start time) runs on, the watch starts
# again.
await_end() {
  local rc start
  start="$(start_time_of "$1")" || return 0
  while :; do
    tail --pid="$1" -f /dev/null 2>/dev/null &
    rc=0
    wait $! || rc=$?
    [ "$rc" -ne 0 ] && [ "$(start_time_of "$1" || true)" = "$start" ] || return 0
    child_ended "watch on service process $1 (tail --pid)" "$rc"
  done
}
# A restart stops the old service, waits until it is gone and then starts a
# new one; while a program that restarts this home's family runs (an
# administration program or zlrestart of another home does not count), give
# the new service that long to take the lock.
await_restart() {
  local deadline=$((SECONDS + ${ZL_RESTART_GRACE:-20})) pid
  while [ "$SECONDS" -lt "$deadline" ]; do
    pid="$(family_pid)" && { echo "$pid"; return 0; }
    restarter_of_home "$ZEPHLINK_HOME" >/dev/null || return 1
    pause 0.5
  done
  return 1
}

"$BIN/zephlink" &
ZEPHLINK_PID=$!
# After a restart the first service has ended and its id may be another
# process's: the stop signals it only while it is still the one started here.
ZEPHLINK_START="$(start_time_of "$ZEPHLINK_PID")" || ZEPHLINK_START=0
stop_family() {
  trap '' INT TERM
  signal_same "$ZEPHLINK_PID" "$ZEPHLINK_START" TERM || true
  local found pid
  if found="$(family_process)" && pid="${found% *}" && [ "$pid" != "$ZEPHLINK_PID" ]; then
    signal_same "$pid" "${found#* }" TERM || true
    await_end "$pid"
  fi
  wait "$ZEPHLINK_PID" 2>/dev/null || true
  echo "Zephlink has stopped: the family's programs have ended."
}
ENDING=false
finish() { ENDING=true; exit "$1"; }
stop() {
  stop_family
  finish 0
}
trap stop INT TERM
# Every end of this script below goes through finish. Any other (a step
# that failed under `set -e`) would leave the family running with nothing
# following it: it is said, and the family is stopped.
unexpected_end() {
  local rc=$?
  "$ENDING" && return
  echo "run.sh: ended unexpectedly (exit status $rc) while following the family; it stops the family." >&2
  stop_family
}
trap unexpected_end EXIT

echo "Zephlink starts from $BIN with its home in $ZEPHLINK_HOME; Ctrl-C stops the family."
DEADLINE=$((SECONDS + ${ZL_UP_TIMEOUT:-120}))
while :; do
  if ! kill -0 "$ZEPHLINK_PID" 2>/dev/null; then
    wait "$ZEPHLINK_PID" && rc=0 || rc=$?
    echo "Zephlink did not start (exit status $rc): $(last_line Zephlink || echo 'no log line')" >&2
    echo "Read ${LOGS}Zephlink.log and the lines above." >&2
    finish 1
  fi
  waiting=()
  started Zephlink || waiting+=(Zephlink)
  [ "$SCHED" = true ] && { started ZLSched || waiting+=(ZLSched); }
  for n in "${connectors[@]}"; do
    started "ZLConnector$n" || waiting+=("ZLConnector$n")
  done
  if [ ${#waiting[@]} -eq 0 ]; then
    echo "Zephlink is up: zephlink, the scheduler and ${#connectors[@]} connector(s)${connectors:+ (${connectors[*]})} started; logs in $LOGS (Zephlink.log, ZLSched.log, ZLConnector<n>.log)."
    break
  fi
  if [ "$SECONDS" -ge "$DEADLINE" ]; then
    for w in "${waiting[@]}"; do
      echo "$w has not reported its start: $(last_line "$w" || echo 'no log line yet'); read $LOGS$w.log" >&2
    done
    echo "Zephlink keeps running and retrying; Ctrl-C stops it." >&2
    break
  fi
  pause 0.5
done
wait "$ZEPHLINK_PID" && rc=0 || rc=$?
while pid="$(await_restart)"; do
  echo "Zephlink was restarted (service process $pid); following it, Ctrl-C stops it."
  await_end "$pid"
  rc=0
done
# A stop that no new service followed: a restart into a home the family
# refuses must not read as a clean stop. zlsetup judges the home by the
# programs' own rule and prints each folder refused.
if [ "$rc" -eq 0 ] && ! refused="$(setup 2>&1 >/dev/null)"; then
  printf '%s\n' "$refused" >&2
  echo "Zephlink has stopped and cannot start again (exit status 1): the lines above say why." >&2
  finish 1
fi
echo "Zephlink has stopped (exit status $rc): $(last_line Zephlink || echo 'no log line')."
finish "$rc"
