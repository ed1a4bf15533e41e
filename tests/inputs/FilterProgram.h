// The filter program double of the drop-file and mail filter tests, for
// InputTest::writeFilterProgram: its settings file's base name says what it
// does to the file named last (upper, delete, empty, oneline, nodelim,
// slow; any other name leaves it), and it writes its arguments to args.txt
// beside itself.
#pragma once

inline const char* kFilterScript = R"(#!/bin/sh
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
esac
)";
