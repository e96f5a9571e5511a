#!/bin/bash
# Writes the sample firmware with the command-line tool, then drives the demo window.
# usage: run_demo_flash.sh CLI PROBE_APP STAND_IN_WM BUILD_DIR [en|zh]
set -eu
language=${5:-en}
samples="$4/samples-$language"
"$1" samples "$samples" > /dev/null
exec "$(dirname "$0")/demo_flash.sh" "$2" "$3" "$samples/readme-sample.bin" "$4/demo-screenshot-$language.png" "$language"
