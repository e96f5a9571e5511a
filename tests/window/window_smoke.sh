#!/bin/bash
# Starts the application in a fresh Xvfb display, checks its window, takes a
# screenshot, checks the panel's colour, then closes it as a window manager
# would and expects exit code 0.
# usage: window_smoke.sh APP STAND_IN_WM SCREENSHOT.png [TITLE] [COLOUR]
set -u
source "$(dirname "$0")/close_and_expect_exit.sh"

if [ "${1:-}" = "--inner" ]; then
    shift
    app=$1 wm=$2 shot=$3 title=$4 colour=$5

    # Xvfb runs with -noreset, so the atoms outlive this short connection.
    "$wm" prepare || { echo "FAIL: cannot reach the display"; exit 1; }
    "$app" > "${shot%.png}.log" 2>&1 &
    pid=$!

    fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null; exit 1; }

    wid=$(find_window "$title" 30) || fail "no window titled $title"

    # JUCE maps a small window early, gives it the panel's size, then centres
    # it: its final place is the middle of the screen, which is waited for.
    read -r screen_w screen_h < <(xdotool getdisplaygeometry)
    want_x=$(((screen_w - 600) / 2)) want_y=$(((screen_h - 400) / 2))
    for _ in $(seq 300); do
        eval "$(xdotool getwindowgeometry --shell "$wid" 2> /dev/null)"
        [ "${WIDTH:-}" = 600 ] && [ "${HEIGHT:-}" = 400 ] && [ "${X:-}" = "$want_x" ] && [ "${Y:-}" = "$want_y" ] && break
        sleep 0.1
    done

    echo "window $WINDOW at $X,$Y size ${WIDTH}x${HEIGHT}"
    [ "$WIDTH" = 600 ] && [ "$HEIGHT" = 400 ] || fail "content area is ${WIDTH}x${HEIGHT}, not 600x400"
    [ "$X" = "$want_x" ] && [ "$Y" = "$want_y" ] || fail "the window is at $X,$Y, not centred at $want_x,$want_y"

    # A point of the panel's background, left of the status caption, once painted.
    px=$((X + 8)) py=$((Y + 240))
    for _ in $(seq 100); do
        xwd -root -silent | /usr/bin/convert xwd:- "$shot" || fail "no screenshot"
        got=$(/usr/bin/convert "$shot" -format "%[hex:p{$px,$py}]" info:)
        [ "${got:0:6}" = "$colour" ] && break
        sleep 0.1
    done
    echo "screenshot: $shot"
    [ "${got:0:6}" = "$colour" ] || fail "colour at $px,$py is $got, not $colour"

    close_and_expect_exit "$wm" "$wid" "$pid" 10
    exit 0
fi

if [ $# -lt 3 ]; then
    echo "usage: $0 APP STAND_IN_WM SCREENSHOT.png [TITLE] [COLOUR]" >&2
    exit 2
fi

for tool in xvfb-run xdotool xwd /usr/bin/convert; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" --inner "$1" "$2" "$3" "${4:-Tonflasher}" "${5:-938D8D}"
