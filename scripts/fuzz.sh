#!/usr/bin/env bash
# Searches for inputs that break the fuzz targets: builds them with clang, libFuzzer and the address and
# undefined-behaviour sanitizers in a build folder of their own, then runs each for a fixed time starting from its
# kept corpus. Not part of the test command: the kept corpus alone is replayed there.
#
#   scripts/fuzz.sh [target...]     default: every target under fuzz/
#   VESSA_FUZZ_SECONDS=60           time per target
#   VESSA_FUZZ_BUILD_DIR=build-fuzz build folder; new inputs land in its corpus/, breaking ones in its crashes/
#
# A breaking input is kept by copying it into fuzz/corpus/<target>/ once the fault is fixed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESSA_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${VESSA_FUZZ_SECONDS:-60}"
if [ "$#" -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in "$here"/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

compiler="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$compiler" ] || ! [ -d /usr/lib/llvm-14/lib/clang ]; then
    if [ "$(id -u)" -eq 0 ]; then
        apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev
        compiler="$(command -v clang++-14)"
    else
        echo "fuzz.sh: needs clang-14 and libclang-rt-14-dev (apt-get install clang-14 libclang-rt-14-dev)" >&2
        exit 1
    fi
fi

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESSA_BUILD_GUI=OFF -DVESSA_BUILD_BENCH=OFF -DVESSA_LIBFUZZER=ON \
    -DVESSA_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

# Undefined behaviour stops the run like a crash, so libFuzzer keeps the input.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
summary=()
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target" "$build/crashes"
    log="$build/$target.log"
    echo "== $target: ${seconds} s"
    status=0
    # New inputs go to the build folder's corpus; the kept corpus is only read.
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$build/crashes/$target-" "$build/corpus/$target" "$here/fuzz/corpus/$target" \
        >"$log" 2>&1 || status=$?
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    if [ "$status" -ne 0 ]; then
        failed+=("$target")
        tail -n 40 "$log" >&2
        summary+=("$target: FAILED after ${runs:-?} runs, see $log and $build/crashes/")
    else
        summary+=("$target: ${runs:-?} runs, nothing found")
    fi
done
printf '%s\n' "${summary[@]}"
[ "${#failed[@]}" -eq 0 ]
