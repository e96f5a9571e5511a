#!/bin/bash
# Drives the demo application as a user would, in a fresh Xvfb display: "file ...",
# the path typed into the file chooser, "Open", "Start Update"; then checks the
# progress bar has filled, and closes the window.
# usage: demo_flash.sh DEMO_APP STAND_IN_WM SAMPLE.bin SCREENSHOT.png
set -u

if [ "${1:-}" = "--inner" ]; then
    shift
    app=$1 wm=$2 sample=$3 shot=$4

    "$wm" prepare || { echo "FAIL: cannot reach the display"; exit 1; }
    "$app" > "${shot%.png}.log" 2>&1 &
    pid=$!
    fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null; exit 1; }
    colourAt() { /usr/bin/convert "$shot" -format "%[hex:p{$1,$2}]" info: | cut -c1-6; }

    wid=$(timeout 30 xdotool search --sync --name '^Tonflasher$' | head -1)
    [ -n "$wid" ] || fail "no window"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    wx=$X wy=$Y

    xdotool mousemove $((wx + 84)) $((wy + 276)) click 1                 # file ...
    dialog=$(timeout 20 xdotool search --sync --name '^Choose a binary file to open' | head -1)
    [ -n "$dialog" ] || fail "no file chooser"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $((X + 308)) $((Y + 437)) click 1                  # the file name field
    xdotool type --delay 5 "$sample"
    xdotool key Return
    sleep 0.5
    xdotool mousemove $((X + 545)) $((Y + 476)) click 1                  # Open
    sleep 1

    xdotool mousemove $((wx + 245)) $((wy + 148)) click 1                # Start Update

    # The bar's right end turns the foreground colour once the update has succeeded.
    for _ in $(seq 60); do
        sleep 0.5
        xwd -root -silent | /usr/bin/convert xwd:- "$shot"
        [ "$(colourAt $((wx + 560)) $((wy + 220)))" = 7EB2C8 ] && break
    done

    echo "screenshot: $shot"
    [ "$(colourAt $((wx + 560)) $((wy + 220)))" = 7EB2C8 ] || fail "the progress bar did not fill"
    [ "$(colourAt $((wx + 176)) $((wy + 220)))" = 7EB2C8 ] || fail "the progress bar did not fill"

    "$wm" close "$wid"
    wait "$pid" || fail "exit code $?"
    echo "flashed and closed"
    exit 0
fi

[ $# -eq 4 ] || { echo "usage: $0 DEMO_APP STAND_IN_WM SAMPLE.bin SCREENSHOT.png" >&2; exit 2; }

for tool in xvfb-run xdotool xwd /usr/bin/convert; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" --inner "$@"
