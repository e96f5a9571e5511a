#!/bin/busybox sh
# The initial RAM disk's init for the USB-MIDI test machine: loads what 9p
# needs, mounts the host's root read-only and the project writable over 9p,
# then runs the guest script in the host's root and powers off.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

for m in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci netfs fscache 9pnet 9pnet_virtio 9p; do
    insmod "/modules/$m.ko" || echo "init: cannot load $m"
done

mkdir -p /newroot
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 root /newroot || echo "init: no root share"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 project /newroot/mnt || echo "init: no project share"
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs tmp /newroot/dev/shm
mount -t tmpfs tmp /newroot/tmp
mount -t tmpfs run /newroot/run
[ -d /newroot/var/lib/xkb ] && mount -t tmpfs xkb /newroot/var/lib/xkb

script=$(sed -n "s/.*tonflasher.script=\([^ ]*\).*/\1/p" /proc/cmdline | tr , " ")
chroot /newroot /bin/bash -c "cd /mnt && $script" < /dev/console > /dev/console 2>&1
echo "init: guest script ended with $?"
echo o > /proc/sysrq-trigger
sleep 10
