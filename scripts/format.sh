#!/bin/bash
# Formats every C and C++ source with the project's .clang-format, or with
# --check only says which lines differ and fails when any do (as CI runs it).
# Hand-aligned tables are fenced with "clang-format off" and "clang-format on".
# usage: scripts/format.sh [--check]
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

command -v clang-format > /dev/null || "$root/scripts/setup.sh" format

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run -Werror "${sources[@]}"
    echo "${#sources[@]} sources formatted as .clang-format says"
else
    clang-format -i "${sources[@]}"
fi
