#!/usr/bin/env bash
# Builds Vessa and runs every test: core, windows (offscreen), end-to-end runs of the real program under Xvfb and
# the packaging checks; then the whole suite again built with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh"
build="${VESSA_BUILD_DIR:-$here/build}"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900
# The package checks build and install a .deb, which a sanitized build has no business doing.
"$here/scripts/test-sanitized.sh" -LE packaging
