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
    keys_of_text "$3"
    press_keys "${keys[@]}"
    wait_for 20 texts_are "$1" "$2" "*$3" || wayland_fail "the typed line did not arrive: $texts_seen"
    press_keys Return
}
type_line "$main" "$greeting" "who are you"
wait_for 20 file_has "$folder/log.txt" "bots response:= i am vessa" || wayland_fail "no log line: $(cat "$folder/log.txt")"
grep -qxF $'user input:=  who are you   bots response:= i am vessa\r' "$folder/log.txt" ||
    wayland_fail "unexpected log: $(cat -A "$folder/log.txt")"
wait_for 20 texts_are "$main" "I am vessa." '*' || wayland_fail "the reply was not shown: $texts_seen"
step "a turn answered"

# Exit saves what she learned and ends the program.
press_last_item "$main" System Exit
wait_for 30 exited || wayland_fail "the program did not end after Exit"
[ "$(cat "$work/exit_code")" = 0 ] || wayland_fail "exit code $(cat "$work/exit_code")"
file_has "$folder/memory.txt" $'who are you ~ i am vessa\r' || wayland_fail "the learned line was not saved"
echo "PASS"
