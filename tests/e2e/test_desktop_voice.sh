#!/usr/bin/env bash
# Where a Speech Dispatcher runs, the program speaks through it: the greeting, a reply and the farewell reach it in
# that order, and Exit ends the program only after the farewell has been played, in real time, to its end.
VESSA=$1
source "$(dirname "$0")/lib.sh"

real_time_audio
speech_dispatcher
start_x
start_vessa
find_window 20 '^Vessa \(V1\.53\)$' || fail "the main window did not appear"
wait_for 20 speech_received_any || fail "the greeting did not reach Speech Dispatcher: $(cat "$work/vessa.out")"
# A line typed while the greeting is being said waits for her; so does the menu, until the reply has been said.
type_line "who are you"
wait_for 30 speech_received_has "i am vessa" || fail "the reply did not reach Speech Dispatcher: $(speech_received)"

farewell="Thank you for chatting, good bye for now."
open_system_menu
started=$(date +%s%N)
xdotool key Up Return # Exit
wait_for 30 exited || fail "the program did not end after Exit"
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ "$(cat "$work/exit_code")" = 0 ] || fail "exit code $(cat "$work/exit_code")"
received=$(speech_received)
[ "$(sed -n 2,3p <<<"$received")" = "i am vessa"$'\n'"$farewell" ] || fail "Speech Dispatcher received: $received"
case "$(head -n 1 <<<"$received")" in
Good*) ;;
*) fail "the first message was not the greeting: $received" ;;
esac
sound_ms=$(speech_length_ms "$farewell")
[ "$sound_ms" -ge 1500 ] || fail "the farewell made only ${sound_ms} ms of sound"
[ "$elapsed_ms" -ge "$sound_ms" ] || fail "Exit ended after ${elapsed_ms} ms, before the ${sound_ms} ms farewell was played"
file_has "$folder/memory.txt" "who are you ~ i am vessa" || fail "the memory was not saved after speaking"
echo "PASS (farewell: ${sound_ms} ms of sound, Exit took ${elapsed_ms} ms)"
