#!/usr/bin/env bash
# Long fuzzing runs, outside CI: each target until it has run TARN_FUZZ_RUNS inputs (default ten
# million) or for SECONDS, as many targets at once as there are cores, at the lowest priority
# (TARN_FUZZ_NICE=0 makes the runs a full load, e.g. beside scripts/stress-tests.sh).
#
#   scripts/fuzz-long.sh TARGET... SECONDS
#   scripts/fuzz-long.sh all SECONDS
#
# TARGET is a name such as fuzz_protocol_cut_frame; several are run in the order given, all in
# the order of their names. What a run finds that covers new code is merged into the target's
# corpus, fuzz/<topic>/corpus/<name>, minimised with -merge=1 (commit it); faults and logs go to
# build-fuzz/long/. The last lines give executions and coverage.
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"

if [ $# -lt 2 ] || ! [[ "${!#}" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 TARGET...|all SECONDS" >&2
    exit 2
fi
seconds="${!#}"
wanted=("${@:1:$#-1}")
runs="${TARN_FUZZ_RUNS:-10000000}"
niceness="${TARN_FUZZ_NICE:-19}"
export CCACHE_BASEDIR="$TARN_ROOT" CCACHE_NOHASHDIR=1
fuzz_build="$TARN_ROOT/build-fuzz"
long="$fuzz_build/long"

find_fuzz_targets
if [ "${wanted[*]}" = all ]; then
    mapfile -t targets < <(printf '%s\n' "${!FUZZ_CORPORA[@]}" | sort)
else
    targets=("${wanted[@]}")
    for target in "${targets[@]}"; do
        if [ -z "${FUZZ_CORPORA[$target]:-}" ]; then
            echo "$0: no fuzz target $target; there are: ${!FUZZ_CORPORA[*]}" >&2
            exit 2
        fi
    done
fi

configure_fuzz_build "$fuzz_build"
nice -n "$niceness" cmake --build "$fuzz_build" --target "${targets[@]}"

# fuzz_one TARGET: runs it, then merges what it found into its corpus.
fuzz_one() {
    local target="$1" corpus="${FUZZ_CORPORA[$1]}" out="$long/$1"
    local binary="$fuzz_build/bin/$target"
    rm -rf "$out"
    mkdir -p "$out/found" "$corpus"
    local status=0 started=$SECONDS
    ASAN_OPTIONS=detect_leaks=0 nice -n "$niceness" "$binary" -runs="$runs" -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$out/" "$out/found" "$corpus" >"$out/log" 2>&1 || status=$?
    echo "$status" >"$out/status"
    echo $((SECONDS - started)) >"$out/seconds"
    # Into the corpus go only the finds that cover something it does not: the hand-written
    # seeds stay, and the new inputs are the fewest that add their coverage.
    ASAN_OPTIONS=detect_leaks=0 nice -n "$niceness" "$binary" -merge=1 "$corpus" "$out/found" \
        >"$out/merge.log" 2>&1 || echo "$target: merging the finds failed, see $out/merge.log"
    if [ "$status" -eq 0 ]; then
        echo "$target: done, no fault"
    else
        echo "$target: FAULT, see $out/log"
    fi
}

cores="$(nproc)"
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do
        wait -n || true
    done
    echo "$target: fuzzing for up to $seconds s or $runs inputs"
    fuzz_one "$target" &
done
wait

# Executions from the final statistics; coverage (edges) and features from the last status line.
faults=0
printf '\n%-32s %14s %8s %8s %8s %10s  %s\n' target executions seconds cov ft corpus result
for target in "${targets[@]}"; do
    out="$long/$target"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -n 1)
    took=$(cat "$out/seconds")
    status_line=$(grep -E '^#[0-9]+' "$out/log" | grep ' cov: ' | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status_line")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status_line")
    files=$(find "${FUZZ_CORPORA[$target]}" -maxdepth 1 -type f | wc -l)
    result="no fault"
    if [ "$(cat "$out/status")" != 0 ]; then
        result="FAULT: $out/log"
        faults=$((faults + 1))
    fi
    printf '%-32s %14s %8s %8s %8s %10s  %s\n' "$target" "${execs:-?}" "${took:-?}" "${cov:-?}" \
        "${ft:-?}" "$files" "$result"
done
[ "$faults" -eq 0 ]
