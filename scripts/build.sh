#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (or $ZL_BUILD_DIR); any
# arguments go to the build step (`--target zlprograms` for the programs
# alone). Every build of the tree, CI's, run.sh's, test.sh's and a worktree's,
# goes through here with the same flags, so the compiler cache serves each
# with what any other compiled.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ZL_BUILD_DIR:-build}"
# The programs run from the build's bin/ refuse a folder on its way that the
# group or others may write (CMake closes the build's own folders); a clone
# made under umask 002 is such a folder.
if [ -O . ]; then chmod go-w .; fi
# The compiler cache keys on paths relative to the source root, so a second
# clone, a worktree or CI's fresh checkout reuse what another compiled.
export CCACHE_BASEDIR="$PWD"
# One full build with its debug information is about 3.5 GB of objects.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Debug sections of linked programs are compressed: the test programs alone
# took over 6 GB uncompressed.
# A warning is an error in every build, so that none comes back unseen.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--compress-debug-sections=zlib" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$BUILD_DIR" -j"${ZL_JOBS:-$(nproc)}" "$@"
