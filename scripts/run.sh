#!/bin/bash
# Builds Tonflasher (Release) and starts it.
# usage: scripts/run.sh [--demo]   (--demo: the window with the simulated device attached)
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/setup.sh" run

target=Tonflasher
[ "${1:-}" = "--demo" ] && target=TonflasherDemo

configure_and_build "$root/build/release" Release -DTONFLASHER_BUILD_TESTS=OFF -- "$target"
exec "$root/build/release/app/${target}_artefacts/Release/$target"
