#!/bin/bash
# Builds everything (Debug) and runs every test.
# usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/setup.sh" test

configure_and_build "$root/build/debug" Debug

cd "$root/build/debug"
ctest --output-on-failure --parallel 4 "$@"
