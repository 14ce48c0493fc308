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
echo "All tests passed."
