#!/usr/bin/env bash
# A first start in an empty folder: the greeting gives the input box the focus, a typed line is answered from the
# seeded memory and logged, and System > Exit saves the learned line and ends with exit code 0.
VESSA=$1
SCREENSHOT=${2:-}
source "$(dirname "$0")/lib.sh"

quiet_audio
start_x
start_vessa
find_window 20 '^Vessa \(V1\.53\)$' || fail "the main window did not appear"
wait_for 10 test -s "$folder/memory.txt" || fail "the memory was not seeded"
# The greeting comes half a second after start-up and clears the input box.
wait_for 20 greeting_shown || fail "the greeting did not show: $(transcript_pixels)"
greeting=$(transcript_pixels)
type_line "who are you"
wait_for 10 file_has "$folder/log.txt" "bots response:= i am vessa" || fail "no log line: $(cat "$folder/log.txt")"
grep -qxF $'user input:=  who are you   bots response:= i am vessa\r' "$folder/log.txt" ||
    fail "unexpected log: $(cat -A "$folder/log.txt")"

if [ -n "$SCREENSHOT" ]; then
    wait_for 10 transcript_changed "${greeting##* }" || fail "the reply did not show"
    import -window "$window" "$SCREENSHOT" || fail "no screenshot"
fi

system_menu Up # from a freshly opened menu, Up reaches its last item: Exit
wait_for 20 exited || fail "the program did not end after Exit"
[ "$(cat "$work/exit_code")" = 0 ] || fail "exit code $(cat "$work/exit_code")"
file_has "$folder/memory.txt" $'who are you ~ i am vessa\r' || fail "the learned line was not saved"
echo "PASS"
