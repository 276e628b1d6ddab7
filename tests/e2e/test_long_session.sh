#!/usr/bin/env bash
# A long session, compressed: the real program runs for simulated days under a preloaded clock shim that makes her
# time pass up to SPEED times faster: while she waits for her next timer, never past it (a busy machine slows her
# days down rather than making her miss a timer). Each day has three bursts of chat (a turn every few simulated minutes, Random
# Messages on) with idle stretches between them, in which she saves every hour; after the first burst the memory
# editor is opened and saved, About is opened and closed, and the debug window is opened and closed. Along the way
# the test checks that
# - her resident memory grows no faster than the memory lines she holds (the bound is printed at the end);
# - no error box ever appears (and, at the end, that one would be seen);
# - every save of memory.txt gives a file that loads (UTF-8, CR LF) and holds exactly the lines she holds, so every
#   line learned up to that save, in order; every idle hour saves once, and nothing else does;
# - the debug trace holds exactly the lines written to it, within its bound (read on the first day of a longer
#   session and at the end).
# Usage: test_long_session.sh <vessa> <clock shim> <close_window> [simulated days, default 1] [speed, default 2000]
# VESSA_SESSION_SEED picks another sequence of typed lines and pauses.
VESSA_PROGRAM=$(realpath "$1")
CLOCK_SHIM=$(realpath "$2")
CLOSE_WINDOW=$(realpath "$3")
DAYS=${4:-1}
SPEED=${5:-2000}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/session_lib.sh"
source "$(dirname "$0")/session_moves.sh"
# A failure shows how far the session got.
eval "lib_$(declare -f fail)"
fail() {
    report >&2 || true
    lib_fail "$@"
}
RANDOM=${VESSA_SESSION_SEED:-1}

# A sanitized build keeps freed memory in quarantine and runs several times slower: neither its resident memory nor
# its pace says anything about hers.
# GCC links the sanitizers' runtime as a shared library and Clang links it into the program; either way the program
# names the runtime's entry points that its sanitized code calls.
if grep -qaF -e __asan_init -e __ubsan_handle "$VESSA_PROGRAM"; then
    echo "SKIP: the long session needs a build without sanitizers"
    exit 77
fi

trace_bound=$(grep -oP 'kTraceLineBound = \K[0-9]+' "$source_dir/src/ui/debug_window.h") ||
    fail "the debug trace's bound was not found"

# Her memory after long use. The line of the session's first four turns ("good morning vessa") has been answered a
# quarter as many times as the debug trace holds lines, so those turns fill the trace to its bound, however slowly
# the turns come; every everyday line has been answered 500 times. A turn over a full trace takes the time to drop
# as many of its first lines as it adds, so the first line is not typed again.
write_fixture "$folder" $(((trace_bound + first_turns - 1) / first_turns)) 500

quiet_audio # the greeting is spoken before the menu can switch Speech off
start_x
# The shim goes into the program only, not into the launcher's shell and tools.
cat >"$work/vessa-sped-up" <<EOF
#!/bin/sh
echo \$\$ >"$work/vessa.pid"
export CLOCK_SHIM_SPEED=$SPEED LD_PRELOAD="$CLOCK_SHIM" CLOCK_SHIM_STATE="$work/clock" CLOCK_SHIM_RENAMES="$work/renames"
exec "$VESSA_PROGRAM"
EOF
chmod +x "$work/vessa-sped-up"
VESSA="$work/vessa-sped-up"
: >"$work/renames"
start_us=${EPOCHREALTIME/./}
start_vessa
find_window 20 '^Vessa \(V1\.53\)$' || fail "the main window did not appear"
main=$window
pid=$(cat "$work/vessa.pid")
wait_for 20 test -e "$folder/memory2.txt" || fail "the first activation did not finish"
begin_session

# Speech would hold the thread for every random message, many a second at this speed.
menu_item 2 # Speech off
menu_item 3 # Random Messages on

# Each day, in simulated minutes from its start: three bursts of chat with idle stretches between them, and the
# daily round of windows after the first burst.
plan=(active:150:windows idle:480 active:600 idle:870 active:1050 idle:1440)
# The first day starts half an hour after her first hourly save, which shows when her timer started.
wait_for_first_hourly_save
clock
day_start=$((sim + 30))
wait_until_min "$day_start"
for ((day = 1; day <= DAYS; day++)); do
    for block in "${plan[@]}"; do
        IFS=: read -r kind until extra <<<"$block"
        if [ "$kind" = active ]; then
            chat_until $((day_start + until))
            if [ "${extra:-}" = windows ]; then
                windows_round $([ "$day" = 1 ] && [ "$DAYS" -gt 1 ] && echo read)
                last_word
            fi
        else
            idle_until $((day_start + until))
        fi
    done
    day_start=$((day_start + 1440))
    progress "day $day"
done

finish
report
echo "PASS"
