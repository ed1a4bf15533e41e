#!/usr/bin/env bash
# Runs every fuzz target of tests/fuzz/ (or only the ones named after the
# seconds: `bash scripts/fuzz.sh 20 loadpicture`) for the given seconds each
# (default 60): builds them with clang under AddressSanitizer and UndefinedBehavior-
# Sanitizer into build-fuzz/ (or $ZL_FUZZ_BUILD_DIR), replays each seed
# corpus first, then fuzzes from it with inputs up to 4 KB. New inputs go to
# build-fuzz/corpus/<name>/, never into the tree; a crash, leak or time-out
# is left as build-fuzz/findings/<name>/crash-* (or leak-*, timeout-*) with
# its log beside it; a run of some targets keeps the others' findings. Exit
# 1 when any target found something.
# ZL_FUZZ_JOBS targets run at once (default: half the processors, at most 4);
# ZL_JOBS compiles at once while building (default: every processor).
set -uo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
# The targets named after the seconds, with or without their fuzz_ prefix.
ONLY=()
for name in "${@:2}"; do ONLY+=("fuzz_${name#fuzz_}"); done
BUILD_DIR="${ZL_FUZZ_BUILD_DIR:-build-fuzz}"
JOBS="${ZL_FUZZ_JOBS:-$(( $(nproc) / 2 > 4 ? 4 : ($(nproc) / 2 > 0 ? $(nproc) / 2 : 1) ))}"

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (bash scripts/install-deps.sh adds it)" >&2
  exit 2
fi
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZL_FUZZ=ON \
  -DBUILD_TESTING=OFF >/dev/null || exit 2
targets=(zlfuzz)
[ ${#ONLY[@]} -eq 0 ] || targets=("${ONLY[@]}")
cmake --build "$BUILD_DIR" --target "${targets[@]}" -j"${ZL_JOBS:-$(nproc)}" >"$BUILD_DIR/fuzz-build.log" 2>&1 || {
  tail -30 "$BUILD_DIR/fuzz-build.log" >&2
  exit 2
}

# Leaks of the parsers are findings; Qt's own process-wide caches are not
# leaks (they stay reachable).
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# A system library's own process-wide allocations, listed in the tree.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/fuzz/lsan.supp}"
export QT_QPA_PLATFORM=offscreen
# The targets' homes and throw-away databases go to memory where there is a
# memory file system: the commits' syncs of the import targets would
# otherwise bound their runs.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

run_target() {
  local bin="$1" name findings corpus log
  name="$(basename "$bin")"
  name="${name#fuzz_}"
  findings="$BUILD_DIR/findings/$name"
  corpus="$BUILD_DIR/corpus/$name"
  log="$findings/fuzz.log"
  # This target's findings of an earlier run go; another target's stay
  # until that target runs again.
  rm -rf "$findings"
  mkdir -p "$findings" "$corpus"
  # The seeds and past findings first: each must pass as it stands.
  if ! "$bin" -runs=0 -artifact_prefix="$findings/" "tests/fuzz/$name" >"$findings/replay.log" 2>&1; then
    echo "fuzz: $name: a corpus file of the tree fails (see $findings/replay.log)"
    return 1
  fi
  "$bin" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "tests/fuzz/$name" >"$log" 2>&1
  local rc=$?
  local runs
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)"
  if [ $rc -ne 0 ] || ls "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-* >/dev/null 2>&1; then
    echo "fuzz: $name: FINDING after ${runs:-?} runs (see $findings/)"
    return 1
  fi
  echo "fuzz: $name: ${runs:-?} runs in ${SECONDS_EACH} s, nothing found"
}

status=0
pids=()
bins=()
if [ ${#ONLY[@]} -gt 0 ]; then
  for name in "${ONLY[@]}"; do
    bin="$BUILD_DIR/fuzz/$name"
    if [ ! -x "$bin" ]; then
      echo "fuzz: no target $name" >&2
      exit 2
    fi
    bins+=("$bin")
  done
else
  for bin in "$BUILD_DIR"/fuzz/fuzz_*; do
    [ -x "$bin" ] && bins+=("$bin")
  done
fi
for bin in "${bins[@]}"; do
  run_target "$bin" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$JOBS" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do
  wait "$p" || status=1
done
exit $status
