#!/usr/bin/env bash
# The memory editor from the menu: a line typed into it and saved with Save and Exit is what the next turn in
# the main window answers from.
VESSA=$1
source "$(dirname "$0")/lib.sh"

quiet_audio
start_x
start_vessa
find_window 20 '^Vessa \(V1\.53\)$' || fail "the main window did not appear"
main=$window
wait_for 10 test -s "$folder/memory.txt" || fail "the memory was not seeded"
wait_for 20 greeting_shown || fail "the greeting did not show: $(transcript_pixels)"

system_menu Down # the first item: Memory
find_window 10 '^Memory Editor$' || fail "the memory editor did not open"
editor=$window
focus "$editor"
# The caret waits at the end of the text, on the empty row after the last line.
xdotool type --delay 30 "banana split ~ yummy"
click_in "$editor" 75 10 # Save and Exit, the second item of the editor's menu bar
wait_for 10 file_has "$folder/memory.txt" "banana split ~ yummy" || fail "Save and Exit did not write the memory"

window=$main
type_line "banana split"
wait_for 10 file_has "$folder/log.txt" "bots response:= yummy" || fail "the turn did not answer from the edited memory: $(cat "$folder/log.txt")"
echo "PASS"
