#!/bin/bash
# The window started as a hostile or broken machine would start it: without a
# display it says so and exits 1; with an argument, an environment value, a
# working folder, font folders and a file in the chooser's folder whose names
# are not UTF-8 it says what it ignored, opens, lists that folder in the file
# chooser, takes a file from it and closes with exit 0. (JUCE takes all of
# these as UTF-8 on trust; each of them crashed the window.)
# usage: outside_bytes.sh PROBE_APP STAND_IN_WM CLI WORK_DIR
set -u
here=$(dirname "$0")
source "$here/controls.sh"
source "$here/close_and_expect_exit.sh"

if [ "${1:-}" = "--inner" ]; then
    shift
    probe=$1 wm=$2 cli=$3 work=$4
    export CONTROL_MAP=$work/outside-bytes.map
    rm -f "$CONTROL_MAP"
    bad=$(printf '\xc1\xbf%.0s' {1..40})

    # A home whose font folder and whose files hold such names; a working
    # folder named so, which the window leaves for the home folder.
    home=$work/home
    mkdir -p "$home/.fonts/$bad/$bad" "$work/$bad"
    : > "$home/.fonts/$bad/$bad/$bad.ttf"
    head -c 100 /dev/zero > "$home/$bad.bin"
    "$cli" samples "$home/samples" > /dev/null
    sample=$home/samples/plain-sample.bin

    "$wm" prepare || { echo "FAIL: cannot reach the display"; exit 1; }
    log=$work/outside-bytes.log
    # The argument also holds an escape sequence and a line feed, which must forge no line.
    forging=$bad$'\e[2J\nTonflasher: forged.bin'
    (cd "$work/$bad" && HOME=$home XDG_DATA_HOME=$bad LANG=C.UTF-8 exec "$probe" --demo --control-map "$CONTROL_MAP" "$forging") > "$log" 2>&1 &
    pid=$!
    fail() { echo "FAIL: $*"; cat "$log"; kill "$pid" 2> /dev/null; exit 1; }

    wait_for_control target-device '^SyrnaveltSIM1$' 30
    wid=$(find_window Tonflasher 10) || fail "no window"

    grep -q "^Tonflasher: forged" "$log" && fail "a quoted argument forged a line"
    grep -q $'\e' "$log" && fail "an escape sequence reached standard error"
    for said in 'argument 4 is not valid UTF-8: ignored: "(\\xC1\\xBF){40}\?\[2J\?Tonflasher: forged\.bin"$' \
        'the environment variable XDG_DATA_HOME is not valid UTF-8: ignored$' \
        "the working folder's name is not valid UTF-8: \".*(\\\\xC1\\\\xBF){40}\"; working in $home instead$"; do
        grep -Eq "^Tonflasher: $said" "$log" || fail "not said: $said"
    done

    # The chooser lists the working folder, the home folder now.
    chosen() { control_matches file-path "^$sample\$"; }
    open_or_chosen() { control_is chooser-open 1 || chosen; }
    click_until file-button control_showing chooser-filename
    type_into chooser-filename "$sample"
    press_until chooser-filename Return open_or_chosen
    chosen || click_until chooser-open chosen
    wait_until_gone chooser-open 20
    settle

    close_and_expect_exit "$wm" "$wid" "$pid" 10
    echo "opened with names that are not UTF-8 around it, and closed"
    exit 0
fi

[ $# -eq 4 ] || { echo "usage: $0 PROBE_APP STAND_IN_WM CLI WORK_DIR" >&2; exit 2; }

for tool in xvfb-run xdotool; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

# No display at all, and one that is not there: a line and exit 1, no crash.
for display in none :97; do
    if [ "$display" = none ]; then
        out=$(env -u DISPLAY "$1" --demo --control-map "$4/no-display.map" 2>&1)
    else
        out=$(DISPLAY=$display "$1" --demo --control-map "$4/no-display.map" 2>&1)
    fi
    status=$?
    [ "$status" = 1 ] || { echo "FAIL: with DISPLAY $display, exit $status, not 1: $out"; exit 1; }
    grep -q "^Tonflasher: no display to open the window on" <<< "$out" || { echo "FAIL: with DISPLAY $display, not said: $out"; exit 1; }
done
echo "without a display: exit 1, said"

work=$(mktemp -d "$4/outside-bytes-XXXXXX")
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" --inner "$1" "$2" "$3" "$work"
