# Sourced by the guest scripts of the USB-MIDI test machine (guest.sh,
# guest-windows.sh): the gadget with the target's ids on the kernel's virtual
# USB host controller, plugging it in and out, the simulated device served on
# its raw MIDI device, and the checks' bookkeeping.
# Needs: cli (the native tonflasher-cli, which serves the device), wm (the
# stand-in window manager), out, kernel.
gadget=/sys/kernel/config/usb_gadget/dfu
passed=0 failed=0

pass() { echo "PASS $1"; passed=$((passed + 1)); }
failed() { echo "FAIL $1"; failed=$((failed + 1)); }
check() { local name=$1; shift; if "$@"; then pass "$name"; else failed "$name"; fi; }

# The gadget's own raw MIDI device, whichever card number it got.
gadget_midi() { echo "/dev/snd/midiC$(readlink /proc/asound/gadget | tr -dc 0-9)D0"; }

# Binds gadget DIR to the N-th virtual controller and waits for the host-side
# card HOST_CARD and the gadget-side card OWN_CARD.
plug_gadget() {
    local dir=$1 n=$2 host_card=$3 own_card=$4
    ls /sys/class/udc | sed -n "${n}p" > "$dir/UDC"
    for _ in $(seq 100); do [ -e "/proc/asound/$host_card" ] && [ -e "/proc/asound/$own_card" ] && return 0; sleep 0.1; done
    echo "the gadget $dir did not enumerate"; return 1
}

unplug_gadget() {
    local dir=$1 host_card=$2
    echo "" > "$dir/UDC"
    for _ in $(seq 100); do [ -e "/proc/asound/$host_card" ] || return 0; sleep 0.1; done
    echo "the device of $dir did not go away"; return 1
}

plug_in() { plug_gadget "$gadget" 1 DFUMIDI gadget; }
unplug() { unplug_gadget "$gadget" DFUMIDI; }

# The device served again: a case begins once it answers. Right after serve
# opens the gadget's raw MIDI device, dummy_hcd has been seen to drop the
# gadget's first reply ("ep1in-bulk failed to queue req: -108", its port not
# enabled at that moment): an artefact of the virtual controller, which a case
# must not take for the device's behaviour.
serve_pid=""
start_serve() {
    # The last serve's log goes first: its "stream open" is not this one's.
    rm -f /tmp/serve.log
    "$cli" serve "$(gadget_midi)" --dump-flash /tmp/dump.bin "$@" 2> /tmp/serve.log &
    serve_pid=$!
    for _ in $(seq 600); do grep -qs "stream open" /tmp/serve.log && break; sleep 0.1; done
    grep -qs "stream open" /tmp/serve.log || { echo "serve did not open the gadget: $(cat /tmp/serve.log)"; return 1; }
    "$cli" identify --wait 20 > /dev/null 2>&1 || { echo "the served device does not answer"; return 1; }
}

# Waits up to SECONDS for a process; one that does not end is shown (its
# threads' stacks) and killed, so nothing here can hang.
wait_bounded() {
    local pid=$1 seconds=$2 what=$3
    for _ in $(seq $((seconds * 10))); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done

    if kill -0 "$pid" 2> /dev/null; then
        echo "$what did not end within $seconds s:"
        gdb -p "$pid" -batch -ex "thread apply all bt" 2>&1 | grep -E "^#|^Thread" | head -60
        kill -9 "$pid"
        wait "$pid" 2> /dev/null
        return 1
    fi

    wait "$pid"
}

stop_serve() {
    [ -n "$serve_pid" ] || return 0
    kill -INT "$serve_pid"
    wait_bounded "$serve_pid" 20 serve || failed "serve ends on Ctrl-C"
    serve_pid=""
    # What the device side saw (its last line counts the messages it took), kept with the results.
    cat /tmp/serve.log >> "$out/serve.log"
}

# Runs the tool, keeps its output, and checks its exit status and last line.
expect_run() {
    local name=$1 status=$2 line=$3; shift 3
    timeout 600 "$cli" "$@" > "$out/$name.out" 2> "$out/$name.err"
    local got=$? last
    last=$(tail -1 "$out/$name.out")
    if [ "$got" = "$status" ] && [[ "$last" == $line* ]]; then pass "$name"; else failed "$name: exit $got, '$last'"; fi
}

# An X server for the window checks (and for wine's hidden message window),
# with the stand-in window manager's atoms.
start_xvfb() {
    export DISPLAY=:1 CONTROL_MAP=/tmp/control.map
    Xvfb :1 -screen 0 1024x768x24 -ac -noreset > /tmp/xvfb.log 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X1 ] && break; sleep 0.1; done
    "$wm" prepare
}

# Loads the modules, makes the gadget and plugs it in.
make_gadget() {
    echo "guest: kernel $(uname -r), $(nproc) processors"
    # Two virtual host controllers: a second unit can be plugged in beside the first.
    modprobe -d "$kernel" dummy_hcd num=2 || failed "module dummy_hcd"
    for m in libcomposite usb_f_midi snd-usb-audio snd-seq-midi snd-seq; do
        modprobe -d "$kernel" "$m" || failed "module $m"
    done

    mount -t configfs none /sys/kernel/config
    describe_gadget "$gadget" gadget
    check "the gadget enumerates as 0483:4454" plug_in
}

# A gadget of the target product in DIR, its gadget-side sound card named ID.
describe_gadget() {
    local dir=$1 id=$2
    mkdir -p "$dir/strings/0x409" "$dir/configs/c.1/strings/0x409" "$dir/functions/midi.usb0"
    echo 0x0483 > "$dir/idVendor"
    echo 0x4454 > "$dir/idProduct"
    echo "Syrnavelt" > "$dir/strings/0x409/manufacturer"
    echo "Syrnavelt DFU-MIDI" > "$dir/strings/0x409/product"
    echo 1 > "$dir/functions/midi.usb0/in_ports"
    echo 1 > "$dir/functions/midi.usb0/out_ports"
    echo "$id" > "$dir/functions/midi.usb0/id"
    echo midi > "$dir/configs/c.1/strings/0x409/configuration"
    ln -s "$dir/functions/midi.usb0" "$dir/configs/c.1/"
}

# A second unit of the same product (the same ids and names) on the second
# virtual host controller: its card on the host side is DFUMIDI_1, its
# gadget-side card gadget2.
gadget2=/sys/kernel/config/usb_gadget/dfu2
make_second_gadget() {
    describe_gadget "$gadget2" gadget2
    plug_in_second
}

plug_in_second() { plug_gadget "$gadget2" 2 DFUMIDI_1 gadget2; }
unplug_second() { unplug_gadget "$gadget2" DFUMIDI_1; }

# The simulated device served on the second gadget, answering as SyrnaveltSIM2,
# with its flash dumped to /tmp/dump2.bin.
serve2_pid=""
start_serve_second() {
    rm -f /tmp/serve2.log
    "$cli" serve "/dev/snd/midiC$(readlink /proc/asound/gadget2 | tr -dc 0-9)D0" --dump-flash /tmp/dump2.bin \
        --sim-identity 0011223344556653494d32 "$@" 2> /tmp/serve2.log &
    serve2_pid=$!
    for _ in $(seq 600); do grep -qs "stream open" /tmp/serve2.log && break; sleep 0.1; done
    grep -qs "stream open" /tmp/serve2.log || { echo "serve did not open the second gadget: $(cat /tmp/serve2.log)"; return 1; }
}

stop_serve_second() {
    [ -n "$serve2_pid" ] || return 0
    kill -INT "$serve2_pid"
    wait_bounded "$serve2_pid" 20 "the second serve" || failed "the second serve ends on Ctrl-C"
    serve2_pid=""
}
