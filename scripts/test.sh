#!/usr/bin/env bash
# Builds Vessa and runs every test: core, windows (offscreen), end-to-end runs of the real program under Xvfb and
# the packaging checks; then the whole suite again built with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer; then the benchmarks once, briefly, in a Release build; then every target built with Clang; and last
# each fuzz target searching for 30 seconds (libFuzzer, with the address and undefined-behaviour sanitizers), where
# Clang and its fuzzing runtime are installed. Warnings are errors in all of these builds; a fuzz finding fails the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export VESSA_WERROR=ON
"$here/scripts/build.sh"
build="${VESSA_BUILD_DIR:-$here/build}"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900
# The package checks build and install a .deb, which a sanitized build has no business doing.
"$here/scripts/test-sanitized.sh" -LE deb
"$here/scripts/bench.sh" --quick
"$here/scripts/build-matrix.sh" clang Debug
if command -v clang++-14 >/dev/null && compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
    VESSA_FUZZ_SECONDS="${VESSA_FUZZ_SECONDS:-30}" "$here/scripts/fuzz.sh"
else
    echo "test.sh: no clang-14 with its fuzzing runtime (libclang-rt-14-dev); the fuzz targets only replayed their corpus"
fi
