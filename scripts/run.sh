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
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${ZL_BUILD_DIR:-build}"
bash scripts/build.sh --target zlprograms
BIN="$(cd "$BUILD_DIR/bin" && pwd)"
export ZEPHLINK_HOME="${ZEPHLINK_HOME:-$HOME/zephlink}"
mkdir -p "$ZEPHLINK_HOME"
"$BIN/zlsetup"

reg() { "$BIN/zlreg" get 'HKLM\SOFTWARE\Tessarin\Zephlink\Services' "$1" 2>/dev/null || true; }
prog_value() { "$BIN/zlreg" get 'HKLM\SOFTWARE\Tessarin\Zephlink' "$1" 2>/dev/null || true; }
LOGS="$(prog_value Log_Dir)"
LOGS="${LOGS:-$ZEPHLINK_HOME/Logs/}"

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
last_line() { [ -f "$LOGS$1.log" ] && tail -c +"$((OFFSET[$1] + 1))" "$LOGS$1.log" | tail -n 1; }

# What zephlink starts: the scheduler and the connectors whose switches
# (Sched_Run, Connector<n>_Run) are on.
SCHED="$(reg Sched_Run)"
connectors=()
for n in $(seq 1 16); do
  [ "$(reg "Connector${n}_Run")" = "true" ] && connectors+=("$n")
done

"$BIN/zephlink" &
ZEPHLINK_PID=$!
stop() {
  kill -TERM "$ZEPHLINK_PID" 2>/dev/null || true
  wait "$ZEPHLINK_PID" 2>/dev/null || true
  echo "Zephlink has stopped: the family's programs have ended."
  exit 0
}
trap stop INT TERM

echo "Zephlink starts from $BIN with its home in $ZEPHLINK_HOME; Ctrl-C stops the family."
DEADLINE=$((SECONDS + ${ZL_UP_TIMEOUT:-120}))
while :; do
  if ! kill -0 "$ZEPHLINK_PID" 2>/dev/null; then
    wait "$ZEPHLINK_PID" && rc=0 || rc=$?
    echo "Zephlink did not start (exit status $rc): $(last_line Zephlink || echo 'no log line')" >&2
    echo "Read ${LOGS}Zephlink.log and the lines above." >&2
    exit 1
  fi
  waiting=()
  started Zephlink || waiting+=(Zephlink)
  [ "$SCHED" = "true" ] && { started ZLSched || waiting+=(ZLSched); }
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
  sleep 0.5
done
wait "$ZEPHLINK_PID" && rc=0 || rc=$?
echo "Zephlink has stopped (exit status $rc): $(last_line Zephlink || echo 'no log line')."
exit "$rc"
