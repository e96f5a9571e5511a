#!/bin/bash
# The Windows x64 build: cross-compiles the same sources with mingw-w64 (Release),
# checks the program resources inside Tonflasher.exe, runs the test programs
# under wine, photographs the window under wine in Xvfb, and makes the
# installer with NSIS, then installs, runs and uninstalls it under wine.
# usage: scripts/windows.sh
set -euo pipefail
source "$(dirname "$0")/common.sh"

step() { echo "::: windows: $1"; local start=$SECONDS; shift; "$@"; echo "::: windows: done in $((SECONDS - start)) s"; }

"$root/scripts/setup.sh" windows

deps="$root/build/mingw-deps"
dir="$root/build/windows"
step "libpng and libjpeg-turbo for mingw" "$root/scripts/windows-deps.sh" "$deps"

step "cross build" configure_and_build "$dir" Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTONFLASHER_MINGW_PREFIX="$deps" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 -- \
    Tonflasher TonflasherDemo tonflasher-cli midi_tests dfu_tests rules_tests sim_tests panel_tests \
    TonflasherProbe winmm_exit

exe="$dir/app/Tonflasher_artefacts/Release/Tonflasher.exe"
version=$(sed -n 's/^project (Tonflasher VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
step "program resources" /usr/bin/python3 "$root/tests/windows/check_resources.py" "$exe" "$version"

export WINEPREFIX="$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
step "wine prefix" xvfb-run -a /usr/lib/wine/wine64 wineboot --init

# The test programs need a display for JUCE's message window.
step "tests under wine" xvfb-run -a -s "-screen 0 1024x768x24" bash -c "cd '$dir' && ctest --output-on-failure --timeout 900"

step "file names in Chinese under wine" xvfb-run -a "$root/tests/windows/chinese_names.sh" "$dir/cli/tonflasher-cli.exe"

mkdir -p "$dir/tools"
g++ -O1 -o "$dir/tools/stand_in_wm" "$root/tests/window/StandInWindowManager.cpp" -lX11
step "window under wine" "$root/tests/windows/wine_window.sh" "$exe" "$dir/tools/stand_in_wm" "$dir/window-screenshot.png"

# The installer, from the install rules' tree.
setup="$dir/Tonflasher-$version-setup.exe"
rm -rf "$dir/stage" "$setup"
step "installer" bash -c "cmake --install '$dir' --prefix '$dir/stage' > '$dir/stage.log' \
    && makensis -V2 -DVERSION=$version -DSTAGE='$dir/stage' -DOUTFILE='$setup' '$root/packaging/windows/tonflasher.nsi'"
echo "::: windows: $(basename "$setup"), $(du -k "$setup" | cut -f1) KiB"
step "installer under wine" xvfb-run -a "$root/tests/windows/installer_check.sh" "$setup" "$version" "$dir/tools/stand_in_wm" "$dir/installed-window.png"
