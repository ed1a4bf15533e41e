#!/usr/bin/env bash
# README command 2: install what is needed, build, and run every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${ZL_BUILD_DIR:-build}"
# The fuzz targets are clang's: every program unit must compile with it too.
bash scripts/check-clang.sh "$BUILD_DIR"
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 600
