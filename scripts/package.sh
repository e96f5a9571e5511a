#!/bin/bash
# Builds the Debian package (Release) and checks it as a user gets it: its
# files, lintian, desktop-file-validate and appstreamcli; then installs it with
# apt, runs the installed tonflasher-cli and window, removes it again and
# checks that nothing of it is left behind.
# usage: scripts/package.sh      (the package lands in build/package)
set -euo pipefail
source "$(dirname "$0")/common.sh"

step() { echo "::: package: $1"; local start=$SECONDS; shift; "$@"; echo "::: package: done in $((SECONDS - start)) s"; }

"$root/scripts/setup.sh" package

dir="$root/build/package"
step "Release build" configure_and_build "$dir" Release -DTONFLASHER_BUILD_TESTS=OFF --

version=$(sed -n 's/^project (Tonflasher VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
deb="$dir/tonflasher_${version}_amd64.deb"
rm -f "$deb"
step "cpack" bash -c "cd '$dir' && cpack -G DEB > cpack.log || { cat cpack.log; exit 1; }"
[ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }

fail() { echo "FAIL: $*"; exit 1; }

echo "::: package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"
dpkg-deb -c "$deb" | awk '{ print $1, $6 }'
dpkg-deb -f "$deb" Package Version Depends Recommends Installed-Size

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), project $version"

contents="$dir/contents"
rm -rf "$contents" && dpkg-deb -x "$deb" "$contents"
desktop-file-validate "$contents"/usr/share/applications/*.desktop || fail "desktop entry"
echo "desktop-file-validate: no errors"
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml || fail "AppStream metadata"
man -l "$contents/usr/share/man/man1/tonflasher-cli.1.gz" 2> /dev/null | head -5 || true

lintian --tag-display-limit 0 "$deb" > "$dir/lintian.log" 2>&1 || true
cat "$dir/lintian.log"
! grep -q "^E: " "$dir/lintian.log" || fail "lintian reports errors"
echo "lintian: $(grep -c '^E: ' "$dir/lintian.log" || true) errors, $(grep -c '^W: ' "$dir/lintian.log" || true) warnings"

# Installed as a user installs it.
apt-get install -y -qq "$deb" > "$dir/install.log" 2>&1 || { cat "$dir/install.log"; fail "apt-get install"; }
files=$(dpkg -L tonflasher | while read -r f; do if [ -f "$f" ] || [ -L "$f" ]; then echo "$f"; fi; done)

[ "$(tonflasher-cli --version)" = "tonflasher-cli $version" ] || fail "installed --version says '$(tonflasher-cli --version)'"
tonflasher-cli samples "$dir/samples" > /dev/null
tonflasher-cli flash --simulate -q "$dir/samples/plain-sample.bin" | grep -q "^Update Sucess!" || fail "installed flash --simulate"
echo "installed tonflasher-cli: --version and flash --simulate work"

# The installed completion, made from the program's own declarations, offers its options.
completion=/usr/share/bash-completion/completions/tonflasher-cli
offered=$(bash --norc -c "source $completion; COMP_WORDS=(tonflasher-cli flash --sha); COMP_CWORD=2; _tonflasher_cli; echo \"\${COMPREPLY[*]}\"")
[ "$offered" = "--sha256" ] || fail "the installed bash completion offers '$offered' for flash --sha"
echo "installed bash completion: flash --sha completes to --sha256"

mkdir -p "$dir/tools"
g++ -O1 -o "$dir/tools/stand_in_wm" "$root/tests/window/StandInWindowManager.cpp" -lX11
"$root/tests/window/window_smoke.sh" /usr/bin/tonflasher "$dir/tools/stand_in_wm" "$dir/installed-window.png" || fail "the installed window"

apt-get purge -y -qq tonflasher > "$dir/remove.log" 2>&1 || { cat "$dir/remove.log"; fail "apt-get purge"; }
left=$(for f in $files; do if [ -e "$f" ] || [ -L "$f" ]; then echo "$f"; fi; done)
[ -z "$left" ] || fail "left behind after removal: $left"
echo "removed: none of its $(echo "$files" | wc -l) files is left"
