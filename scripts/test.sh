#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite in three phases: the normal
# build, the same tests under ASan and UBSan, and the fuzz targets. Every phase runs even when
# an earlier one failed; the last lines name what failed and where its log is.
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
export CCACHE_BASEDIR="$TARN_ROOT" CCACHE_NOHASHDIR=1
install_missing_packages
fetch_assets

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"
failures=()

# ctest_phase NAME BUILD_DIR [ctest arguments...]: runs the tests and notes each failing one.
ctest_phase() {
    local name="$1" build_dir="$2"
    shift 2
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@" && return 0
    local failed="$build_dir/Testing/Temporary/LastTestsFailed.log"
    local log="$build_dir/Testing/Temporary/LastTest.log"
    if [ -s "$failed" ]; then
        while IFS=: read -r _ test; do
            failures+=("$name: $test (log: $log; again: ctest --test-dir $build_dir -R '^$test\$' --output-on-failure)")
        done <"$failed"
    else
        failures+=("$name: ctest failed without a test result (log: $log)")
    fi
}

build_phase() {
    local name="$1" build_dir="$2" log="$2.build.log"
    shift 2
    mkdir -p "$(dirname "$log")"
    if ! (build_tarn "$build_dir" "$@") 2>&1 | tee "$log"; then
        failures+=("$name: the build failed (log: $log)")
        return 1
    fi
}

echo "== Tests"
if build_phase "tests" "$TARN_BUILD"; then
    ctest_phase "tests" "$TARN_BUILD"
fi

if [ "${TARN_SKIP_SANITIZERS:-0}" != 1 ]; then
    echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    asan_build="$TARN_ROOT/build-asan"
    # Qt keeps some allocations until exit on purpose; leaks are not reported,
    # neither by the tests nor by the tools the build runs.
    export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    if build_phase "sanitizers" "$asan_build" -DTARN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTARN_BENCH=OFF; then
        ctest_phase "sanitizers" "$asan_build" -LE no-sanitize
    fi
fi

if [ "${TARN_SKIP_FUZZ:-0}" != 1 ]; then
    echo "== Fuzz targets over their seed corpora, then briefly on new inputs"
    fuzz_build="$TARN_ROOT/build-fuzz"
    fuzz_logs="$fuzz_build/logs"
    find_fuzz_targets
    configure_fuzz_build "$fuzz_build"
    mkdir -p "$fuzz_logs"
    if ! cmake --build "$fuzz_build" --target "${!FUZZ_CORPORA[@]}" 2>&1 | tee "$fuzz_logs/build.log"; then
        failures+=("fuzz: the build failed (log: $fuzz_logs/build.log)")
    else
        for target in "${!FUZZ_CORPORA[@]}"; do
            seeds=()
            [ -d "${FUZZ_CORPORA[$target]}" ] && seeds=("${FUZZ_CORPORA[$target]}")
            scratch="$(mktemp -d)"
            log="$fuzz_logs/$target.log"
            rm -rf "$fuzz_logs/$target.artifacts"
            if ASAN_OPTIONS=detect_leaks=0 "$fuzz_build/bin/$target" -max_total_time=10 \
                -artifact_prefix="$scratch/" "$scratch" "${seeds[@]}" >"$log" 2>&1; then
                echo "$target: $(grep -c . "$log") lines of log, no fault"
            else
                tail -n 40 "$log"
                mkdir -p "$fuzz_logs/$target.artifacts"
                find "$scratch" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
                    -o -name 'oom-*' \) -exec mv {} "$fuzz_logs/$target.artifacts/" \;
                failures+=("fuzz: $target found a fault (log: $log; inputs: $fuzz_logs/$target.artifacts)")
            fi
            rm -rf "$scratch"
        done
    fi
fi

if [ "${#failures[@]}" -gt 0 ]; then
    echo "== Failed"
    printf '  %s\n' "${failures[@]}"
    exit 1
fi
echo "All tests passed."
