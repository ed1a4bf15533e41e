#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (or $ZL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ZL_BUILD_DIR:-build}"
# The compiler cache keys on paths relative to the source root, so a second
# clone, a worktree or CI's fresh checkout reuse what another compiled.
export CCACHE_BASEDIR="$PWD"
# One full build with its debug information is about 6 GB of objects.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Debug sections of linked programs are compressed: the test programs alone
# took over 6 GB uncompressed.
# ZL_WERROR=ON (as CI builds) turns every compiler warning into an error.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--compress-debug-sections=zlib" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${ZL_WERROR:-OFF}" >/dev/null
cmake --build "$BUILD_DIR" -j"${ZL_JOBS:-$(nproc)}"
