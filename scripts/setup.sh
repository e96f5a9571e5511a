#!/bin/bash
# Installs the Debian packages a build needs, when they are missing.
# usage: scripts/setup.sh [run|test|format|fuzz|windows|vm|package]
#   test adds what the test suite needs; format adds clang-format; fuzz adds clang and libFuzzer;
#   windows adds the mingw-w64 cross compiler, wine and what the Windows checks need;
#   vm adds QEMU and what the USB-MIDI test machine needs; package adds what
#   the Debian package is made and checked with
set -euo pipefail

packages=(g++ cmake ninja-build ccache pkg-config juce-modules-source fonts-arphic-gbsn00lp libgcrypt20-dev libfontconfig-dev libcli11-dev)

case "${1:-run}" in
    test) packages+=(libgtest-dev libx11-dev xvfb xauth xdotool x11-apps imagemagick python3 python3-mido nlohmann-json3-dev) ;;
    format) packages+=(clang-format) ;;
    fuzz) packages+=(clang-14 libclang-rt-14-dev python3 nlohmann-json3-dev) ;;
    package) packages+=(help2man librsvg2-bin dpkg-dev lintian desktop-file-utils appstream man-db libx11-dev
                        xvfb xauth xdotool x11-apps imagemagick) ;;
    vm) packages+=(qemu-system-x86 busybox-static cpio kmod alsa-utils xvfb xauth xdotool x11-apps imagemagick) ;;
    windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev libgcrypt-mingw-w64-dev wine64 dpkg-dev
                        python3-pefile nsis libx11-dev xvfb xauth xdotool x11-apps imagemagick) ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
