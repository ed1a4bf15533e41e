#!/usr/bin/env bash
# README command 1: install what is needed, build, and run the gateway on its
# embedded SQLite database under $ZEPHLINK_HOME.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${ZL_BUILD_DIR:-build}"
export ZEPHLINK_HOME="${ZEPHLINK_HOME:-$HOME/zephlink}"
mkdir -p "$ZEPHLINK_HOME"
if [ -x "$BUILD_DIR/bin/zephlink" ]; then
  exec "$BUILD_DIR/bin/zephlink"
fi
echo "The service program is not built yet; built so far in $BUILD_DIR/bin:"
ls -1 "$BUILD_DIR/bin"
