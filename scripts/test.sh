#!/usr/bin/env bash
# Builds Vessa and runs every test: core, windows (offscreen), end-to-end runs of the real program under Xvfb and
# the packaging checks; then the whole suite again, built with Clang, AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer, which is also the Clang build of every target; the benchmarks once, briefly, in a Release build;
# and last each fuzz target searching for 30 seconds (libFuzzer, with the address and undefined-behaviour
# sanitizers). Warnings are errors in all of these builds; a fuzz finding fails the run.
#
# Tests leave much of the processor idle while they wait for windows, daemons and sound, so the next phase's build
# runs beside them at a lower priority. The tests that play her voice in real time (label realtime) run once, in
# the sanitized run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export VESSA_WERROR=ON

# Each phase's time is printed at the end, also when a phase fails, so a slow run shows where its time went. Phases
# that run beside others record theirs from a subshell, hence the file.
logs="$(mktemp -d)"
finish() {
    local status=$?
    wait || true
    if [ -s "$logs/phases" ]; then
        echo "== test.sh phases, in the order they ended"
        sed 's/^/  /' "$logs/phases"
        printf '  %-12s %4d s\n' total "$SECONDS"
    fi
    rm -rf "$logs"
    exit "$status"
}
trap finish EXIT
beside_note=
phase() { # phase <name> <command...>
    local name=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    printf '%-12s %4d s%s%s\n' "$name" $((SECONDS - start)) "${beside_note:+ ($beside_note)}" \
        "$([ $status -eq 0 ] || echo " (failed: $status)")" >>"$logs/phases"
    return $status
}
# Runs phases in the background at a lower priority, their output kept until with_beside shows it.
beside_pid=
beside() { # beside <name of the phase in front> <command...>, which runs its phases itself
    local front=$1
    shift
    (
        renice -n 10 -p "$BASHPID" >/dev/null
        beside_note="beside $front"
        "$@"
    ) >"$logs/beside.log" 2>&1 &
    beside_pid=$!
}
# Runs a phase while the ones started with beside go on; fails when any failed, once all have ended.
with_beside() { # with_beside <name> <command...>
    local status=0
    phase "$@" || status=$?
    wait "$beside_pid" || status=$?
    echo "== output of the phases run beside $1"
    cat "$logs/beside.log"
    return $status
}
benchmarks_then_fuzz_build() {
    phase benchmarks "$here/scripts/bench.sh" --quick
    phase "fuzz build" "$here/scripts/fuzz.sh" --build-only
}

build="${VESSA_BUILD_DIR:-$here/build}"
phase build "$here/scripts/build.sh"
beside tests phase "clang build" "$here/scripts/test-sanitized.sh" --build-only
with_beside tests ctest --test-dir "$build" --output-on-failure -j2 --timeout 900 -LE realtime
beside sanitized benchmarks_then_fuzz_build
# The package checks build and install a .deb, which a sanitized build has no business doing.
with_beside sanitized "$here/scripts/test-sanitized.sh" --no-build -LE deb
# Two targets at a time, each on a core of its own, as each had one to itself when they ran one after another.
VESSA_FUZZ_SECONDS="${VESSA_FUZZ_SECONDS:-30}" VESSA_FUZZ_JOBS="${VESSA_FUZZ_JOBS:-2}" \
    phase fuzzing "$here/scripts/fuzz.sh" --no-build
