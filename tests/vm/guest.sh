#!/bin/bash
# Runs inside the test machine that scripts/usb-midi-vm.sh boots: makes a USB
# MIDI gadget with the target's ids on the kernel's virtual USB host
# controller, serves the simulated device on the gadget's own raw MIDI device,
# and checks the tool against it on the host side of the same kernel, through
# the kernel's USB-MIDI driver and JUCE's ALSA backend.
# usage (in the guest): guest.sh BUILD_DIR OUT_DIR KERNEL_TREE
set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp
build=$1 out=$2 kernel=$3
here=$(cd "$(dirname "$0")" && pwd)
cli=$build/cli/tonflasher-cli
probe=$(find "$build/tests" -path '*TonflasherProbe_artefacts*' -type f -name TonflasherProbe | head -1)
wm=$build/tests/stand_in_wm
mkdir -p "$out"

source "$here/gadget.sh"

#==============================================================================
make_gadget
cat /proc/asound/cards

head -c 1048576 /dev/urandom > /tmp/image.bin
head -c 4096 /dev/urandom > /tmp/small.bin
start_serve || failed "serve"

# Discovery: the port of the card with the target's USB ids is marked and found.
"$cli" list > "$out/list.txt" 2>&1
cat "$out/list.txt"
check "list marks the device" grep -q '^\* [0-9]*  Syrnavelt DFU-MIDI MIDI 1  \[[0-9]*-0\]  matches "vid_0483&pid_4454"' "$out/list.txt"
expect_run identify 0 "SyrnaveltSIM1" identify

# 1 MiB by discovery, then through the host side's raw MIDI device; the flash must hold the image.
start=$SECONDS
expect_run flash-by-discovery 0 "Update Sucess!  Address:0x100000  TimeCnt:" flash /tmp/image.bin
echo "1 MiB by discovery: $((SECONDS - start)) s"
stop_serve
check "the device holds the image bit for bit (discovery)" cmp /tmp/image.bin /tmp/dump.bin

start_serve || failed "serve"
host_midi="/dev/snd/midiC$(readlink /proc/asound/DFUMIDI | tr -dc 0-9)D0"
start=$SECONDS
expect_run flash-by-raw-port 0 "Update Sucess!  Address:0x100000  TimeCnt:" flash --port "$host_midi" /tmp/image.bin
echo "1 MiB through $host_midi: $((SECONDS - start)) s"

# The raw MIDI device while another program has it open: named as busy.
exec 7<> "$host_midi"
expect_run busy-raw-port 3 "" identify --port "$host_midi"
exec 7>&-
cat "$out/busy-raw-port.err"
check "a raw MIDI device held elsewhere is named as busy" \
    grep -q "^tonflasher-cli: $host_midi: busy: another program (a DAW, an editor) holds it. Close that program, then run again.$" "$out/busy-raw-port.err"
stop_serve
check "the device holds the image bit for bit (raw port)" cmp /tmp/image.bin /tmp/dump.bin

# A refusal, an abort and a silent device, with their lines and exit statuses.
start_serve --sim-refuse 1,2,3,4,5,6 || failed "serve --sim-refuse 1,2,3,4,5,6"
expect_run refused 5 "Update Fail,Nack!  Address:0x80000  TimeCnt:" flash /tmp/small.bin
stop_serve
start_serve --sim-abort 2 || failed "serve --sim-abort 2"
expect_run aborted 6 "Update Fail,Abort!  Address:0x80000  TimeCnt:" flash /tmp/small.bin
stop_serve
start_serve --sim-silent 3 || failed "serve --sim-silent 3"
expect_run silent 7 "Update Fail,time out!  Address:0x80080  TimeCnt:" flash /tmp/small.bin
stop_serve

# Unplugged in the middle of an update: a time-out as soon as the port leaves the lists, never a success or a hang.
start_serve --sim-latency 5 || failed "serve --sim-latency 5"
timeout 120 "$cli" flash -v /tmp/image.bin > "$out/unplugged.out" 2> "$out/unplugged.err" &
flash_pid=$!
for _ in $(seq 600); do [ "$(grep -c '^File Write Start' "$out/unplugged.out")" -ge 20 ] && break; sleep 0.1; done
unplug_at=$SECONDS
unplug
wait_bounded "$flash_pid" 60 "flash after the unplug"
status=$? took=$((SECONDS - unplug_at))
stop_serve
last=$(tail -1 "$out/unplugged.out")
echo "unplugged mid-update: exit $status after $took s: $last"
check "unplugging mid-update ends with a time-out" test "$status" = 7
check "the failure line names the time-out" grep -q '^Update Fail,time out!  Address:0x' <<< "$last"
check "the failure comes as the port goes, not after a time-out" test "$took" -le 3
check "the tool says the device went away" grep -q "the device went away during the update" "$out/unplugged.err"
check "no success after the unplug" bash -c "! grep -q 'Update Sucess' '$out/unplugged.out'"

# Plugged back in, the device is found again.
check "plugged back in" plug_in
start_serve || failed "serve"
expect_run identify-after-replug 0 "SyrnaveltSIM1" identify

# Unplugged mid-update and plugged back in: --retry finds the device again
# (under a new sequencer client) and writes the whole image from its start.
timeout 300 "$cli" flash -v --retry 1 /tmp/image.bin > "$out/retried.out" 2> "$out/retried.err" &
flash_pid=$!
for _ in $(seq 600); do [ "$(grep -c '^File Write Start' "$out/retried.out")" -ge 20 ] && break; sleep 0.1; done
unplug
stop_serve
check "plugged back in during the retry's wait" plug_in
start_serve || failed "serve"
wait_bounded "$flash_pid" 240 "flash --retry after the replug"
status=$?
stop_serve
last=$(tail -1 "$out/retried.out")
echo "unplugged and plugged back in with --retry 1: exit $status: $last"
grep -E '^(Attempt|Update)' "$out/retried.out"
check "--retry 1 after an unplug ends with success" test "$status" = 0
check "the retry's lines are marked" grep -q '^Attempt 2 of 2$' "$out/retried.out"
check "the device holds the image bit for bit (retry)" cmp /tmp/image.bin /tmp/dump.bin
start_serve || failed "serve"

# The window: discovery names the device; after the unplug the presence check
# refills the boxes without it.
start_xvfb

window_checks() {
    fail() { echo "window: $*"; return 1; }
    source "$here/../window/controls.sh"
    "$probe" --control-map "$CONTROL_MAP" > "$out/window.log" 2>&1 &
    app_pid=$!
    wait_for_control target-device '^SyrnaveltSIM1$' 60 || return 1
    wait_for_control midi-in 'Syrnavelt DFU-MIDI MIDI 1' 5 || return 1
    sleep 1
    xwd -root -silent | convert xwd:- "$out/window-found.png"
    pass "the window names the device"

    unplug || return 1
    # No item of either box names the device any more.
    wait_for_control midi-in '^(f_midi)? \| ?(f_midi)?$' 30 || return 1
    wait_for_control midi-out '^(f_midi)? \| ?(f_midi)?$' 5 || return 1
    sleep 1
    xwd -root -silent | convert xwd:- "$out/window-unplugged.png"
    pass "the presence check refills the boxes without the device"

    source "$here/../window/close_and_expect_exit.sh"
    wid=$(find_window Tonflasher 10) || fail "no visible window titled Tonflasher" || return 1
    echo "closing window $wid (of: $(xdotool search --name '^Tonflasher$' | tr '\n' ' '))"
    request_close "$wm" "$wid" "$app_pid" 20
    wait_bounded "$app_pid" 1 "the window"
}
check "the window's checks" window_checks

# A window with no device found lists the ports only when the sequencer's list
# has changed: listing while no port is open makes a client come and go,
# which every other client (a DAW, the sound server) is told of.
quiet_window() {
    fail() { echo "window: $*"; return 1; }
    source "$here/../window/controls.sh"
    rm -f "$CONTROL_MAP"
    # The listener's own port is there before the window starts: its coming
    # is no change the window sees.
    aseqdump -p 0:1 > "$out/announcements.txt" 2>&1 &
    dump_pid=$!
    for _ in $(seq 100); do grep -q 'Waiting for data' "$out/announcements.txt" && break; sleep 0.1; done
    grep -q 'Waiting for data' "$out/announcements.txt" || fail "aseqdump did not listen" || return 1
    "$probe" --control-map "$CONTROL_MAP" > "$out/window-idle.log" 2>&1 &
    app_pid=$!
    wait_for_control target-device '^No target device detected!$' 60 || return 1
    seen=$(wc -l < "$out/announcements.txt")
    sleep 4
    tail -n +$((seen + 1)) "$out/announcements.txt" > "$out/announcements-idle.txt"
    kill "$dump_pid"
    cat "$out/announcements-idle.txt"
    ! grep -qE 'Client (start|exit)' "$out/announcements-idle.txt" || fail "sequencer clients came and went while nothing was plugged or unplugged" || return 1
    pass "the idle window makes no sequencer client come and go"

    # Plugged in while the window waits, its device program starting only
    # after the port has appeared (a device still booting): the watch sees
    # the new port in the kernel's list and asks again until it answers.
    stop_serve # the one from the window's checks, which would take the gadget again
    plug_in > /dev/null || fail "the gadget did not enumerate" || return 1
    sleep 2 # the device's own start-up, which the window must outwait
    start_serve || return 1
    wait_for_control target-device '^SyrnaveltSIM1$' 30 || fail "the device plugged in after the window started was not found" || return 1
    pass "the window finds a device plugged in after it started, answering late"

    source "$here/../window/close_and_expect_exit.sh"
    wid=$(find_window Tonflasher 10) || fail "no visible window titled Tonflasher" || return 1
    request_close "$wm" "$wid" "$app_pid" 20
    wait_bounded "$app_pid" 1 "the window"
}
check "the idle window is quiet on the sequencer" quiet_window
stop_serve
plug_in > /dev/null # where the check ended before plugging it in

# Two units of the same product at once: flash --all writes both, each bit for
# bit; one unplugged during flash --all ends with the time-out line, and the
# other still ends whole.
check "a second unit enumerates beside the first" make_second_gadget
cat /proc/asound/cards
start_serve || failed "serve"
start_serve_second || failed "serve on the second gadget"
start=$SECONDS
expect_run flash-all 0 "" flash --all /tmp/image.bin
echo "flash --all, 1 MiB into each of two units: $((SECONDS - start)) s"
cat "$out/flash-all.out"
check "flash --all: both units succeed" test "$(grep -c '^unit [12]: Update Sucess!  Address:0x100000' "$out/flash-all.out")" = 2
stop_serve
stop_serve_second
check "flash --all: unit 1 holds the image bit for bit" cmp /tmp/image.bin /tmp/dump.bin
check "flash --all: unit 2 holds the image bit for bit" cmp /tmp/image.bin /tmp/dump2.bin

start_serve --sim-latency 5 || failed "serve --sim-latency 5"
start_serve_second --sim-latency 5 || failed "serve on the second gadget --sim-latency 5"
timeout 300 "$cli" flash --all -v /tmp/image.bin > "$out/flash-all-unplugged.out" 2> "$out/flash-all-unplugged.err" &
flash_pid=$!
for _ in $(seq 600); do [ "$(grep -c '^unit [12]: File Write Start' "$out/flash-all-unplugged.out")" -ge 40 ] && break; sleep 0.1; done
unplug_second
wait_bounded "$flash_pid" 120 "flash --all after the unplug"
status=$?
stop_serve
stop_serve_second
grep -E '^unit [12]: (Update|Syrnavelt)' "$out/flash-all-unplugged.out"
tail -4 "$out/flash-all-unplugged.out"
check "flash --all with a unit unplugged ends with exit 7" test "$status" = 7
# The unit on the second gadget answers as SyrnaveltSIM2.
gone=$(grep -E "^unit [12]: SyrnaveltSIM2  " "$out/flash-all-unplugged.out" | head -1 | cut -d: -f1)
echo "the unplugged unit: '$gone'"
other=$([ "$gone" = "unit 1" ] && echo "unit 2" || echo "unit 1")
check "the unplugged unit ends with the time-out line" grep -q "^$gone: Update Fail,time out!  Address:0x" "$out/flash-all-unplugged.out"
check "the other unit succeeds" grep -q "^$other: Update Sucess!  Address:0x100000" "$out/flash-all-unplugged.out"
check "the other unit holds the image bit for bit" cmp /tmp/image.bin /tmp/dump.bin
plug_in_second > /dev/null

# The MIDI service refused to a user who is not in the group of the sound devices.
chgrp audio /dev/snd/* && chmod 660 /dev/snd/*
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp "$@"; }
as_nobody "$cli" list > "$out/refused-list.out" 2> "$out/refused-list.err"
cat "$out/refused-list.err"
check "list says the sequencer is refused, and the fix" \
    grep -q "no access to the MIDI service: /dev/snd/seq: Permission denied. Add your user to the group 'audio' that owns the sound devices (sudo usermod -aG audio \$USER), then log in again" "$out/refused-list.err"
as_nobody "$cli" identify > "$out/refused-identify.out" 2> "$out/refused-identify.err"
check "identify says so too" grep -q "no access to the MIDI service" "$out/refused-identify.err"

refused_window() {
    fail() { echo "window: $*"; return 1; }
    source "$here/../window/controls.sh"
    export CONTROL_MAP=/tmp/nobody.map
    as_nobody "$probe" --control-map "$CONTROL_MAP" > "$out/window-refused.log" 2>&1 &
    app_pid=$!
    wait_for_control status '^no access to the MIDI service: /dev/snd/seq: Permission denied' 60 || return 1
    xwd -root -silent | convert xwd:- "$out/window-refused.png"
    kill "$app_pid"
    wait_bounded "$app_pid" 20 "the window" > /dev/null
    return 0
}
check "the window says the sequencer is refused" refused_window
kill "$xvfb_pid"

echo "guest: $passed passed, $failed failed"
echo "$passed $failed" > "$out/result"
