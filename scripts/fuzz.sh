#!/bin/bash
# Builds the libFuzzer targets with clang and runs each one for a while from
# its seed corpus; a finding fails the run and leaves its input in build/fuzz.
# usage: scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 60)
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds=${1:-60}
"$root/scripts/setup.sh" fuzz

dir="$root/build/fuzz"
configure_and_build "$dir" RelWithDebInfo -DTONFLASHER_FUZZ=ON -DTONFLASHER_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -- FuzzReplies FuzzInspection FuzzStreamAssembler FuzzCommandLine

rm -rf "$dir/seeds" && /usr/bin/python3 "$root/tests/fuzz/make_seeds.py" "$dir/seeds"

# The command line's own lines (its messages, its output) are closed off: only
# the fuzzer's and the sanitizers' reports are read.
for target in replies:FuzzReplies:0 inspection:FuzzInspection:0 stream:FuzzStreamAssembler:0 cli:FuzzCommandLine:3; do
    IFS=: read -r corpus binary closed <<< "$target"
    mkdir -p "$dir/corpus/$corpus"
    echo "== $binary for $seconds s"
    # Whole paths: the command line's target works in a scratch folder of its own.
    (cd "$dir" && "./tests/fuzz/$binary" -max_total_time="$seconds" -print_final_stats=1 -max_len=4096 -close_fd_mask="$closed" \
        -artifact_prefix="$dir/" "$dir/corpus/$corpus" "$dir/seeds/$corpus" 2>&1 | grep -E "^(stat::|#[0-9]+ *DONE|==[0-9]+==|SUMMARY|artifact)" )
done
