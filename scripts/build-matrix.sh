#!/usr/bin/env bash
# Builds every target (program, tests, benchmarks, fuzz replayers) with warnings as errors in each build type with
# GCC and Clang, into build-matrix/<compiler>-<type>/. Pass compilers and types to narrow it down, e.g.
#   scripts/build-matrix.sh clang Debug
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
compilers=(gcc clang)
types=(Debug Release RelWithDebInfo)
if [ $# -ge 1 ]; then compilers=("$1"); fi
if [ $# -ge 2 ]; then types=("$2"); fi

for compiler in "${compilers[@]}"; do
    case "$compiler" in
    gcc) cxx=g++-12 ;;
    clang) cxx=clang++-14 ;;
    *) echo "build-matrix.sh: unknown compiler $compiler (gcc or clang)" >&2; exit 2 ;;
    esac
    for type in "${types[@]}"; do
        build="$here/build-matrix/$compiler-$type"
        echo "== $compiler $type"
        cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_COMPILER="$cxx" \
            -DVESSA_BUILD_BENCH=ON -DVESSA_WERROR=ON >/dev/null
        cmake --build "$build" -j"$(nproc)"
    done
done
