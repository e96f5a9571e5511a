#!/bin/bash
# Installs the Debian packages a build needs, when they are missing.
# usage: scripts/setup.sh [run|test]     (test adds what the test suite needs)
set -euo pipefail

packages=(g++ cmake ninja-build ccache pkg-config juce-modules-source fonts-arphic-gbsn00lp)

if [ "${1:-run}" = test ]; then
    packages+=(libgtest-dev libx11-dev xvfb xauth xdotool x11-apps imagemagick)
fi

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
