#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when they are
# already there: apt is only run for what is missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev qcoro-qt6-dev libfftw3-dev
          # packaging: icons rendered from the SVG, man pages, validators, the .deb
          qt6-svg-dev help2man desktop-file-utils appstream dpkg-dev
          # The fuzz targets: clang and its libFuzzer and sanitizer runtimes.
          clang libclang-rt-dev
          # a font for the waterfall preview's labels (lyrctl preview, the window and
          # their tests) and the window test's captions
          fonts-dejavu-core
          # the window test on a real X display (scripts/ci-window.sh): the X server, its
          # auth for xvfb-run and Qt's X11 platform plugin
          xvfb xauth qt6-qpa-plugins)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
