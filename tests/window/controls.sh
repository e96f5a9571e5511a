# Sourced by the window scripts: finds the window probe's controls by their
# component IDs in its control map (tests/window/ControlMap.h) and operates
# them with real X input events, wherever they happen to be on the screen.
# Needs CONTROL_MAP set to the map's path; calls the script's own `fail`.
#
#   control_line ID                    the control's map line; empty when it is not showing
#   control_text ID                    its text
#   control_enabled ID                 1 or 0
#   click_control ID                   a click in its middle
#   click_until ID COMMAND...          a click, again (at most three times) until COMMAND succeeds
#   type_into ID TEXT                  TEXT typed into a text field, again (at most three times) until it shows it
#   press_until ID KEY COMMAND...      KEY pressed in the control, again (at most three times) until COMMAND succeeds
#   wait_for_control ID PATTERN SECS   until its text matches the grep -E pattern
#   wait_for_enabled ID 1|0 SECS       until it is enabled (1) or disabled (0)
#   wait_until_gone ID SECS            until it is no longer showing
#   control_point ID DX DY             screen coordinates of a point inside it
#   settle                             until the message thread has worked through what was queued

control_line() {
    [ -f "$CONTROL_MAP" ] && awk -F '\t' -v id="$1" '$1 == id { print; exit }' "$CONTROL_MAP"
}

control_field() {
    control_line "$1" | cut -f "$2"
}

control_text()    { control_field "$1" 7-; }
control_enabled() { control_field "$1" 6; }

control_point() {
    local line x y
    line=$(control_line "$1")
    [ -n "$line" ] || fail "no control $1 is showing"
    x=$(echo "$line" | cut -f 2) y=$(echo "$line" | cut -f 3)
    echo "$((x + $2)) $((y + $3))"
}

click_control() {
    local line x y w h
    line=$(control_line "$1")
    [ -n "$line" ] || fail "no control $1 is showing"
    IFS=$'\t' read -r _ x y w h _ <<< "$line"
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

wait_for_control() {
    local id=$1 pattern=$2 seconds=$3
    for _ in $(seq $((seconds * 10))); do
        [ -n "$(control_line "$id")" ] && control_text "$id" | grep -Eq -- "$pattern" && return 0
        sleep 0.1
    done
    fail "control $id did not come to match '$pattern' within $seconds s (it shows: '$(control_text "$id")')"
}

wait_for_enabled() {
    local id=$1 state=$2 seconds=$3
    for _ in $(seq $((seconds * 10))); do
        [ "$(control_enabled "$id")" = "$state" ] && return 0
        sleep 0.1
    done
    fail "control $id did not become $([ "$state" = 1 ] && echo enabled || echo disabled) within $seconds s"
}

wait_until_gone() {
    local id=$1 seconds=$2
    for _ in $(seq $((seconds * 10))); do
        [ -z "$(control_line "$id")" ] && return 0
        sleep 0.1
    done
    fail "control $id is still showing after $seconds s"
}

# The map is written by a timer on the message thread: three more writes mean
# that what was queued before (a closed dialog's clean-up) has been handled.
settle() {
    local start now
    start=$(awk -F '\t' '$1 == "#tick" { print $2; exit }' "$CONTROL_MAP")
    for _ in $(seq 100); do
        now=$(awk -F '\t' '$1 == "#tick" { print $2; exit }' "$CONTROL_MAP")
        [ -n "$start" ] && [ -n "$now" ] && [ "$now" -ge $((start + 3)) ] && return 0
        sleep 0.1
    done
    fail "the window's message thread did not settle"
}

# On a loaded machine an X server can take a click before the window is ready
# for it, and the click is lost; a user clicks again, and so does this. Each
# try waits up to 5 s for COMMAND (a check without `fail`) to succeed.
click_until() {
    local id=$1 try
    shift
    for try in 1 2 3; do
        click_control "$id"
        for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done

        # Gone: the click was taken, and what it does is only slow.
        if [ -z "$(control_line "$id")" ]; then
            for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
            fail "what a click on $id does did not come within 25 s"
        fi

        echo "note: the click on $id was not taken (try $try)"
    done
    fail "three clicks on $id were not taken"
}

# Keys go to whatever has the keyboard focus, and a window that has only just
# appeared may not have it yet: the text is typed again over what arrived.
type_into() {
    local id=$1 text=$2 try
    for try in 1 2 3; do
        click_control "$id"
        xdotool key ctrl+a
        xdotool type --delay 5 "$text"
        for _ in $(seq 50); do [ "$(control_text "$id")" = "$text" ] && return 0; sleep 0.1; done
        echo "note: the text typed into $id did not arrive (try $try; it shows '$(control_text "$id")')"
    done
    fail "three times the text typed into $id did not arrive"
}

press_until() {
    local id=$1 key=$2 try
    shift 2
    for try in 1 2 3; do
        click_control "$id"
        xdotool key "$key"
        for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
        echo "note: $key in $id did not take (try $try)"
    done
    fail "three times $key in $id did not take"
}

control_showing()  { [ -n "$(control_line "$1")" ]; }
control_matches()  { control_text "$1" | grep -Eq -- "$2"; }
control_is()       { [ "$(control_enabled "$1")" = "$2" ]; }
