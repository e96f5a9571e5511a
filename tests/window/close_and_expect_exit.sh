# Sourced by the window scripts: sends the window a close request as a window
# manager would and expects the process to end within SECONDS with exit code 0.
# close_and_expect_exit STAND_IN_WM WINDOW_ID PID SECONDS   (calls the script's own `fail`)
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
