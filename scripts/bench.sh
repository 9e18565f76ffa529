#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its measured figure against its target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
for bench in "${BUILD_DIR:-build}"/bench/*_bench; do
    "$bench"
done
