#!/usr/bin/env bash
# Speaking holds the program until the words have been spoken: with a sound server that plays in real time, Exit
# saves and ends only after the farewell has been said. No Speech Dispatcher can be reached or started here, so the
# program speaks with espeak-ng itself.
VESSA=$1
source "$(dirname "$0")/lib.sh"

real_time_audio
start_x
start_vessa
find_window 20 '^Vessa \(V1\.53\)$' || fail "the main window did not appear"
wait_for 10 test -s "$folder/memory.txt" || fail "the memory was not seeded"
# A line typed while the greeting is being said waits for her; so does the menu, until the reply has been said.
wait_for 20 greeting_shown || fail "the greeting did not show: $(transcript_pixels)"
type_line "who are you"
wait_for 30 file_has "$folder/log.txt" "bots response:= i am vessa" || fail "no reply"

open_system_menu
started=$(date +%s%N)
xdotool key Up Return # from a freshly opened menu, Up reaches its last item: Exit
wait_for 30 exited || fail "the program did not end after Exit"
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ "$(cat "$work/exit_code")" = 0 ] || fail "exit code $(cat "$work/exit_code")"
# "Thank you for chatting, good bye for now." takes well over two seconds to say.
[ "$elapsed_ms" -ge 2000 ] || fail "Exit ended after ${elapsed_ms} ms: the farewell was not waited for"
file_has "$folder/memory.txt" "who are you ~ i am vessa" || fail "the memory was not saved after speaking"
echo "PASS (Exit took ${elapsed_ms} ms)"
