#!/bin/bash
# Builds the static libraries that Debian's JUCE (repacked without its bundled
# copies) needs on Windows: libpng and libjpeg-turbo, from Debian's own source
# packages, with mingw-w64. zlib comes from Debian's libz-mingw-w64-dev.
# usage: scripts/windows-deps.sh PREFIX      (does nothing when PREFIX is complete)
set -euo pipefail

prefix=$1
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -f "$prefix/lib/libpng.a" ] && [ -f "$prefix/lib/libjpeg.a" ] && grep -q "^#if 1 /\* always" "$prefix/include/jconfig.h" 2>/dev/null; then
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A private apt configuration, so the system's package lists stay untouched.
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" > "$work/sources.list"
apt=(apt-get -qq -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
     -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache")
"${apt[@]}" update
(cd "$work/src" && "${apt[@]}" source libpng1.6 libjpeg-turbo > /dev/null 2>&1)

toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")

cmake -S "$work"/src/libpng1.6-*/ -B "$work/png" -G Ninja "${toolchain[@]}" \
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF > "$work/png.log"
cmake --build "$work/png" --target install > /dev/null

cmake -S "$work"/src/libjpeg-turbo-*/ -B "$work/jpeg" -G Ninja "${toolchain[@]}" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF > "$work/jpeg.log"
cmake --build "$work/jpeg" --target install > /dev/null

# JUCE's JPEG loader includes jpegint.h, which the install does not ship.
cp "$work"/src/libjpeg-turbo-*/jpegint.h "$prefix/include/"

# jconfig.h skips its `boolean` typedef once windows.h (rpcndr.h) has been read,
# but JUCE includes jpeglib.h inside a namespace of its own and needs the typedef
# there. rpcndr.h's boolean is the same unsigned char, so always declaring it
# keeps the library's ABI.
sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* always: JUCE includes jpeglib.h in a namespace */|' "$prefix/include/jconfig.h"
grep -q "^#if 1 /\* always" "$prefix/include/jconfig.h"

# libpng names its static library libpng16.a.
[ -f "$prefix/lib/libpng.a" ] || cp "$prefix/lib/libpng16.a" "$prefix/lib/libpng.a"
echo "mingw libraries in $prefix"
