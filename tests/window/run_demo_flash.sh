#!/bin/bash
# Writes the sample firmware with the command-line tool, then drives the demo window.
# usage: run_demo_flash.sh CLI PROBE_APP STAND_IN_WM BUILD_DIR
set -eu
"$1" samples "$4/samples" > /dev/null
exec "$(dirname "$0")/demo_flash.sh" "$2" "$3" "$4/samples/readme-sample.bin" "$4/demo-screenshot.png"
