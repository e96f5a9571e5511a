#!/bin/bash
# Drives the demo as a user would, in a fresh Xvfb display, finding every
# control by its component ID through the probe's control map: "file ...", the
# path typed into the file chooser, "Open", "Start Update"; then checks the
# status line and the full progress bar, and closes the window. With zh as
# LANGUAGE the window runs as a Chinese desktop with English formats starts it
# (LANGUAGE=zh_CN:en, LANG=en_US.UTF-8) and must speak Chinese.
# usage: demo_flash.sh PROBE_APP STAND_IN_WM SAMPLE.bin SCREENSHOT.png [en|zh]
set -u
here=$(dirname "$0")
source "$here/controls.sh"
source "$here/close_and_expect_exit.sh"

if [ "${1:-}" = "--inner" ]; then
    shift
    probe=$1 wm=$2 sample=$3 shot=$4 language=${5:-en}
    export CONTROL_MAP=${shot%.png}.map
    rm -f "$CONTROL_MAP"

    if [ "$language" = zh ]; then
        export LANGUAGE=zh_CN:en LANG=en_US.UTF-8
        unset LC_ALL LC_MESSAGES
        target_label='^目标设备$'
        chooser_title='二进制文件'
        success='^升级成功！  地址:0x58000  用时:[0-9]+s$'
    else
        export LANG=C.UTF-8
        unset LC_ALL LC_MESSAGES LANGUAGE
        target_label='^Target Device$'
        chooser_title='^Choose a binary file'
        success='^Update Sucess!  Address:0x58000  TimeCnt:[0-9]+s$'
    fi

    "$wm" prepare || { echo "FAIL: cannot reach the display"; exit 1; }
    "$probe" --demo --control-map "$CONTROL_MAP" > "${shot%.png}.log" 2>&1 &
    pid=$!
    fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null; exit 1; }

    wait_for_control target-device '^SyrnaveltSIM1$' 30
    wait_for_control target-device-label "$target_label" 5
    wid=$(find_window Tonflasher 10) || fail "no window"

    click_until file-button control_showing chooser-filename
    type_into chooser-filename "$sample"

    # Return makes the chooser look the path up; it enables "Open" once it has
    # read the folder and found the file. A second Return, on the file's name
    # alone, would choose it: either way the file is as good as chosen.
    chosen() { control_matches file-path "^$sample\$"; }
    open_or_chosen() { control_is chooser-open 1 || chosen; }
    press_until chooser-filename Return open_or_chosen
    chosen || click_until chooser-open chosen
    wait_for_control file-info '^.+\\nSample firmware v1.0' 5

    # The chooser's window must be gone from the screen, or it takes the next click.
    wait_until_gone chooser-open 20
    for _ in $(seq 100); do
        [ -z "$(xdotool search --onlyvisible --name "$chooser_title" 2> /dev/null)" ] && break
        sleep 0.1
    done
    settle

    click_until start-update control_is start-update 0
    wait_for_control status "$success" 60
    wait_for_control progress-bar '^1\.000$' 10
    # The worker re-enables the controls as its very last report, after the status line.
    wait_for_enabled start-update 1 10

    # The bar's right end shows the foreground colour once it has painted itself full.
    read -r px py <<< "$(control_point progress-bar 392 12)"
    for _ in $(seq 100); do
        xwd -root -silent | /usr/bin/convert xwd:- "$shot"
        got=$(/usr/bin/convert "$shot" -format "%[hex:p{$px,$py}]" info: | cut -c1-6)
        [ "$got" = 7EB2C8 ] && break
        sleep 0.1
    done
    echo "screenshot: $shot"
    [ "$got" = 7EB2C8 ] || fail "the progress bar's end is $got, not full"

    close_and_expect_exit "$wm" "$wid" "$pid" 10
    echo "flashed and closed"
    exit 0
fi

[ $# -eq 4 ] || [ $# -eq 5 ] || { echo "usage: $0 PROBE_APP STAND_IN_WM SAMPLE.bin SCREENSHOT.png [en|zh]" >&2; exit 2; }

for tool in xvfb-run xdotool xwd /usr/bin/convert; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" --inner "$@"
