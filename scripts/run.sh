#!/usr/bin/env bash
# README command 1: install what is needed, build, set up $ZEPHLINK_HOME
# (registry values where unset, folders, a new SQLite database) with
# zlsetup, and run the family through the service program zephlink, which
# starts the scheduler and the connectors and keeps them up until it is
# stopped (Ctrl-C, or control.zephlink_run set to 0).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${ZL_BUILD_DIR:-build}"
export ZEPHLINK_HOME="${ZEPHLINK_HOME:-$HOME/zephlink}"
mkdir -p "$ZEPHLINK_HOME"
"$BUILD_DIR/bin/zlsetup"
echo "Zephlink runs from $BUILD_DIR/bin with its home in $ZEPHLINK_HOME; Ctrl-C stops the family."
exec "$BUILD_DIR/bin/zephlink"
