#!/bin/bash
# Builds Tonflasher (Release) and starts it.
# usage: scripts/run.sh [--demo]   (--demo: the window with the simulated device attached)
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/setup.sh" run

build="$root/build/release"

if [ "${1:-}" = "--demo" ]; then
    configure_and_build "$build" Release -DTONFLASHER_BUILD_TESTS=OFF -- TonflasherDemo tonflasher-cli
    "$build/cli/tonflasher-cli" samples "$root/build/samples" > /dev/null
    echo "Sample firmware files: $root/build/samples/readme-sample.bin and plain-sample.bin"
    exec "$build/app/TonflasherDemo_artefacts/Release/TonflasherDemo"
fi

configure_and_build "$build" Release -DTONFLASHER_BUILD_TESTS=OFF -- Tonflasher
exec "$build/app/Tonflasher_artefacts/Release/Tonflasher"
