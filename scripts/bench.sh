#!/usr/bin/env bash
# Builds everything in Release with the benchmarks into build-bench/ (or $VESSA_BENCH_BUILD_DIR) and runs them; the
# last lines of each benchmark's output are its `ratio …` figures. bench_startup starts the program itself.
#   --quick   the smallest memory only, each benchmark briefly: the test command runs this, so that the benchmarks
#             keep building and running. It measures nothing worth quoting.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
quick=false
if [ "${1:-}" = "--quick" ]; then
    quick=true
fi
"$here/scripts/install-deps.sh"
build="${VESSA_BENCH_BUILD_DIR:-$here/build-bench}"
# The tests are built and run elsewhere; building them again in Release would only double the wait.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESSA_BUILD_BENCH=ON -DVESSA_BUILD_TESTS=OFF \
    -DVESSA_WERROR="${VESSA_WERROR:-OFF}"
cmake --build "$build" -j"$(nproc)"

# The launcher starts the program with this setting; the benchmarks measure it as it runs.
GLIBC_TUNABLES="glibc.malloc.hugetlb=1${GLIBC_TUNABLES:+:$GLIBC_TUNABLES}"
export GLIBC_TUNABLES

if $quick; then
    export VESSA_BENCH_SIZES=100k
    set -- --benchmark_min_time=0.01
else
    set --
fi
"$build/bench/bench_engine" "$@"
"$build/bench/bench_editor" "$@"
"$build/bench/bench_editor_memory"
"$build/bench/bench_startup"
