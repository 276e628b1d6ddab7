#!/usr/bin/env bash
# A blind user's session with a real screen reader: Orca listens on the accessibility bus and speaks through a
# Speech Dispatcher of the test's own, whose log records every text it is given. The main window's controls are
# announced by their names, About's text is read line by line as the caret moves, and the memory editor's lines
# are read as the caret reaches them, with a typed word echoed.
VESSA=$1
# The accessibility bus and the settings Orca reads live on a session bus of the test's own. Orca allows one of
# itself per user and --replace ends any other, so runs at the same time, even from other checkouts, take turns; flock
# holds the lock itself (-o), so that nothing the test starts can keep it after the test.
if [ -z "${VESSA_PRIVATE_SESSION:-}" ]; then
    exec flock -o -w 600 "${TMPDIR:-/tmp}/vessa-screen-reader-$(id -u).lock" \
        env VESSA_PRIVATE_SESSION=1 dbus-run-session -- "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"

# Prints each text Orca (or the program) handed to Speech Dispatcher, one a line, without the markup Orca wraps
# around it.
spoken() {
    { grep -F "New buf is now: |" "$speechd_log" 2>/dev/null || true; } |
        sed -n 's/.*New buf is now: |\(.*\)|.*/\1/p' |
        sed -e 's/<[^>]*>//g' -e "s/&apos;/'/g" -e 's/&quot;/"/g' -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g' |
        tr -s ' '
}

# Only what was said since the last mark counts, so a text said earlier cannot stand in for the one awaited.
mark=0
mark_now() { mark=$(spoken | wc -l); }
said() { spoken | tail -n +$((mark + 1)) | grep -Eiq -- "$1"; }

# Waits until a text matching the pattern has been spoken; fails with what was said. Each wait is logged with the
# time since the start, which shows where a slow run spent it.
said_within() { # said_within <seconds> <extended regex>
    # Counted by the clock, not by polls: each poll reads the whole log, which takes a while on a loaded machine.
    local deadline=$((SECONDS + $1))
    until said "$2"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}
not_said() { # not_said <extended regex> <what>
    fail "Orca did not say $2 (/$1/); it said:$(printf '\n  %s' "$(spoken | tail -n 25)")"
}
expect_said() { # expect_said <seconds> <extended regex> <what>
    said_within "$1" "$2" || not_said "$2" "$3"
    echo "${SECONDS}s: Orca said $3"
}

# Moves the caret and waits until Orca reads what it reaches. Orca notes where the caret is when it takes in a text
# box that has just been focused or filled; a key that moved the caret before then is not read, since Orca takes its
# event for the place it already knows. A listener who hears nothing moves away and back, and so does this, twice at
# most, saying so: only a read of the place reached passes.
expect_read_after() { # expect_read_after <keys there> <keys back> <extended regex> <what>
    local there back try
    read -ra there <<<"$1"
    read -ra back <<<"$2"
    mark_now
    xdotool key --delay 100 "${there[@]}"
    for try in 1 2 3; do
        if said_within 20 "$3"; then
            echo "${SECONDS}s: Orca said $4"
            return
        fi
        [ "$try" -lt 3 ] || break
        echo "${SECONDS}s: Orca read nothing of $4; away and back"
        xdotool key --delay 100 "${back[@]}" "${there[@]}"
    done
    not_said "$3" "$4"
}

# A pattern matching a text that holds the words of the line in their order, however Orca speaks the signs
# between them.
words_of() {
    grep -oE "[[:alnum:]]+" <<<"$1" | paste -sd '|' | sed 's/|/.*/g'
}

real_time_audio
speech_dispatcher
start_x
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null || fail "openbox did not start"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
pids+=($!)
wait_for 20 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
    fail "the accessibility bus did not start: $(cat "$work/at-spi.log")"
gsettings set org.gnome.desktop.a11y.applications screen-reader-enabled true
# Word echo is what shows that Orca reads the typed text itself, not only the keys.
mkdir -p "$XDG_DATA_HOME/orca"
echo 'import orca.settings; orca.settings.enableEchoByWord = True' >"$XDG_DATA_HOME/orca/orca-customizations.py"
# VESSA_ORCA_DEBUG names a file for Orca's own trace of the events it took in, for a failure that needs it.
orca --replace ${VESSA_ORCA_DEBUG:+--debug-file="$VESSA_ORCA_DEBUG"} >"$work/orca.log" 2>&1 &
pids+=($!)
failure_logs+=("$work/orca.log" "$work/at-spi.log")
expect_said 60 "screen reader on" "that it started"

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_vessa
find_window 30 '^Vessa \(V1\.53\)$' || fail "the main window did not appear"
main=$window
expect_said 60 "Vessa \(V1\.53\)" "the main window's title"
expect_said 60 "your message" "the input box's name"
wait_for 20 test -s "$folder/memory.txt" || fail "the memory was not seeded"
# Tab goes from the input box to the transcript.
mark_now
xdotool key Tab
expect_said 60 "her messages" "the transcript's name"

open_from_system_menu() { # open_from_system_menu <downs> <window title>
    mark_now
    click_in "$main" 25 10
    expect_said 60 "^System" "the System menu"
    mark_now
    local downs=()
    for _ in $(seq "$1"); do
        downs+=(Down)
    done
    xdotool key --delay 100 "${downs[@]}" Return
    find_window 30 "$2" || fail "the window $2 did not open"
}

open_from_system_menu 4 '^Information$'
information=$window
expect_said 60 "Information" "the information window's title"
# As a listener does, the keys wait until Orca has said where the keyboard is.
expect_said 60 "How to talk with her" "the help text's description"
focus "$information"
# The caret starts on the first line, where Ctrl+Home keeps it; each line is read as Down or Up reaches it.
xdotool key ctrl+Home
# The box wraps long lines, and Down reads the row it reaches: the line's first words are on it.
expect_read_after "Down Down" "Up Up" "$(words_of "$(sed -n 3p "$source_dir/data/help.txt" | cut -d ' ' -f 1-5)")" \
    "help.txt's third line"
expect_read_after "Up Up" "Down Down" "$(words_of "$(sed -n 1p "$source_dir/data/help.txt")")" "help.txt's first line"
xdotool key alt+F4
wait_for 20 sh -c '! xdotool search --onlyvisible --name "^Information$" >/dev/null' || fail "About did not close"

open_from_system_menu 1 '^Memory Editor$'
editor=$window
expect_said 60 "Memory Editor" "the memory editor's title"
expect_said 60 "Her memory, one entry a line" "the memory text's description"
focus "$editor"
xdotool key ctrl+Home
for line in 2 3; do
    text=$(sed -n "${line}p" "$folder/memory.txt" | tr -d '\r')
    expect_read_after Down Up "$(words_of "$text")" "memory line $line, '$text'"
done
mark_now
xdotool type --delay 60 "zebra "
expect_said 60 "^zebra$" "the word typed into the memory"
echo "PASS"
