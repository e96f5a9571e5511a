#!/bin/bash
# Builds and runs the tests under a sanitizer; any report fails the run.
# usage: scripts/sanitize.sh address|thread
#   address: AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite
#   thread:  ThreadSanitizer, the threaded suites (MIDI layer, engine and update,
#            simulated device, panel, and the command line with its raw streams)
set -euo pipefail
source "$(dirname "$0")/common.sh"

kind=${1:-}
case "$kind" in
    address) targets=() ; labels="" ;;
    thread)  targets=(midi_tests dfu_tests sim_tests panel_tests cli_tests assemble_stream) ; labels="midi_tests|dfu_tests|sim_tests|panel_tests|cli_tests" ;;
    *) echo "usage: $0 address|thread" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" test

dir="$root/build/$kind"
configure_and_build "$dir" Debug -DTONFLASHER_SANITIZE="$kind" -- "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"

cd "$dir"
if [ -n "$labels" ]; then
    ctest --output-on-failure --parallel 4 --timeout 900 -L "$labels"
else
    ctest --output-on-failure --parallel 4 --timeout 900
fi
