#!/usr/bin/env bash
# Builds Vessa and runs every test: core, windows (offscreen) and end-to-end runs of the real program under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh"
build="${VESSA_BUILD_DIR:-$here/build}"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900
