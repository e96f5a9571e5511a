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
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -- FuzzReplies FuzzInspection FuzzStreamAssembler

rm -rf "$dir/seeds" && /usr/bin/python3 "$root/tests/fuzz/make_seeds.py" "$dir/seeds"

for target in replies:FuzzReplies inspection:FuzzInspection stream:FuzzStreamAssembler; do
    corpus=${target%%:*} binary=${target##*:}
    mkdir -p "$dir/corpus/$corpus"
    echo "== $binary for $seconds s"
    (cd "$dir" && "./tests/fuzz/$binary" -max_total_time="$seconds" -print_final_stats=1 -max_len=4096 \
        "corpus/$corpus" "seeds/$corpus" 2>&1 | grep -E "^(stat::|#[0-9]+ *DONE|==[0-9]+==|SUMMARY|artifact)" )
done
