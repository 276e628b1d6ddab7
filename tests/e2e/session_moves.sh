# A user's moves in the long session: clicks, menus, windows, copies, turns and the day's plan. Sourced by
# test_long_session.sh after session_lib.sh, whose model and checks they keep up to date.

begin_session() {
    local WIDTH HEIGHT X Y SCREEN
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # Her window: a left column 144 wide, then the transcript (154 high) over the input box; the strip that opens
    # the debug window lies along the bottom of the left column, 27 high.
    memo1_x=$((151 + (WIDTH - 151) / 2))
    memo1_y=$((HEIGHT - 312 + 70))
    memo2_x=$memo1_x
    memo2_y=$((HEIGHT - 70))
    panel7_x=70
    panel7_y=$((HEIGHT - 14))
    root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
    exec {log_fd}<"$folder/log.txt"
    exec {renames_fd}<"$work/renames"
    start_stretch 0 # the greeting starts the hourly timer
    sample_rss
    focus "$main"
}

# Clicks at a point of a window at once; lib.sh's click_in waits 100 ms after it, minutes of her time. Two presses
# on one spot within the double-click interval would make the second a double click, which the menu bar ignores;
# the interval is real time (Qt compares the X server's timestamps), so a second tap there waits it out.
tap() { # tap <window> <x> <y>
    local spot="$1 $2 $3"
    if [ "$spot" = "$last_tap_spot" ]; then
        while clock && [ $((now_us - last_tap_us)) -lt 450000 ]; do
            sleep 0.02
        done
    fi
    xdotool mousemove --window "$1" "$2" "$3" click --delay 0 1
    clock
    last_tap_spot=$spot
    last_tap_us=$now_us
}

menu_item() { # menu_item <n>: picks the n-th item of the System menu
    local keys=()
    for ((n = 0; n < $1; n++)); do
        keys+=(Down)
    done
    focus "$main"
    tap "$main" 25 10
    wait_for 30 menu_open || fail "the System menu did not open"
    xdotool key "${keys[@]}" Return
    wait_for 30 menu_closed || fail "the System menu stayed open"
    [ "$1" != 3 ] || random_on=$((1 - random_on))
}

# Back in the main window from one of her others: its activation reloads memory.txt, which held what she held.
back_to_main() {
    local prompt
    focus "$main"
    for prompt in "${!total_count[@]}"; do
        loaded_count[$prompt]=${total_count[$prompt]}
    done
}

window_closed() { # window_closed <title pattern>
    ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}

close_window() { # close_window <window> <title pattern>
    "$CLOSE_WINDOW" "$1" || fail "the window $2 could not be asked to close"
    wait_for 10 window_closed "$2" || fail "the window $2 stayed open"
}

# Takes a selection from the program with a marker text and waits until the marker is in place (xclip forks before
# it takes the selection); the program then holds no copy of what it had put there.
selection_marker() { # selection_marker <clipboard|primary>
    # Its stderr is nobody's: it outlives the test's X server and would only say so.
    printf 'no copy yet' | xclip -selection "$1" -i 2>/dev/null
    for _ in $(seq 1000); do # ten seconds at least: starting xclip takes a while on a busy machine
        [ "$(xclip -o -selection "$1" 2>/dev/null)" != "no copy yet" ] || return 0
        sleep 0.01
    done
    fail "xclip did not take the $1 selection"
}

# Copies the whole text of the box at a point into $work/copied; fails when no copy came in time.
copy_text() { # copy_text <window> <x> <y> [seconds, default 1]
    selection_marker clipboard
    tap "$1" "$2" "$3"
    xdotool key --delay 1 ctrl+a ctrl+c
    local start
    for _ in $(seq $((${4:-1} * 50))); do
        xclip -o -selection clipboard >"$work/copied" 2>/dev/null || true
        IFS= read -r -n 11 start <"$work/copied" || true
        [ "$start" = "no copy yet" ] || return 0
        sleep 0.01
    done
    return 1
}

# Reads the transcript box. Called once a key has been typed into the input box, which stops the random messages
# and postpones the hourly save, so the box holds still and the keyboard focus stays in the transcript.
sample_transcript() {
    local copied
    if ! copy_text "$main" "$memo1_x" "$memo1_y"; then
        samples_missed=$((samples_missed + 1))
        return
    fi
    copied=$(<"$work/copied")
    if [ -n "${pool_message[$copied]:-}" ]; then
        random_seen=$((random_seen + 1))
        seen[$copied]=1
    elif [ "$copied" = "$last_shown" ]; then
        replies_seen=$((replies_seen + 1))
    elif [ "$turns" -gt 0 ] || ! [[ $copied =~ ^Good\ (morning\.|afternoon\.|evening\.\ )$ ]]; then
        fail "the transcript shows \"$copied\", neither her last reply \"$last_shown\" nor a random message"
    fi
}

# Sets $line to the next line of log.txt, waiting for it (half a minute at least: a turn over a large memory and a
# full debug trace takes seconds on a busy machine); log_fd reads the log from where the last call stopped.
next_log_line() {
    local chunk="" rest=""
    for _ in $(seq 6000); do
        if IFS= read -r chunk <&"$log_fd"; then
            line=$rest$chunk
            return 0
        fi
        rest+=$chunk # a line not yet complete
        sleep 0.005
    done
    return 1
}

turn() { # turn <typed line> [look]: types a line and Enter; with "look", reads the transcript on the way
    local prompt=$1 line reply keys key_at
    clear_of_hourly_save
    clock
    key_at=$her_us
    if [ "${2:-}" = look ]; then
        # The first key stops the random messages: the transcript then shows what she said last.
        xdotool key "${prompt:0:1}"
        sample_transcript
        tap "$main" "$memo2_x" "$memo2_y"
        keys_of "${prompt:1}"
    else
        # A turn leaves the keyboard focus in the input box, and so does an hourly save.
        keys_of "$prompt"
    fi
    xdotool key --delay 1 "${keys[@]}" Return
    next_log_line || fail "the turn for \"$prompt\" left no log line"
    # An hourly save that came before she saw the first key belongs to the stretch the key ended.
    check_for_save hourly || true
    end_stretch "$key_at"
    start_stretch "$key_at"
    line=${line%$'\r'}
    local head="user input:=  $prompt   bots response:= "
    [[ $line == "$head"* ]] || fail "unexpected log line: $line"
    reply=${line#"$head"}
    [[ $reply =~ ^${reply_base[$prompt]}\ [0-9]+$ ]] || fail "the reply to \"$prompt\" was \"$reply\""
    hold "$prompt ~ $reply"
    printf '%s\n' "$prompt ~ $reply" >>"$work/learned.txt"
    total_count[$prompt]=$((total_count[$prompt] + 1))
    last_candidates=${loaded_count[$prompt]}
    trace_written=$((trace_written + 1 + last_candidates))
    last_prompt=$prompt
    last_shown="${reply^}."
    turns=$((turns + 1))
    sample_rss
    # The baseline of resident memory: the first turn after every window has been shown once and the debug trace
    # has reached its bound, so that what is left to grow is what she holds.
    if [ "$rss_base" -eq 0 ] && [ "$windows_done" = 1 ] && [ "$trace_written" -ge "$trace_bound" ]; then
        rss_base=$rss_last
        held_base=$held_bytes
    fi
}

next_prompt() {
    if [ "$turns" -lt "$first_turns" ]; then
        prompt=$first_prompt
    elif [ $((RANDOM % 5)) -eq 0 ]; then
        prompt=${variety_prompts[RANDOM % ${#variety_prompts[@]}]}
    else
        prompt=${everyday_prompts[RANDOM % ${#everyday_prompts[@]}]}
    fi
}

wait_for_first_hourly_save() {
    while [ "$stretch_unanchored" = 1 ]; do
        poll_once
        sleep 0.02
    done
}

wait_until_min() { # wait_until_min <simulated minute>
    while clock && [ "$sim" -lt "$1" ]; do
        poll_once
        sleep 0.05
    done
}

# A burst of chat: a turn every two to six simulated minutes. Every fourth turn has a look at the transcript on the
# way and a look for error boxes and saves after it (a turn always samples resident memory); each look costs
# processes, and on a busy machine a process costs minutes of her time. The session's first turns are the ones
# that fill the debug trace.
chat_until() { # chat_until <simulated minute>
    local end=$1 next last
    focus "$main"
    tap "$main" "$memo2_x" "$memo2_y"
    next_prompt
    while clock && [ "$sim" -lt "$end" ]; do
        last=$sim
        if [ $((turns % 4)) -eq 0 ]; then
            turn "$prompt" look
            poll_once
        else
            turn "$prompt"
        fi
        next_prompt
        next=$((last + 2 + RANDOM % 5))
        while clock && [ "$sim" -lt "$next" ]; do
            sleep 0.01
        done
        gaps_total_min=$((gaps_total_min + sim - last))
    done
}

idle_until() { # idle_until <simulated minute>: she is left alone, the keyboard focus elsewhere
    # The desktop has the keyboard, as when the user works in another program: her caret stops blinking, which at
    # this speed would keep a core busy, and coming back is no activation (nothing is reloaded).
    xdotool mousemove 1279 799
    xdotool windowfocus --sync "$root"
    wait_until_min "$1"
}

# Reads the whole debug trace (Ctrl+A Ctrl+C) and checks it against the lines written to it. Qt turns a copy into
# HTML, Markdown and ODF as well as text, which takes seconds for a full trace, so the test does it only twice.
check_debug_trace() { # check_debug_trace <debug window>
    local first expected score
    copy_text "$1" 300 100 120 || fail "the debug trace could not be copied"
    # The program would go on holding copies of the whole trace while it owns the selections.
    selection_marker clipboard
    selection_marker primary
    { cat "$work/copied"; echo; } >"$work/trace.txt" # the copy has no line break after its last line
    trace_held=$(wc -l <"$work/trace.txt")
    expected=$((trace_written < trace_bound ? trace_written : trace_bound))
    [ "$trace_held" -eq "$expected" ] ||
        fail "the debug trace holds $trace_held lines where $trace_written were written (bound $trace_bound)"
    first=$(head -n 1 "$work/trace.txt")
    if [ "$trace_written" -gt "$trace_bound" ]; then
        [ "$first" != "Debug info" ] || fail "the debug trace kept its first line past the bound"
    else
        [ "$first" = "Debug info" ] || fail "the debug trace lost its first line within the bound"
    fi
    score=$((10 * $(wc -w <<<"$last_prompt")))
    [ "$(tail -n $((last_candidates + 1)) "$work/trace.txt" | head -n 1)" = "processsing  $last_prompt " ] ||
        fail "the debug trace does not end with the last turn's input"
    [[ "$(tail -n 1 "$work/trace.txt")" =~ ^$last_prompt\ ~\ ${reply_base[$last_prompt]}\ [0-9]+\ $score$ ]] ||
        fail "the debug trace does not end with the last turn's candidates"
    trace_reads=$((trace_reads + 1))
}

# The round of windows: the memory editor opened and saved, About opened and closed, the debug window opened and
# closed (its trace read when asked), and Random Messages switched on again, since the debug strip clears it.
windows_round() { # windows_round [read]
    local editor information debug
    clear_of_hourly_save 1500000 # opening the menu and picking Memory take about a second
    clock
    local clicked=$her_us
    menu_item 1
    wait_for_save Memory
    end_stretch "$clicked" # Memory and About stop the hourly save until the next key press
    find_window 10 '^Memory Editor$' || fail "the memory editor did not open"
    editor=$window
    focus "$editor"
    tap "$editor" 75 10 # Save and Exit
    wait_for_save "Save and Exit"
    wait_for 10 window_closed '^Memory Editor$' || fail "Save and Exit left the editor open"
    back_to_main
    poll_once

    menu_item 4
    find_window 10 '^Information$' || fail "About did not open the information window"
    information=$window
    close_window "$information" '^Information$'
    back_to_main
    poll_once

    tap "$main" "$panel7_x" "$panel7_y"
    find_window 10 '^Debug$' || fail "the strip did not open the debug window"
    debug=$window
    random_on=0
    focus "$debug"
    [ "${1:-}" != read ] || check_debug_trace "$debug"
    close_window "$debug" '^Debug$'
    back_to_main
    poll_once

    [ "$random_on" = 1 ] || menu_item 3
    windows_done=1
}

error_box_gone() { ! error_box_shown; }

# The watch for error boxes must see one when there is one: with help.txt a folder, About reports that it cannot
# read it. OK (Escape) closes the box and the program goes on.
error_box_is_seen() {
    local box
    mv "$folder/help.txt" "$work/help.txt"
    mkdir "$folder/help.txt"
    menu_item 4
    wait_for 10 error_box_shown || fail "no error box was seen for an unreadable help.txt"
    box=$(xdotool search --onlyvisible --name '^vessa$' | head -n 1)
    focus "$box"
    xdotool key Escape
    wait_for 10 error_box_gone || fail "OK did not close the error box"
    rmdir "$folder/help.txt"
    mv "$work/help.txt" "$folder/help.txt"
    find_window 10 '^Information$' || fail "the information window did not stay open"
    close_window "$window" '^Information$'
    back_to_main
}

# A chat's end: the key presses of a last turn start the hourly save and the random messages again.
last_word() {
    tap "$main" "$memo2_x" "$memo2_y"
    next_prompt
    turn "$prompt"
}

# The end of the session: a last round of windows with the full trace read, proof that an error box would be seen,
# a last turn, and Exit, whose save is then the only one to come.
finish() {
    rss_watch=0 # copying the full trace makes Qt build large documents for a moment; nothing of hers
    windows_round read
    error_box_is_seen
    last_word
    end_stretch
    window=$main
    system_menu Up # Exit
    wait_for 30 exited || fail "the program did not end after Exit"
    [ "$(cat "$work/exit_code")" = 0 ] || fail "exit code $(cat "$work/exit_code")"
    check_for_save Exit || fail "Exit did not save"
    [ "$rss_base" -gt 0 ] || fail "resident memory had no baseline: the debug trace never reached its bound"
}

report() {
    clock
    local kind saves_total=0 list=""
    for kind in "${!saves[@]}"; do
        saves_total=$((saves_total + saves[$kind]))
        list+="${list:+, }$kind ${saves[$kind]}"
    done
    echo "long session: $((sim / 60)) h simulated ($((sim / 1440)) d $((sim % 1440 / 60)) h) in" \
        "$(((now_us - start_us) / 1000000)) s real at ${SPEED}x"
    echo "turns: $turns, one every $((gaps_total_min / (turns > 0 ? turns : 1))) simulated minutes while chatting"
    echo "random messages seen: $random_seen of $((random_seen + replies_seen + samples_missed)) looks at the" \
        "transcript (${#seen[@]} of ${#pool_lines[@]} different ones; $samples_missed looks missed)"
    echo "saves checked: $saves_total ($list); hourly saves right in all $stretches stretches without typing," \
        "$idle_stretches of them with hourly saves"
    echo "memory lines held: $held_lines lines, $held_bytes bytes; learned: $(wc -l <"$work/learned.txt")"
    echo "debug trace: $trace_written lines written, $trace_held held at the last of $trace_reads reads" \
        "(bound $trace_bound)"
    echo "resident memory: first $((rss_first / 1024)) MiB, baseline $((rss_base / 1024)) MiB," \
        "last $((rss_last / 1024)) MiB, max $((rss_max / 1024)) MiB; bound: baseline + $((rss_slack_kb / 1024)) MiB" \
        "+ $((trace_headroom_kb / 1024)) MiB for the trace + $rss_per_byte x $((held_bytes - held_base)) bytes of lines" \
        "held since = $((rss_bound_kb / 1024)) MiB"
}
