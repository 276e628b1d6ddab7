#!/usr/bin/env bash
# Builds Vessa and runs every test: core, windows (offscreen), end-to-end runs of the real program under Xvfb and
# the packaging checks; then the whole suite again built with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer; then the benchmarks once, briefly, in a Release build; and last every target built with Clang.
# Warnings are errors in all of these builds.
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
