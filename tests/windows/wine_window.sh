#!/bin/bash
# Starts Tonflasher.exe under wine in a fresh Xvfb display, takes a screenshot,
# checks the panel's colour inside the window, and closes it as a window
# manager would; wine must pass on exit code 0.
# usage: wine_window.sh Tonflasher.exe STAND_IN_WM SCREENSHOT.png
set -u
source "$(dirname "$0")/../window/close_and_expect_exit.sh"

if [ "${1:-}" = "--inner" ]; then
    shift
    exe=$1 wm=$2 shot=$3

    "$wm" prepare || { echo "FAIL: cannot reach the display"; exit 1; }
    /usr/lib/wine/wine64 "$exe" > "${shot%.png}.log" 2>&1 &
    pid=$!
    fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null; /usr/lib/wine/wineserver -k 2>/dev/null; exit 1; }

    # Wine may map a window briefly before the real one: wait for a visible one that stays.
    wid=""
    for _ in $(seq 60); do
        sleep 1
        wid=$(xdotool search --onlyvisible --name '^Tonflasher$' 2>/dev/null | head -1)
        [ -n "$wid" ] && xdotool getwindowgeometry "$wid" > /dev/null 2>&1 && break
        wid=""
    done
    [ -n "$wid" ] || fail "no window titled Tonflasher"
    sleep 2

    eval "$(xdotool getwindowgeometry --shell "$wid")"
    echo "window $WINDOW at $X,$Y size ${WIDTH}x${HEIGHT}"
    xwd -root -silent | /usr/bin/convert xwd:- "$shot" || fail "no screenshot"
    echo "screenshot: $shot"

    # The panel fills the window's client area, at its bottom; borders are equal left, right and below.
    border=$(( (WIDTH - 600) / 2 ))
    px=$(( X + border + 8 )) py=$(( Y + HEIGHT - border - 400 + 240 ))
    got=$(/usr/bin/convert "$shot" -format "%[hex:p{$px,$py}]" info: | cut -c1-6)
    [ "$got" = 938D8D ] || fail "colour at $px,$py is $got, not 938D8D"
    echo "panel colour found"

    close_and_expect_exit "$wm" "$wid" "$pid" 15
    exit 0
fi

[ $# -eq 3 ] || { echo "usage: $0 Tonflasher.exe STAND_IN_WM SCREENSHOT.png" >&2; exit 2; }
exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" --inner "$@"
