# Shared by the scripts: configure and build one build folder.
# configure_and_build BUILD_DIR BUILD_TYPE [CMAKE ARGS...] -- [TARGETS...]
configure_and_build() {
    local dir=$1 type=$2
    shift 2
    local cmake_args=() targets=()

    while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmake_args+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")

    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${cmake_args[@]}" > "$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log"; return 1; }

    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}"
    else
        cmake --build "$dir" --parallel "$(nproc)"
    fi
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$root/build"
