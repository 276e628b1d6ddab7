#!/usr/bin/env bash
# Builds Vessa and starts it through its launcher, which keeps the user's files in ~/.local/share/vessa.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh"
build="${VESSA_BUILD_DIR:-$here/build}"
exec "$build/packaging/vessa" --program "$build/src/app/vessa" --data "$here/data"
