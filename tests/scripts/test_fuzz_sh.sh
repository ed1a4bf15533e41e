#!/usr/bin/env bash
# scripts/fuzz.sh run for one target, against a stand-in build (cmake and
# clang++ that do nothing, targets that are scripts): that target's old
# findings go, every other target's findings stay as they were.
set -euo pipefail
SRC="$(cd "$1" && pwd)"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT

fail=0
check() {  # check WHAT CONDITION...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

mkdir -p "$T/bin" "$T/build/fuzz"
for tool in cmake clang++; do
  printf '#!/bin/sh\nexit 0\n' > "$T/bin/$tool"
done
# A target that replays and fuzzes without finding anything.
for name in one other; do
  printf '#!/bin/sh\necho "stat::number_of_executed_units: 5"\nexit 0\n' > "$T/build/fuzz/fuzz_$name"
done
chmod +x "$T/bin/"* "$T/build/fuzz/"*
mkdir -p "$T/build/findings/one" "$T/build/findings/other"
echo old > "$T/build/findings/one/crash-old"
echo kept > "$T/build/findings/other/crash-kept"

PATH="$T/bin:$PATH" ZL_FUZZ_BUILD_DIR="$T/build" ZL_FUZZ_JOBS=1 bash "$SRC/scripts/fuzz.sh" 1 one > "$T/out" 2>&1 && rc=0 || rc=$?
check "a clean run of the target exits 0" [ "$rc" -eq 0 ]
check "the target says it found nothing" grep -q "fuzz: one: 5 runs in 1 s, nothing found" "$T/out"
check "the target's old finding is gone" [ ! -e "$T/build/findings/one/crash-old" ]
check "another target's finding stays" [ -f "$T/build/findings/other/crash-kept" ]
check "another target's finding keeps what it held" grep -qx kept "$T/build/findings/other/crash-kept"
[ "$fail" -eq 0 ] || cat "$T/out"
exit "$fail"
