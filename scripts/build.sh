#!/usr/bin/env bash
# Configures and builds Vessa into build/ (or $VESSA_BUILD_DIR) after installing what is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
build="${VESSA_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESSA_WERROR="${VESSA_WERROR:-OFF}" "$@"
cmake --build "$build" -j"$(nproc)"
