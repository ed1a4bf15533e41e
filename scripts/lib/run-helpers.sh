# Sourced by scripts/run.sh (and its test): the last line a log got since
# an offset, and which running administration program or zlrestart belongs
# to a given home.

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
