#!/usr/bin/env bash
# Builds Vessa and runs every test: core, windows (offscreen), end-to-end runs of the real program under Xvfb and
# the packaging checks; then the whole suite again built with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer; then the benchmarks once, briefly, in a Release build; then every target built with Clang; and last
# each fuzz target searching for 30 seconds (libFuzzer, with the address and undefined-behaviour sanitizers), where
# Clang and its fuzzing runtime are installed. Warnings are errors in all of these builds; a fuzz finding fails the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export VESSA_WERROR=ON

# Each phase's time is printed at the end, also when a phase fails, so a slow run shows where its time went.
phases=()
report_phases() {
    [ ${#phases[@]} -gt 0 ] || return 0
    echo "== test.sh phases"
    printf '  %s\n' "${phases[@]}"
}
trap report_phases EXIT
phase() { # phase <name> <command...>
    local name=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    phases+=("$(printf '%-12s %4d s%s' "$name" $((SECONDS - start)) "$([ $status -eq 0 ] || echo " (failed: $status)")")")
    return $status
}

build="${VESSA_BUILD_DIR:-$here/build}"
phase build "$here/scripts/build.sh"
phase tests ctest --test-dir "$build" --output-on-failure -j2 --timeout 900
# The package checks build and install a .deb, which a sanitized build has no business doing.
phase sanitized "$here/scripts/test-sanitized.sh" -LE deb
phase benchmarks "$here/scripts/bench.sh" --quick
phase clang "$here/scripts/build-matrix.sh" clang Debug
if command -v clang++-14 >/dev/null && compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
    VESSA_FUZZ_SECONDS="${VESSA_FUZZ_SECONDS:-30}" phase fuzzing "$here/scripts/fuzz.sh"
else
    echo "test.sh: no clang-14 with its fuzzing runtime (libclang-rt-14-dev); the fuzz targets only replayed their corpus"
fi
