#!/usr/bin/env bash
# Builds every test with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer into build-asan/ (or
# $VESSA_ASAN_BUILD_DIR) and runs them all, window tests and the kept fuzz inputs included; any report fails the run.
# Extra arguments go to ctest, e.g. -LE e2e to leave out the end-to-end runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
build="${VESSA_ASAN_BUILD_DIR:-$here/build-asan}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVESSA_SANITIZE=address,undefined -DVESSA_BUILD_BENCH=OFF \
    -DVESSA_WERROR="${VESSA_WERROR:-OFF}"
cmake --build "$build" -j"$(nproc)"

# The first report ends the program with a failure and a stack; leaks are checked at every exit. Only leaks inside
# third-party libraries are suppressed, each named in the suppression file.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:print_stacktrace=1:detect_leaks=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
# Suppressions match the function names of a report's frames, so every frame must be named: the symbolizer is this
# one, not whichever PATH finds (GCC's sanitizers have a reader of their own, Clang's need it), and the C library's
# internal functions have names only with libc6-dbg, which the setup installs.
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] || { echo "test-sanitized.sh: $symbolizer is missing (package llvm-14)" >&2; exit 1; }
export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer" LSAN_SYMBOLIZER_PATH="$symbolizer"
# The crash test is about the file system, not memory errors, and a sanitized save is slow: fewer kills suffice.
export VESSA_CRASH_KILLS="${VESSA_CRASH_KILLS:-60}"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900 "$@"
