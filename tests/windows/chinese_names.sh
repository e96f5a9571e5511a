#!/bin/bash
# A Chinese user names firmware files in Chinese: tonflasher-cli.exe under
# wine takes such a name on its command line (as UTF-16, never through the
# ANSI code page), inspects the file and flashes it into the simulated device,
# and writes the name into a pipe as UTF-8. And an argument beginning with "/"
# is a path, as on Linux, never taken for an option.
# usage: chinese_names.sh tonflasher-cli.exe     (with WINEPREFIX set, in a display)
set -u
cli=$1
dir=$(mktemp -d /tmp/tonflasher-names-XXXXXX)
trap 'rm -rf "$dir"' EXIT
export LANG=C.UTF-8 # wine reads the Unix arguments in the locale's charset
failures=0

check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

for name in "固件.bin" "固件é.bin"; do
    head -c 3000 /dev/urandom > "$dir/$name"
    win="Z:${dir//\//\\}\\$name"

    /usr/lib/wine/wine64 "$cli" inspect "$win" > "$dir/out" 2> "$dir/err"
    status=$?
    cat "$dir/out" "$dir/err"
    check "inspect $name exits 0" [ "$status" -eq 0 ]
    check "inspect $name shows the name as typed, in UTF-8" grep -qxF "File:          $win" "$dir/out"

    /usr/lib/wine/wine64 "$cli" flash "$win" --simulate --no-log -q > "$dir/out" 2> "$dir/err"
    status=$?
    cat "$dir/out" "$dir/err"
    check "flash $name exits 0" [ "$status" -eq 0 ]
    check "flash $name ends with the success line" grep -q "^Update Sucess!  Address:0x805dc" "$dir/out"
done

head -c 3000 /dev/urandom > "$dir/plain.bin"
/usr/lib/wine/wine64 "$cli" flash -v "$dir/plain.bin" --simulate --no-log > "$dir/out" 2> "$dir/err"
status=$?
tail -n 1 "$dir/out"
cat "$dir/err"
check "flash -v /tmp/... takes the path as the image" [ "$status" -eq 0 ]

exit "$failures"
