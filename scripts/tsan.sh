#!/usr/bin/env bash
# Builds the link and window tests with ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir="${BUILD_DIR:-build-tsan}"
cmake -S . -B "$build_dir" -G Ninja -DLYR_SANITIZE=thread -DLYR_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
tests=(link_test link_faults_test session_test main_window_test identification_test firmware_update_test lyrctl_test sim_test display_scan_test memory_transfer_test recorder_download_test recorder_upload_test)
ninja -C "$build_dir" "${tests[@]}"
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$PWD/tests/tsan.supp"
for test in "${tests[@]}"; do
    "$build_dir/tests/$test" --gtest_brief=1
done
