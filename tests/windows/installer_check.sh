#!/bin/bash
# Installs the Windows installer silently under wine, checks what it put in
# place (files, Start-menu folder, the uninstaller's registry entry and the
# version), starts the installed window and tonflasher-cli, uninstalls
# silently and checks that everything is gone.
# usage: installer_check.sh SETUP.exe VERSION STAND_IN_WM SCREENSHOT.png   (WINEPREFIX set)
set -u
setup=$1 version=$2 wm=$3 shot=$4
wine=/usr/lib/wine/wine64
fail() { echo "FAIL: $*"; exit 1; }

programs="$WINEPREFIX/drive_c/Program Files/Tonflasher"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tonflasher"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tonflasher'

"$wine" "$setup" /S || fail "the installer exited with $?"

for f in Tonflasher.exe TonflasherDemo.exe tonflasher-cli.exe Uninstall.exe LICENSE.txt; do
    [ -f "$programs/$f" ] || fail "not installed: $f"
done
for f in Tonflasher.lnk "Tonflasher Demo.lnk" "Uninstall Tonflasher.lnk"; do
    [ -f "$menu/$f" ] || fail "no Start-menu entry $f"
done
echo "installed under Program Files, with a Start-menu folder"

registered=$("$wine" reg query "$key" /v DisplayVersion 2> /dev/null | tr -d '\r' | awk '/DisplayVersion/ { print $NF }')
[ "$registered" = "$version" ] || fail "the uninstaller's entry has version '$registered', not $version"
"$wine" reg query "$key" /v UninstallString > /dev/null 2>&1 || fail "no UninstallString"
echo "registered for uninstalling, version $registered"

cli_version=$("$wine" "$programs/tonflasher-cli.exe" --version 2> /dev/null | tr -d '\r')
[ "$cli_version" = "tonflasher-cli $version" ] || fail "the installed tonflasher-cli says '$cli_version'"
echo "installed tonflasher-cli: $cli_version"

"$(dirname "$0")/wine_window.sh" "$programs/Tonflasher.exe" "$wm" "$shot" || fail "the installed window"

# The uninstaller copies itself away and goes on after it returns: wait for it.
"$wine" "$programs/Uninstall.exe" /S
for _ in $(seq 120); do [ -e "$programs" ] || [ -e "$menu" ] || break; sleep 0.5; done
[ -e "$programs" ] && fail "left behind: $(ls "$programs")"
[ -e "$menu" ] && fail "the Start-menu folder is left behind"
"$wine" reg query "$key" > /dev/null 2>&1 && fail "the uninstaller's registry entry is left behind"
echo "uninstalled: no file, Start-menu entry or registry entry left"
