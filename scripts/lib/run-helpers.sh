# Sourced by scripts/run.sh (and its test): the last line a log got since
# an offset, which running administration program or zlrestart belongs to a
# given home, and a signal that reaches a process id only while it still
# holds the process it was recorded for.

# last_log_line FILE OFFSET: the last line written to FILE after its first
# OFFSET bytes. The logs end their lines with CR LF: the CR is dropped, or a
# terminal would write the rest of a message quoting it over the start of
# its line.
last_log_line() {
  [ -f "$1" ] && tail -c +"$(($2 + 1))" "$1" | tail -n 1 | tr -d '\r'
}

# Several homes may share a machine; a restart under another home is none
# of this one's business.

# home_of_pid PID: the home the process runs for, as the programs read it:
# its ZEPHLINK_HOME (a relative one taken from its working folder), else
# /var/lib/zephlink; fails when its environment cannot be read (another
# account's process, or one that has ended).
home_of_pid() {
  local env home
  env="$(tr '\0' '\n' < "/proc/$1/environ" 2>/dev/null)" || return 1
  home="$(printf '%s\n' "$env" | sed -n 's/^ZEPHLINK_HOME=//p' | tail -n 1)"
  [ -n "$home" ] || home=/var/lib/zephlink
  if [ "${home#/}" = "$home" ]; then
    local cwd
    cwd="$(readlink "/proc/$1/cwd" 2>/dev/null)" || return 1
    home="$cwd/$home"
  fi
  realpath -m -- "$home"
}

# restarter_of_home HOME: a zladmin or zlrestart of HOME is running (prints
# its process id).
restarter_of_home() {
  local own pid
  own="$(realpath -m -- "$1")"
  for pid in $(pgrep -x 'zladmin|zlrestart'); do
    if [ "$(home_of_pid "$pid")" = "$own" ]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

# A process id is known by its start time (clock ticks after boot, field 22
# of /proc/PID/stat), as zephlink knows the ids it records: a later holder
# of the same id never shares it, and an exec keeps it.

# start_time_of PID: prints the start time; fails when the process is gone.
# The command name (field 2) may hold blanks and brackets, so the fields are
# counted after its last ")".
start_time_of() {
  local stat fields
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  read -r -a fields <<< "${stat##*)}"
  # fields[0] is field 3 (the state).
  [[ "${fields[19]:-}" =~ ^[0-9]+$ ]] || return 1
  echo "${fields[19]}"
}

# signal_same PID START SIGNAL: sends SIGNAL to PID while it still holds the
# process that had the start time START; fails when it does not (ended, or
# the id given to another process since), or START is empty or 0.
signal_same() {
  local now
  [ -n "$2" ] && [ "$2" != 0 ] || return 1
  now="$(start_time_of "$1")" || return 1
  [ "$now" = "$2" ] || return 1
  kill -s "$3" "$1" 2>/dev/null
}
