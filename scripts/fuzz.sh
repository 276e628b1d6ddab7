#!/usr/bin/env bash
# Searches for inputs that break the fuzz targets: builds them with clang, libFuzzer and the address and
# undefined-behaviour sanitizers in a build folder of their own, then runs each for a fixed time starting from its
# kept corpus. The test command runs it briefly (30 s a target); any finding fails the run.
#
#   scripts/fuzz.sh [--build-only | --no-build] [target...]     default: every target under fuzz/
#   VESSA_FUZZ_SECONDS=60           time per target
#   VESSA_FUZZ_JOBS=1               targets searching at once, each on a core of its own
#   VESSA_FUZZ_RUNS=N               stop each target after N executions instead (or at the time limit, if given too)
#   VESSA_FUZZ_TIMEOUT=10           seconds one input may take; more for long runs at a low priority, which a busy
#                                   machine can starve for that long
#   VESSA_FUZZ_BUILD_DIR=build-fuzz build folder; new inputs land in its corpus/, breaking ones in its crashes/
#
# A breaking input is kept by copying it into fuzz/corpus/<target>/ once the fault is fixed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESSA_FUZZ_BUILD_DIR:-$here/build-fuzz}"
runs="${VESSA_FUZZ_RUNS:-}"
timeout="${VESSA_FUZZ_TIMEOUT:-10}"
jobs="${VESSA_FUZZ_JOBS:-1}"
steps=build,run
case "${1:-}" in
--build-only) steps=build; shift ;;
--no-build) steps=run; shift ;;
esac
if [ -n "$runs" ]; then
    seconds="${VESSA_FUZZ_SECONDS:-0}"
else
    seconds="${VESSA_FUZZ_SECONDS:-60}"
fi
limits=(-max_total_time="$seconds")
[ -z "$runs" ] || limits+=(-runs="$runs")
if [ "$#" -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in "$here"/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

if [[ $steps == *build* ]]; then
    compiler="$(command -v clang++-14 || command -v clang++ || true)"
    runtime="/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a"
    if [ -z "$compiler" ] || ! compgen -G "$runtime" >/dev/null; then
        if [ "$(id -u)" -eq 0 ]; then
            apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev
            compiler="$(command -v clang++-14)"
        else
            echo "fuzz.sh: needs clang-14 and libclang-rt-14-dev (apt-get install clang-14 libclang-rt-14-dev)" >&2
            exit 1
        fi
    fi

    cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVESSA_BUILD_GUI=OFF -DVESSA_BUILD_BENCH=OFF -DVESSA_LIBFUZZER=ON -DVESSA_WERROR="${VESSA_WERROR:-OFF}" \
        -DVESSA_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
    cmake --build "$build" -j2 --target "${targets[@]}"
fi
[[ $steps == *run* ]] || exit 0

# Undefined behaviour stops the run like a crash, so libFuzzer keeps the input.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# A small quarantine: the default 256 MiB makes nearly every allocation land on fresh pages, and the page faults
# took more time than the targets themselves. 16 MiB still holds many runs' worth of freed blocks.
export ASAN_OPTIONS="halt_on_error=1:print_stacktrace=1:quarantine_size_mb=16"

# Runs one target and writes its line of the summary to $build/<target>.summary; fails on a finding.
search() { # search <target>
    local target=$1 log="$build/$1.log" status=0 started=$SECONDS executed rate coverage took line
    rm -f "$build/$target.summary"
    mkdir -p "$build/corpus/$target" "$build/crashes"
    echo "== $target: ${runs:+$runs runs, }${seconds} s"
    # New inputs go to the build folder's corpus; the kept corpus is only read.
    "$build/tests/fuzz/$target" "${limits[@]}" -print_final_stats=1 -timeout="$timeout" -rss_limit_mb=4096 \
        -artifact_prefix="$build/crashes/$target-" "$build/corpus/$target" "$here/fuzz/corpus/$target" \
        >"$log" 2>&1 || status=$?
    executed="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
    coverage="$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)"
    took="$((SECONDS - started)) s"
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        line="FAILED after ${executed:-?} runs in $took, see $log and $build/crashes/"
    else
        line="${executed:-?} runs in $took (${rate:-?}/s), ${coverage:-no coverage figure}, nothing found"
    fi
    echo "$target: $line" >"$build/$target.summary"
    return "$status"
}

failed=()
running=() running_names=()
for target in "${targets[@]}"; do
    # With every place taken, the next target waits for the first of the running ones to end.
    if [ "${#running[@]}" -ge "$jobs" ]; then
        wait "${running[0]}" || failed+=("${running_names[0]}")
        running=("${running[@]:1}")
        running_names=("${running_names[@]:1}")
    fi
    search "$target" &
    running+=($!)
    running_names+=("$target")
done
for i in "${!running[@]}"; do
    wait "${running[$i]}" || failed+=("${running_names[$i]}")
done
for target in "${targets[@]}"; do
    cat "$build/$target.summary" 2>/dev/null || echo "$target: ended without a summary"
done
[ "${#failed[@]}" -eq 0 ]
