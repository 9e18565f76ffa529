#!/usr/bin/env bash
# The window on a real X display: runs lyr71_window_check (tests/window_check/) under
# Xvfb on a 1024 x 768 screen. It builds the window of `lyr71 --simulate`, drives each
# visible page through its controls ("Synchronize", "Scan", "Load List", "Copy File"),
# saves a grab of the screen after each step and checks it: the scanned picture against
# the simulated device's screen, the list's rows, CB_WLAN ticked, no clipped caption,
# and each page's "Cancel" beside what it cancels. Prints one line per check and where
# the grabs are; exits non-zero when a check fails or the check does not end in time.
#
#   scripts/ci-window.sh [DIR]    grabs into DIR (default: build/window-check)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir="${BUILD_DIR:-build}"
check="$build_dir/tests/window_check/lyr71_window_check"
[ -x "$check" ] || scripts/build.sh

fail() {
    echo "ci-window: $*" >&2
    exit 1
}
[ -x "$check" ] || fail "$check was not built (the tests are off: LYR_BUILD_TESTS=OFF?)"

artifacts="$(realpath -m "${1:-$build_dir/window-check}")"
rm -rf "$artifacts"
mkdir -p "$artifacts"

# Settings, runtime files and the X server's auth stay out of the user's home.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_LOGGING_RULES
export QT_QPA_PLATFORM=xcb QT_AUTO_SCREEN_SCALE_FACTOR=0

echo "Window check: grabs go to $artifacts"
status=0
# xvfb-run picks a free display (-a); the check itself gives up on every step in
# time, and `timeout` ends a program that hangs all the same.
timeout --kill-after=10 600 \
    xvfb-run -a -e "$scratch/xvfb.log" -s "-screen 0 1024x768x24 -nolisten tcp" \
    "$check" "$artifacts" >"$artifacts/check.log" 2>"$artifacts/stderr.log" ||
    status=$?
cat "$artifacts/check.log"
case "$status" in
0) ;;
124 | 137)
    cat "$artifacts/stderr.log" >&2
    fail "the window check did not end within 600 s (grabs so far in $artifacts)" ;;
*)
    [ -s "$scratch/xvfb.log" ] && { echo "X server log:" >&2; cat "$scratch/xvfb.log" >&2; }
    echo "the window check's stderr:" >&2
    tail -n 50 "$artifacts/stderr.log" >&2
    fail "the window check failed with status $status; grabs in $artifacts" ;;
esac
grabs=("$artifacts"/*.png)
[ -e "${grabs[0]}" ] || fail "no grab was saved in $artifacts"
echo "Window check passed; ${#grabs[@]} grabs in $artifacts"
