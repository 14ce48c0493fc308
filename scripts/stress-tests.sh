#!/usr/bin/env bash
# Runs the whole normal test suite and the sanitizer suite ROUNDS times in a row (default 5)
# while the machine is loaded, then says how many rounds passed and which tests failed.
#
#   scripts/stress-tests.sh [ROUNDS]
#
# TARN_STRESS_LOAD is the load, a command run for the length of each suite
# (default: "stress-ng --cpu 2", two workers keeping two cores busy); for a parallel build
# instead, e.g. TARN_STRESS_LOAD='while :; do ninja -C /tmp/other-tree -t clean; ninja -C /tmp/other-tree; done'.
# TARN_SKIP_SANITIZERS=1 leaves out the sanitizer suite. Logs of failed runs go to stress-logs/.
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
rounds="${1:-5}"
load="${TARN_STRESS_LOAD:-stress-ng --cpu 2}"
[ -z "${TARN_STRESS_LOAD:-}" ] && APT_PACKAGES+=(stress-ng)
bootstrap
logs="$TARN_ROOT/stress-logs"
asan_build="$TARN_ROOT/build-asan"
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

suites=("tests:$TARN_BUILD")
if [ "${TARN_SKIP_SANITIZERS:-0}" != 1 ]; then
    build_tarn "$asan_build" -DTARN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTARN_BENCH=OFF
    suites+=("sanitizers:$asan_build")
fi
mkdir -p "$logs"

load_pid=""
stop_load() {
    if [ -n "$load_pid" ]; then
        kill -- "-$load_pid" 2>/dev/null || true
        wait "$load_pid" 2>/dev/null || true
        load_pid=""
    fi
}
trap stop_load EXIT

# run_suite NAME BUILD_DIR ROUND: the suite under load; the failed tests go to $failed.
failed=""
run_suite() {
    local name="$1" build_dir="$2" round="$3" extra=()
    [ "$name" = sanitizers ] && extra=(-LE no-sanitize)
    # a session of its own, so that the load ends with all its processes
    setsid bash -c "$load" >/dev/null 2>&1 &
    load_pid=$!
    local status=0
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure "${extra[@]}" \
        >"$logs/round-$round-$name.log" 2>&1 || status=$?
    stop_load
    if [ "$status" -eq 0 ]; then
        rm -f "$logs/round-$round-$name.log"
        return 0
    fi
    failed=$(cut -d: -f2 "$build_dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | tr '\n' ' ')
    return 1
}

passed=0
summary=()
for round in $(seq 1 "$rounds"); do
    round_ok=1
    for suite in "${suites[@]}"; do
        name="${suite%%:*}"
        echo "== Round $round/$rounds: $name under load ($load)"
        if run_suite "$name" "${suite#*:}" "$round"; then
            summary+=("round $round $name: passed")
        else
            round_ok=0
            summary+=("round $round $name: FAILED ${failed:-(no test result)}(log: $logs/round-$round-$name.log)")
        fi
        echo "${summary[-1]}"
    done
    passed=$((passed + round_ok))
done

echo "== Stress summary: $passed of $rounds rounds passed"
printf '  %s\n' "${summary[@]}"
[ "$passed" -eq "$rounds" ]
