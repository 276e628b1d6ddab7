#!/usr/bin/env bash
# Runs the long session for a simulated week (or the days given) against the build in build/ (or $VESSA_BUILD_DIR)
# and prints its figures: real and simulated time, turns, random messages seen, saves checked, the debug trace and
# resident memory. The test command runs one simulated day of it.
# Usage: scripts/long-session.sh [simulated days, default 7] [speed, default 1000]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESSA_BUILD_DIR:-$here/build}"
if [ -f "$build/CMakeCache.txt" ]; then
    cmake --build "$build" -j2 --target vessa clock_shim close_window
else
    "$here/scripts/build.sh"
fi
export VESSA_LAUNCHER="$build/packaging/vessa"
exec "$here/tests/e2e/test_long_session.sh" "$build/src/app/vessa" "$build/tests/e2e/libclock_shim.so" \
    "$build/tests/e2e/close_window" "${1:-7}" "${2:-1000}"
