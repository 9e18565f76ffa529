#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its measured figure against its target.
# A bench that misses its target (or cannot run) is listed at the end; the others
# still run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="lyr.*=false"
missed=()
for bench in "${BUILD_DIR:-build}"/bench/*_bench; do
    "$bench" || missed+=("$(basename "$bench")")
done
if ((${#missed[@]})); then
    echo "Targets missed or benches failed: ${missed[*]}"
    exit 1
fi
