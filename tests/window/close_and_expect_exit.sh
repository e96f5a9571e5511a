# Sourced by the window scripts: finds a window by its title, and sends a
# window a close request as a window manager would, then expects the process
# to end within SECONDS with exit code 0 (calling the script's own `fail`).
# find_window TITLE SECONDS                                 prints the window's id, or fails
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
close_and_expect_exit() {
    local wm=$1 wid=$2 pid=$3 seconds=$4 code

    "$wm" close "$wid" || fail "close request not sent"

    for _ in $(seq $((seconds * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done

    kill -0 "$pid" 2>/dev/null && fail "still running $seconds s after the close request"
    wait "$pid"
    code=$?
    [ "$code" = 0 ] || fail "exit code $code"
    echo "closed, exit code 0"
}
