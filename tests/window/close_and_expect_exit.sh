# Sourced by the window scripts: finds a window by its title, and sends a
# window a close request as a window manager would, then expects the process
# to end within SECONDS with exit code 0 (calling the script's own `fail`).
# find_window TITLE SECONDS                                 prints the window's id, or fails
# request_close STAND_IN_WM WINDOW_ID PID SECONDS           true once the process has ended
# close_and_expect_exit STAND_IN_WM WINDOW_ID PID SECONDS

# xdotool gives up at once when a window it looks at goes away meanwhile (an
# application starting makes and drops windows): it is asked again.
find_window() {
    local title=$1 seconds=$2 wid
    for _ in $(seq $((seconds * 10))); do
        wid=$(xdotool search --onlyvisible --name "^$title\$" 2> /dev/null | head -1)
        [ -n "$wid" ] && { echo "$wid"; return 0; }
        sleep 0.1
    done
    return 1
}
# A close request still unanswered after 3 s may be sitting unread in Xlib's
# queue (see StandInWindowManager.cpp): one ignored event more has it read.
request_close() {
    local wm=$1 wid=$2 pid=$3 seconds=$4 tenths=0

    "$wm" close "$wid" || { echo "close request not sent to window '$wid'"; return 1; }

    while kill -0 "$pid" 2> /dev/null; do
        [ "$tenths" -ge $((seconds * 10)) ] && return 1
        if [ "$tenths" = 30 ]; then
            echo "note: no answer to the close request after 3 s; sending the window one more event"
            "$wm" wake "$wid" 2> /dev/null
        fi
        sleep 0.1
        tenths=$((tenths + 1))
    done
}

close_and_expect_exit() {
    local wm=$1 wid=$2 pid=$3 seconds=$4 code

    request_close "$wm" "$wid" "$pid" "$seconds" || fail "still running $seconds s after the close request"
    wait "$pid"
    code=$?
    [ "$code" = 0 ] || fail "exit code $code"
    echo "closed, exit code 0"
}
