#!/usr/bin/env bash
# Installs what is needed, builds, and opens the window on the built-in simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec "${BUILD_DIR:-build}/app/lyr71" --simulate "$@"
