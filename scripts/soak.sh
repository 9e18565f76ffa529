#!/usr/bin/env bash
# Builds and runs the soak tool: 1000 mixed operations against the simulator with a
# reconnect every 50 and faults at random; prints resident memory and open
# descriptors at the start and the end. Options go to lyr_soak (see its --help).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
scripts/build.sh >/dev/null
ninja -C "$build_dir" lyr_soak >/dev/null
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="lyr.*=false" "$build_dir/tests/lyr_soak" "$@"
