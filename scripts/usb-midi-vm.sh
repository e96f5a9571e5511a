#!/bin/bash
# Checks the tool against a real USB-MIDI device: boots Debian's own kernel in
# QEMU (plain emulation, no KVM needed) with the host's root shared read-only
# and the project writable, makes a USB MIDI gadget with the target's ids on
# the kernel's virtual USB host controller, serves the simulated device on it
# and runs tests/vm/guest.sh there: list, identify, flash (1 MiB, by discovery
# and through the raw MIDI device), faults, unplugging, the window and a
# refused sequencer. With --windows, runs tests/vm/guest-windows.sh instead:
# the Windows build under wine in the same machine, against the same gadget.
# The kernel package is unpacked into build/vm, never installed; results, logs
# and screenshots land in build/vm/out (build/vm/windows/out with --windows).
# usage: scripts/usb-midi-vm.sh [BUILD_DIR]    (default build/debug, as scripts/test.sh builds it)
#        scripts/usb-midi-vm.sh --windows WINDOWS_BUILD_DIR [BUILD_DIR]
#                                              (as scripts/windows.sh builds it; BUILD_DIR serves the device)
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/setup.sh" vm

windows=""
if [ "${1:-}" = "--windows" ]; then
    windows=$(cd "$2" && pwd)
    shift 2
    [ -f "$windows/cli/tonflasher-cli.exe" ] || { echo "no tonflasher-cli.exe in $windows: run scripts/windows.sh first" >&2; exit 2; }
    [ -d "$windows/wineprefix" ] || { echo "no wine prefix in $windows: run scripts/windows.sh first" >&2; exit 2; }
fi

build=$(cd "${1:-$root/build/debug}" && pwd)
[ -x "$build/cli/tonflasher-cli" ] || { echo "no tonflasher-cli in $build: run scripts/test.sh first" >&2; exit 2; }
for d in "$build" $windows; do
    case "$d" in "$root"/*) ;; *) echo "the build folders must lie inside $root" >&2; exit 2 ;; esac
done

vm=$root/build/vm
run=$vm${windows:+/windows}
mkdir -p "$run"

# Debian's current kernel, the one linux-image-amd64 points to.
apt-cache show linux-image-amd64 > /dev/null 2>&1 || apt-get update -qq
version=$(apt-cache depends linux-image-amd64 | sed -n 's/.*Depends: linux-image-\(.*-amd64\)$/\1/p' | head -1)
[ -n "$version" ] || { echo "cannot tell which kernel linux-image-amd64 depends on" >&2; exit 1; }

if [ ! -f "$vm/kernel/boot/vmlinuz-$version" ]; then
    rm -rf "$vm/kernel" "$vm/download"
    mkdir -p "$vm/download"
    (cd "$vm/download" && apt-get download -qq "linux-image-$version" 2> /dev/null)
    dpkg -x "$vm"/download/linux-image-"$version"_*.deb "$vm/kernel"
    depmod -b "$vm/kernel" "$version"
fi

# The initial RAM disk: busybox, the modules 9p needs, and the init.
rm -rf "$run/initrd"
mkdir -p "$run/initrd"/{bin,modules,proc,sys,dev,newroot}
cp /bin/busybox "$run/initrd/bin/"
cp "$root/tests/vm/init.sh" "$run/initrd/init"

for m in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci netfs fscache 9pnet 9pnet_virtio 9p; do
    cp "$(find "$vm/kernel/lib/modules/$version" -name "$m.ko" | head -1)" "$run/initrd/modules/"
done

(cd "$run/initrd" && find . | cpio -o -H newc 2> /dev/null | gzip -1 > "$run/initrd.img")

rm -rf "$run/out"
mkdir -p "$run/out"
relative() { echo "/mnt/${1#"$root"/}"; }

if [ -n "$windows" ]; then
    script="$(relative "$root/tests/vm/guest-windows.sh") $(relative "$build") $(relative "$windows") $(relative "$run/out") $(relative "$vm/kernel")"
else
    script="$(relative "$root/tests/vm/guest.sh") $(relative "$build") $(relative "$run/out") $(relative "$vm/kernel")"
fi

# Wine's system call return faults in the guest on QEMU's "max" CPU model (the
# guest's kernel oopses on its iretq); it runs on the default model.
cpu=max
[ -z "$windows" ] || cpu=qemu64

# Half an hour at most; the guest powers itself off when its script ends.
timeout 1800 qemu-system-x86_64 -machine pc -cpu "$cpu" -smp "$(nproc)" -m 2048 -accel tcg,thread=multi \
    -no-reboot -display none -serial "file:$run/console.log" \
    -kernel "$vm/kernel/boot/vmlinuz-$version" -initrd "$run/initrd.img" \
    -append "console=ttyS0 panic=-1 quiet tonflasher.script=${script// /,}" \
    -virtfs local,path=/,mount_tag=root,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$root,mount_tag=project,security_model=none,multidevs=remap" || true

cat "$run/console.log"

[ -f "$run/out/result" ] || { echo "FAIL: the guest did not finish" >&2; exit 1; }
read -r passed failed < "$run/out/result"
echo "USB-MIDI test machine${windows:+ (Windows build under wine)}: $passed passed, $failed failed; results in $run/out"
[ "$failed" = 0 ] && [ "$passed" -gt 0 ]
