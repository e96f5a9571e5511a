#!/bin/bash
# Runs inside the test machine that scripts/usb-midi-vm.sh --windows boots: the
# Windows build under wine, against the USB MIDI gadget of guest.sh, reached
# through wine's WinMM driver (which sits on ALSA). Under wine a port's
# identifier is its name, so discovery matches "DFU-MIDI", not the USB ids.
# usage (in the guest): guest-windows.sh BUILD_DIR WINDOWS_BUILD_DIR OUT_DIR KERNEL_TREE
#   BUILD_DIR: the native build, whose tonflasher-cli serves the simulated device
set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp
build=$1 windows=$2 out=$3 kernel=$4
here=$(cd "$(dirname "$0")" && pwd)
cli=$build/cli/tonflasher-cli
wm=$build/tests/stand_in_wm
mkdir -p "$out"

source "$here/gadget.sh"

# An .exe run from the 9p share reads as zeros in the guest: run copies in tmpfs.
exes=/tmp/win
mkdir -p "$exes"
cp "$windows/cli/tonflasher-cli.exe" "$windows/tests/winmm_exit.exe" "$exes/"
cp "$(find "$windows/tests" -path '*TonflasherProbe_artefacts*' -name TonflasherProbe.exe | head -1)" "$exes/"

# The prefix's own folder in tmpfs, its drive_c (693 MB) left on the share.
# Wine resolves every path through the prefix's dosdevices: left on the 9p
# share, each lookup there is a round trip to the host, and the window's
# control map, written ten times a second through Z:, kept its message thread
# busy enough to leave a close request unanswered for over a minute.
prefix=/tmp/wineprefix
mkdir -p "$prefix/dosdevices"
cp "$windows"/wineprefix/*.reg "$windows/wineprefix/.update-timestamp" "$prefix/"
ln -s "$windows/wineprefix/drive_c" "$prefix/drive_c"
ln -s ../drive_c "$prefix/dosdevices/c:"
ln -s / "$prefix/dosdevices/z:"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
wine=/usr/lib/wine/wine64

# Wine needs an X server for JUCE's hidden message window.
start_xvfb

# A wine program: its output kept, its exit status returned; never longer than SECONDS.
run_wine() {
    local name=$1 seconds=$2; shift 2
    (cd "$exes" && timeout "$seconds" "$wine" "$@" > "$out/$name.out" 2> "$out/$name.err")
}

# Runs the Windows tool, and checks its exit status and last line.
expect_wine() {
    local name=$1 status=$2 line=$3; shift 3
    local start=$SECONDS got last
    run_wine "$name" 600 tonflasher-cli.exe "$@"
    got=$?
    last=$(tail -1 "$out/$name.out" | tr -d '\r')
    echo "$name: exit $got after $((SECONDS - start)) s"
    if [ "$got" = "$status" ] && [[ "$last" == $line* ]]; then pass "$name"; else failed "$name: exit $got, '$last'"; fi
}

#==============================================================================
make_gadget
cat /proc/asound/cards
head -c 1048576 /dev/urandom > /tmp/image.bin
head -c 4096 /dev/urandom > /tmp/small.bin

# One wine server for the whole run: each program then starts in seconds.
/usr/lib/wine/wineserver -p
start=$SECONDS
run_wine version 300 tonflasher-cli.exe --version
echo "wine's first start: $((SECONDS - start)) s: $(tr -d '\r' < "$out/version.out")"

# How a process that used WinMM's MIDI ends under wine, shown without the tool.
for variant in "list" "open" "list release" "open release"; do
    run_wine "winmm-exit-${variant// /-}" 120 winmm_exit.exe $variant
    echo "winmm_exit.exe $variant: exit $? ($(tr -d '\r' < "$out/winmm-exit-${variant// /-}.out" | tr '\n' ';'))"
done

# Wine's own account of how the first ends, kept with the results.
WINEDEBUG=+seh,+process,+thread,+syscall run_wine winmm-exit-trace 120 winmm_exit.exe list
WINEDEBUG=+seh,+process,+thread,+syscall run_wine winmm-exit-trace-release 120 winmm_exit.exe list release
echo "wine's trace of winmm_exit.exe list, its last lines:"
tail -6 "$out/winmm-exit-trace.err" | cut -c1-200
echo "and of winmm_exit.exe list release:"
tail -6 "$out/winmm-exit-trace-release.err" | cut -c1-200

start_serve || failed "serve"

expect_wine list 0 "" list
tr -d '\r' < "$out/list.out" > "$out/list.txt"
cat "$out/list.txt"
check "list marks the device" grep -q '^\* [0-9]*  Syrnavelt DFU-MIDI MIDI 1  \[Syrnavelt DFU-MIDI MIDI 1\]  matches "DFU-MIDI"' "$out/list.txt"
expect_wine identify 0 "SyrnaveltSIM1" identify

# One run in five here has lost a message on the way under wine in the
# emulated guest (no reply within 2 s, late in the image); which side lost it
# is in the device's log (serve.log) and the update's record. A second attempt
# from the image's start keeps the check to what it checks: the whole image
# arrives, bit for bit, with exit 0. It says when it was needed.
expect_wine flash-by-discovery 0 "Update Sucess!  Address:0x100000  TimeCnt:" flash --retry 1 --log "Z:${out//\//\\}\\flash-by-discovery.log" 'Z:\tmp\image.bin'
if grep -q '^Attempt 2 of 2' "$out/flash-by-discovery.out"; then
    echo "NOTE: the 1 MiB flash needed its second attempt: $(grep -m1 '^Update Fail' "$out/flash-by-discovery.out" | tr -d '\r')"
fi
stop_serve
check "the device holds the image bit for bit" cmp /tmp/image.bin /tmp/dump.bin

start_serve --sim-refuse 1,2,3,4,5,6 || failed "serve --sim-refuse 1,2,3,4,5,6"
expect_wine refused 5 "Update Fail,Nack!  Address:0x80000  TimeCnt:" flash 'Z:\tmp\small.bin'
stop_serve

# Unplugged in the middle of an update: wine's device list does not change,
# so the reply time-out ends it.
start_serve --sim-latency 5 || failed "serve --sim-latency 5"
(cd "$exes" && timeout 300 "$wine" tonflasher-cli.exe flash -v 'Z:\tmp\image.bin' > "$out/unplugged.out" 2> "$out/unplugged.err") &
flash_pid=$!
for _ in $(seq 1200); do [ "$(grep -c '^File Write Start' "$out/unplugged.out")" -ge 20 ] && break; sleep 0.1; done
unplug
wait_bounded "$flash_pid" 120 "flash after the unplug"
status=$?
stop_serve
last=$(tail -1 "$out/unplugged.out" | tr -d '\r')
echo "unplugged mid-update: exit $status: $last"
check "unplugging mid-update ends with exit 7" test "$status" = 7
check "the failure line names the time-out" grep -q '^Update Fail,time out!  Address:0x' <<< "$last"

# The window: discovery names the device, and it closes with exit 0.
check "plugged back in" plug_in
start_serve || failed "serve"

window_checks() {
    fail() { echo "window: $*"; return 1; }
    source "$here/../window/controls.sh"
    source "$here/../window/close_and_expect_exit.sh"
    (cd "$exes" && exec "$wine" TonflasherProbe.exe --control-map 'Z:\tmp\control.map') > "$out/window.log" 2>&1 &
    app_pid=$!
    wait_for_control target-device '^SyrnaveltSIM1$' 120 || return 1
    xwd -root -silent | convert xwd:- "$out/window-windows.png"
    pass "the Windows window names the device"

    wid=$(find_window Tonflasher 10) || fail "no visible window titled Tonflasher" || return 1
    if ! request_close "$wm" "$wid" "$app_pid" 30; then
        # What the process was doing: a message thread kept busy (as it was
        # with the wine prefix on the share) leaves wine's X events unread.
        echo "windows titled Tonflasher now: $(xdotool search --name '^Tonflasher$' 2> /dev/null | tr '\n' ' ')(asked $wid)"
        xwd -root -silent | convert xwd:- "$out/window-windows-unclosed.png"
        ps -eLo pid,tid,stat,wchan:32,time,comm | grep TonflasherProbe
        local before after
        before=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
        sleep 2
        after=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
        echo "CPU time of the window's process over 2 s: $((after - before)) ticks of 10 ms"
        fail "still running 30 s after the close request"
        return 1
    fi
    wait "$app_pid"
    local code=$?
    echo "the window ended with exit $code"
    test "$code" = 0
}
check "the Windows window closes with exit 0" window_checks
stop_serve

/usr/lib/wine/wineserver -k
kill "$xvfb_pid"

echo "guest: $passed passed, $failed failed"
echo "$passed $failed" > "$out/result"
