#!/usr/bin/env bash
# Builds every target with Clang, AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer into build-asan/ (or
# $VESSA_ASAN_BUILD_DIR), in Debug, and runs every test there, window tests and the kept fuzz inputs included; any
# report fails the run. The benchmarks are built too (not run), so this is also the test command's Clang build.
#   --build-only   build, run nothing
#   --no-build     run the tests of the last build
# Further arguments go to ctest, e.g. -LE e2e to leave out the end-to-end runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESSA_ASAN_BUILD_DIR:-$here/build-asan}"
steps=build,test
case "${1:-}" in
--build-only) steps=build; shift ;;
--no-build) steps=test; shift ;;
esac

if [[ $steps == *build* ]]; then
    "$here/scripts/install-deps.sh"
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
        -DVESSA_SANITIZE=address,undefined -DVESSA_BUILD_BENCH=ON -DVESSA_WERROR="${VESSA_WERROR:-OFF}"
    cmake --build "$build" -j"$(nproc)"
fi
[[ $steps == *test* ]] || exit 0

# The first report ends the program with a failure and a stack; leaks are checked at every exit. Only leaks inside
# third-party libraries are suppressed, each named in the suppression file.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:print_stacktrace=1:detect_leaks=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
# Suppressions match the function names of a report's frames, so every frame must be named: Clang's sanitizers
# need a symbolizer, this one rather than whichever PATH finds, and the C library's internal functions have names
# only with libc6-dbg, which the setup installs.
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] || { echo "test-sanitized.sh: $symbolizer is missing (package llvm-14)" >&2; exit 1; }
export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer" LSAN_SYMBOLIZER_PATH="$symbolizer"
# The crash test is about the file system, not memory errors, and a sanitized save is slow: fewer kills suffice.
export VESSA_CRASH_KILLS="${VESSA_CRASH_KILLS:-60}"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900 "$@"
