// The filter program double of the drop-file and mail filter tests, for
// InputTest::writeFilterProgram: its settings file's base name says what it
// does to the file named last (upper, delete, empty, oneline, nodelim,
// slow; plantother, plantgroup, plantlink, plantfifo and plantsecond leave
// what another account could put at its name; any other name leaves it),
// and it writes its arguments to args.txt beside itself. It runs under the
// programs' own umask, as the family starts it.
#pragma once

inline const char* kFilterScript = R"(#!/bin/sh
umask 027
for a in "$@"; do last="$a"; done
mode=$(basename "${1#settingsfile=}" .flt)
printf '%s\n' "$@" > "$(dirname "$0")/args.txt"
case "$mode" in
  upper) tr a-z A-Z < "$last" > "$last.new" && mv "$last.new" "$last" ;;
  delete) rm -f "$last" ;;
  empty) : > "$last" ;;
  oneline) printf 'ops-desk' > "$last" ;;
  nodelim) printf 'ops-desk\r\nfilter@x.example\r\nno delimiter here' > "$last" ;;
  slow) sleep 30 ;;
  plantother) printf 'planted' > "$last" && chown 4242:4242 "$last" ;;
  plantgroup) printf 'planted' > "$last" && chmod 664 "$last" ;;
  plantlink) printf 'planted' > "$(dirname "$0")/planted.txt" && ln -sf "$(dirname "$0")/planted.txt" "$last" &&
             chown -h 4242:4242 "$last" ;;
  plantfifo) rm -f "$last" && mkfifo "$last" ;;
  plantsecond) printf 'planted' > "$last" && ln -f "$last" "$(dirname "$0")/second.txt" ;;
esac
)";
