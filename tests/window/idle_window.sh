#!/bin/bash
# Measures an idle window: its CPU time over SECONDS after a 20 s start-up,
# and the lines it writes to standard error, in a fresh Xvfb display.
# usage: idle_window.sh APP STAND_IN_WM SECONDS OUTDIR
set -u

if [ "${1:-}" = "--inner" ]; then
    shift
    app=$1 wm=$2 secs=$3 out=$4
    "$wm" prepare || { echo "FAIL: cannot reach the display"; exit 1; }
    "$app" > "$out/stdout.txt" 2> "$out/stderr.txt" &
    pid=$!
    sleep 20
    t0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat") w0=$(date +%s.%N)
    sleep "$secs"
    t1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat") w1=$(date +%s.%N)
    kill "$pid"; wait "$pid" 2> /dev/null
    awk -v t0="$t0" -v t1="$t1" -v w0="$w0" -v w1="$w1" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { cpu = (t1 - t0) / hz; printf "CPU %.2f s in %.0f s: %.3f%% of a core\n", cpu, w1 - w0, 100 * cpu / (w1 - w0) }'
    echo "standard error: $(wc -l < "$out/stderr.txt") lines, the most repeated:"
    sort "$out/stderr.txt" | uniq -c | sort -rn | head -3
    exit 0
fi

[ $# -eq 4 ] || { echo "usage: $0 APP STAND_IN_WM SECONDS OUTDIR" >&2; exit 2; }
mkdir -p "$4"
exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inner "$@"
