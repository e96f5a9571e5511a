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
# the fuzzer's and the sanitizers' reports are read. Two targets run at a time,
# one on each core; each keeps its own corpus and its report stays whole.
run_target() {
    local corpus=$1 binary=$2 closed=$3
    mkdir -p "$dir/corpus/$corpus"
    # Whole paths: the command line's target works in a scratch folder of its own.
    (cd "$dir" && "./tests/fuzz/$binary" -max_total_time="$seconds" -print_final_stats=1 -max_len=4096 -close_fd_mask="$closed" \
        -artifact_prefix="$dir/" "$dir/corpus/$corpus" "$dir/seeds/$corpus" > "$dir/$binary.log" 2>&1)
}

run_pair() {
    local pids=() names=() status=0
    for target in "$@"; do
        IFS=: read -r corpus binary closed <<< "$target"
        run_target "$corpus" "$binary" "$closed" & pids+=($!) names+=("$binary")
    done
    for i in "${!pids[@]}"; do
        local ended=0
        wait "${pids[$i]}" || ended=$?
        echo "== ${names[$i]} for $seconds s"
        grep -E "^(stat::|#[0-9]+ *DONE|==[0-9]+==|SUMMARY|artifact)" "$dir/${names[$i]}.log" || true
        if [ "$ended" -ne 0 ]; then
            echo "== ${names[$i]} ended with $ended; the end of its log:"
            tail -n 40 "$dir/${names[$i]}.log"
            status=1
        fi
    done
    return $status
}

run_pair replies:FuzzReplies:0 inspection:FuzzInspection:0
run_pair stream:FuzzStreamAssembler:0 cli:FuzzCommandLine:3
