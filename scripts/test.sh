#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite:
# the normal build, then the same tests under ASan and UBSan.
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
bootstrap

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

echo "== Tests"
ctest --test-dir "$TARN_BUILD" --output-on-failure -j "$jobs"

if [ "${TARN_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    # Qt keeps some allocations until exit on purpose; leaks are not reported.
    export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    build_tarn "$TARN_ROOT/build-asan" -DTARN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTARN_BENCH=OFF
    ctest --test-dir "$TARN_ROOT/build-asan" --output-on-failure -j "$jobs" -LE no-sanitize
fi
if [ "${TARN_SKIP_FUZZ:-0}" != 1 ]; then
    echo "== Fuzz targets over their seed corpora, then briefly on new inputs"
    fuzz_build="$TARN_ROOT/build-fuzz"
    if [ ! -f "$fuzz_build/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$TARN_ROOT" -B "$fuzz_build" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
            -DTARN_FUZZ=ON -DTARN_BENCH=OFF
    fi
    # fuzz/<topic>/fuzz_<name>.cpp builds fuzz_<topic>_<name>, seeded from fuzz/<topic>/corpus/<name>.
    declare -A corpora=()
    for source in "$TARN_ROOT"/fuzz/*/fuzz_*.cpp; do
        name=$(basename "$source" .cpp)
        topic=$(basename "$(dirname "$source")")
        corpora["fuzz_${topic}_${name#fuzz_}"]="$TARN_ROOT/fuzz/$topic/corpus/${name#fuzz_}"
    done
    cmake --build "$fuzz_build" --target "${!corpora[@]}"
    export ASAN_OPTIONS=detect_leaks=0
    for target in "${!corpora[@]}"; do
        seeds=()
        [ -d "${corpora[$target]}" ] && seeds=("${corpora[$target]}")
        scratch="$(mktemp -d)"
        if ! "$fuzz_build/bin/$target" -max_total_time=10 -artifact_prefix="$scratch/" "$scratch" "${seeds[@]}" >"$scratch.log" 2>&1; then
            tail -n 40 "$scratch.log"
            echo "$target found a fault"
            exit 1
        fi
        echo "$target: $(grep -c . "$scratch.log") lines of log, no fault"
        rm -rf "$scratch" "$scratch.log"
    done
fi
echo "All tests passed."
