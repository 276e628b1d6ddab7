#!/usr/bin/env bash
# The program as a Wayland client of GNOME's compositor, where Debian's desktop runs it: the greeting gives the input
# box the focus, a typed line is answered and logged, and System > Exit saves the learned line and ends with exit
# code 0. The other end-to-end tests run the same journeys on X11.
VESSA=$1
# shellcheck source=wayland_lib.sh
source "$(dirname "$0")/wayland_lib.sh"
run_as_desktop_user "$0" "$@"
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

main='Vessa (V1.53)'
quiet_audio
start_wayland
start_vessa_wayland
step "compositor up"
wait_for 60 window_shown "$main" || wayland_fail "the main window did not appear"
step "main window shown"
wait_for 20 test -s "$folder/memory.txt" || wayland_fail "the memory was not seeded"

# The greeting half a second after start-up: her words on top, the input box below emptied and focused.
greeted() {
    read_texts "$main" && [ "${#texts[@]}" -eq 2 ] || return 1
    if [ "${texts[0]}" = '*' ]; then
        greeting=${texts[1]}
    elif [ "${texts[1]}" = '*' ]; then
        greeting=${texts[0]}
    else
        return 1
    fi
    [[ $greeting =~ ^Good\ (morning\.|afternoon\.|evening\.\ )$ ]]
}
wait_for 20 greeted || wayland_fail "no greeting with the input box focused: $texts_seen"
step "greeted"

# A turn: the keys reach the input box, Enter sends the line, and the reply is logged.
type_line() { # type_line <window> <text before> <line>
    keys_of "$3"
    press_keys "$1" "${keys[@]}"
    wait_for 20 texts_are "$1" "$2" "*$3" || wayland_fail "the typed line did not arrive: $texts_seen"
    press_keys "$1" Return
}
type_line "$main" "$greeting" "who are you"
wait_for 20 file_has "$folder/log.txt" "bots response:= i am vessa" || wayland_fail "no log line: $(cat "$folder/log.txt")"
grep -qxF $'user input:=  who are you   bots response:= i am vessa\r' "$folder/log.txt" ||
    wayland_fail "unexpected log: $(cat -A "$folder/log.txt")"
wait_for 20 texts_are "$main" "I am vessa." '*' || wayland_fail "the reply was not shown: $texts_seen"
step "a turn answered"

# System > Memory: the memory goes to the file, the editor opens on it with the keyboard in the text, and a line
# typed at its end is saved by Save and Exit. Tab moves on to the search box once every key before it is in.
press_item "$main" System Memory
wait_for 20 window_shown "Memory Editor" || wayland_fail "System > Memory did not open the editor"
file_has "$folder/memory.txt" $'who are you ~ i am vessa\r' || wayland_fail "the memory was not saved for the editor"
# The editor's two text boxes, in either order: the search box (empty) and the memory.
editor_holds() { # editor_holds <search box> <pattern of the memory>
    read_texts "Memory Editor" && [ "${#texts[@]}" -eq 2 ] || return 1
    # shellcheck disable=SC2053 # the second argument is a pattern
    [[ ${texts[0]} == "$1" && ${texts[1]} == $2 ]] || [[ ${texts[1]} == "$1" && ${texts[0]} == $2 ]]
}
wait_for 20 editor_holds "" '\**' || wayland_fail "the editor does not have the memory focused: ${texts_seen:0:300}"
keys_of "zebra wayland xylophone ~ a unique answer"
press_keys "Memory Editor" "${keys[@]}" Tab
wait_for 20 editor_holds "*" '*\\nzebra wayland xylophone ~ a unique answer' ||
    wayland_fail "the keys did not reach the editor: ${texts_seen: -300}"
press_item "Memory Editor" "Save and Exit"
wait_for 20 window_gone "Memory Editor" || wayland_fail "Save and Exit left the editor open"
file_has "$folder/memory.txt" $'zebra wayland xylophone ~ a unique answer\r' ||
    wayland_fail "Save and Exit did not write the typed line: $(tail -n 3 "$folder/memory.txt")"
step "memory edited"

# Back in the main window, which the compositor hands the keyboard: its activation reloads the memory, and the
# next turn answers from the line written in the editor.
wait_for 20 texts_are "$main" "I am vessa." '*' || wayland_fail "the main window did not get the keyboard back: $texts_seen"
type_line "$main" "I am vessa." "zebra wayland xylophone"
wait_for 20 file_has "$folder/log.txt" "bots response:= a unique answer" ||
    wayland_fail "the turn did not answer from the edited memory: $(cat "$folder/log.txt")"
wait_for 20 texts_are "$main" "A unique answer." '*' || wayland_fail "the reply was not shown: $texts_seen"
step "the edited memory answered"

# Closes a window as the desktop's close does (Alt+F4); the main window gets the keyboard back.
close_and_return() { # close_and_return <window name> <what to call it>
    press_keys "$1" alt+F4
    wait_for 20 window_gone "$1" || wayland_fail "Alt+F4 did not close the $2"
    wait_for 20 texts_are "$main" "A unique answer." '*' ||
        wayland_fail "the main window did not get the keyboard back: $texts_seen"
}

# About shows the help, and closing its window (Alt+F4, the desktop's close) goes back to the main window.
press_item "$main" System About
wait_for 20 window_shown Information || wayland_fail "About did not open the information window"
help_shown() { read_texts Information && [[ ${texts[0]} == *"VESSA - HELP\n"* ]]; }
wait_for 20 help_shown ||
    wayland_fail "the information window does not show the help: ${texts_seen:0:200}"
close_and_return Information "information window"
step "About and back"

# The debug window opens from a click on the strip at the foot of the left column. A Wayland client learns nothing
# of where its window is, so the window is maximized first (Super+Up) and so lies at the screen's top left; the
# pointer goes to the top left corner and from there to the strip, found from the bottom of the screen. The
# toolkit learns the new size before the compositor has put the window in its new place, and nothing tells when it
# has, so the click is made again until the window opens (a second click on the strip changes nothing).
press_keys "$main" super+Up
maximized() { ask size "$main" && [ "${answer[0]}" -gt 1000 ]; }
wait_for 20 maximized || wayland_fail "Super+Up did not maximize"
margin=$(((1280 - answer[0]) / 2)) # of the frame the toolkit draws around the contents
for clicks in $(seq 10); do
    ask pointer -10000 -10000 && ask pointer $((margin + 72)) $((800 - margin - 14)) && ask click ||
        wayland_fail "the pointer did not move: ${answer[*]}"
    ! wait_for 3 window_shown Debug || break
done
window_shown Debug || wayland_fail "$clicks clicks on the strip did not open the debug window"
traced() { read_texts Debug && [[ ${texts[0]} == *"processsing  zebra wayland xylophone"* ]]; }
wait_for 20 traced ||
    wayland_fail "the debug window does not trace the last turn: ${texts_seen:0:300}"
close_and_return Debug "debug window"
step "the debug window and back (clicks: $clicks)"

# Coming back reloaded the memory from the file, so the turn after the editor is forgotten. A new turn is learned,
# and Exit saves it and ends the program.
type_line "$main" "A unique answer." "who are you"
wait_for 20 texts_are "$main" "I am vessa." '*' || wayland_fail "the reply was not shown: $texts_seen"
press_last_item "$main" System Exit
wait_for 30 exited || wayland_fail "the program did not end after Exit"
[ "$(cat "$work/exit_code")" = 0 ] || wayland_fail "exit code $(cat "$work/exit_code")"
[ "$(grep -cxF $'who are you ~ i am vessa\r' "$folder/memory.txt")" = 2 ] ||
    wayland_fail "Exit did not save the last turn: $(tail -n 3 "$folder/memory.txt")"
step "Exit saved"

# Started again on the same folder, with help.txt a folder that About cannot read: the error box says so and OK
# goes on. Closing the main window (Alt+F4) ends the program with nothing saved: the turn it learned is lost.
rm "$work/exit_code"
cp "$folder/memory.txt" "$work/memory-before.txt"
mv "$folder/help.txt" "$work/help.txt"
mkdir "$folder/help.txt"
start_vessa_wayland
wait_for 60 window_shown "$main" || wayland_fail "the main window did not appear again"
wait_for 20 greeted || wayland_fail "no greeting with the input box focused: $texts_seen"
type_line "$main" "$greeting" "who are you"
wait_for 20 texts_are "$main" "I am vessa." '*' || wayland_fail "the reply was not shown: $texts_seen"
[ "$(grep -cF "bots response:= i am vessa" "$folder/log.txt")" = 3 ] || wayland_fail "the turn was not logged"
press_item "$main" System About
wait_for 20 window_shown vessa || wayland_fail "no error box for an unreadable help.txt"
ask has vessa help.txt || wayland_fail "the error box does not name help.txt: ${answer[*]}"
press_item vessa OK
wait_for 20 window_gone vessa || wayland_fail "OK did not close the error box"
window_shown Information || wayland_fail "the information window did not stay open after the error box"
press_keys Information alt+F4
wait_for 20 window_gone Information || wayland_fail "Alt+F4 did not close the information window"
wait_for 20 texts_are "$main" "I am vessa." '*' || wayland_fail "the main window did not get the keyboard back: $texts_seen"
step "an error box and back"
press_keys "$main" alt+F4
wait_for 30 exited || wayland_fail "the program did not end when its main window was closed"
[ "$(cat "$work/exit_code")" = 0 ] || wayland_fail "exit code $(cat "$work/exit_code") after a close"
cmp -s "$folder/memory.txt" "$work/memory-before.txt" || wayland_fail "closing the main window saved the memory"
step "closed without a save"
echo "PASS"
