#!/usr/bin/env bash
# Builds the Debian package, checks what it holds (desktop entry and metainfo through
# their validators, programs, man pages, icons, completion), installs it on this
# machine with apt-get, and tries the installed programs: `lyrctl --version`, and
# `lyr71 --simulate` offscreen for a few seconds, which must still be running and then
# end with status 0 on SIGTERM. Needs root (or sudo) for the installation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir="${BUILD_DIR:-build}"
scripts/build.sh

package_dir="$build_dir/package"
rm -rf "$package_dir"
cpack --config "$build_dir/CPackConfig.cmake" -B "$package_dir" >/dev/null
deb="$(realpath "$(ls "$package_dir"/*.deb)")"
version="$(dpkg-deb -f "$deb" Version)"
echo "Package: $deb"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

fail() {
    echo "ci-package: $*" >&2
    exit 1
}

contents="$(mktemp -d)"
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
for file in usr/bin/lyr71 usr/bin/lyrctl usr/bin/lyrsim \
    usr/share/applications/org.example.lyr71.desktop usr/share/metainfo/org.example.lyr71.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/org.example.lyr71.svg usr/share/bash-completion/completions/lyrctl \
    usr/share/man/man1/lyr71.1.gz usr/share/man/man1/lyrctl.1.gz usr/share/man/man1/lyrsim.1.gz; do
    [ -s "$contents/$file" ] || fail "the package has no $file"
done
for size in 16 32 48 64 128 256; do
    [ -s "$contents/usr/share/icons/hicolor/${size}x${size}/apps/org.example.lyr71.png" ] || fail "the package has no ${size}px icon"
done
desktop-file-validate "$contents/usr/share/applications/org.example.lyr71.desktop"
appstreamcli validate --no-net "$contents/usr/share/metainfo/org.example.lyr71.metainfo.xml"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall "$deb"
installed="$(dpkg-query -W -f='${Version}' lyr71)"
[ "$installed" = "$version" ] || fail "installed lyr71 $installed, built $version"

printed="$(/usr/bin/lyrctl --version)"
echo "$printed"
[ "$printed" = "lyrctl $version" ] || fail "lyrctl --version printed '$printed'"

# lyrctl draws a waterfall with its labels without a display: a second of noise as a
# 32-bit I/Q WAV file at 327680 samples/s.
{
    printf 'RIFF\x24\x00\x28\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x00\x00\x05\x00'
    printf '\x00\x00\x28\x00\x08\x00\x20\x00data\x00\x00\x28\x00'
    head -c $((327680 * 8)) /dev/urandom
} >"$contents/noise.WAV"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/lyrctl preview "$contents/noise.WAV" >/dev/null ||
    fail "lyrctl preview failed"
[ -s "$contents/noise.png" ] || fail "lyrctl preview wrote no picture"
echo "lyrctl preview drew $(basename "$contents/noise.png") with no display"

# The window on its own simulator, with no display.
log="$contents/lyr71.log"
QT_QPA_PLATFORM=offscreen /usr/bin/lyr71 --simulate >"$log" 2>&1 &
window=$!
sleep 5
if ! kill -0 "$window" 2>/dev/null; then
    cat "$log" >&2
    fail "lyr71 --simulate ended by itself within 5 s"
fi
kill -TERM "$window"
status=0
timeout 10 tail --pid="$window" -f /dev/null || fail "lyr71 still runs 10 s after SIGTERM"
wait "$window" || status=$?
if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    fail "lyr71 ended with status $status on SIGTERM"
fi
echo "lyr71 --simulate ran offscreen for 5 s and ended with status 0 on SIGTERM"
echo "Package checks passed: $(basename "$deb")"
