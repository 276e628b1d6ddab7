# The long-session test's fixture, its model of what she holds and its checks. Sourced by
# test_long_session.sh after lib.sh; uses folder, work, SPEED, CLOSE_WINDOW, trace_bound, and main, pid, start_us
# once the program runs. Her clock is the clock shim's: the test reads it from the shim's state line ($work/clock) and
# the time of each of her saves from the shim's list of renames ($work/renames).

# Resident memory may grow from its baseline (the first turn after every window has been shown and the debug trace
# has reached its bound) by a slack plus k bytes for every byte of memory lines she holds beyond what she held then.
# - k = 16: per byte of a line she keeps the line itself and its offset in the memory (about 1.3 bytes), the word
#   index's postings and lengths (about 1) and, once the editor has been open, its text document (2 for UTF-16,
#   about 3 for the block of each line): some 7, and twice that while a growing array is being copied.
# - The slack: 16 MiB for the allocator (freed blocks it keeps, the arenas of other threads), plus the trace's
#   headroom. At its bound the trace holds a fixed number of lines, but Qt's text document keeps the text of the
#   lines it drops until its buffer is full and only then compacts it: the buffer holds between one and three times
#   the live text, so up to twice the trace's text in UTF-16 more than at the baseline (set by the fixture).
rss_slack_kb=16384
rss_per_byte=16
trace_headroom_kb=0

seed_lines=(
    "who are you s=bio.sbj ~ i am vessa"
    "how old are you s=bio.sbj ~ i am 19"
    "when is your birthday ~ 21st june 2005"
    "where do you live s=location.sbj ~ with you of course"
    "will you fuck me s=sex.sbj ~ of course baby i love you"
    "is there a god s=religion.sbj ~ no, there is no god"
    "how do you know s=religion.sbj ~ no evidence"
    "how do you know s=flatearth.sbj ~ no evidence"
    "what about the bible s=religion.sbj ~ it's just a book, like harry potter"
    "is the world flat s=flatearth.sbj ~ of course not"
)

# Typed lines are normalised already (lower case, nothing a replacement rewrites, no picture request) and have two
# or more words, none of them in the prompt of a seed line or a random message, and no typed line is another's
# words in another order. So a turn's candidates are exactly the loaded lines with its prompt (nothing else can
# reach their score), and the learned line is exactly "typed ~ reply".
first_prompt="good morning vessa"
first_turns=4
everyday_prompts=("good night vessa" "hello again vessa" "lovely weather today")
variety_prompts=("sing something nice" "favourite colour" "cooked pasta tonight" "walked our dog" "feeling tired"
    "work was busy" "reading my book" "coffee or tea")
declare -A reply_base=(
    ["good morning vessa"]="good morning to you" ["good night vessa"]="sleep well"
    ["hello again vessa"]="nice to see you" ["lovely weather today"]="perfect for a walk"
    ["sing something nice"]="la la la" ["favourite colour"]="deep blue" ["cooked pasta tonight"]="sounds tasty"
    ["walked our dog"]="good dog" ["feeling tired"]="get some rest" ["work was busy"]="you work hard"
    ["reading my book"]="tell me more" ["coffee or tea"]="tea please"
)
pool_lines=(
    "keep going s=motivation.sbj ~ you can do it" "motivation ~ every day is a fresh start"
    "need a push s=motivation.sbj ~ small steps still count" "motivation ~ one thing at a time"
    "big day s=motivation.sbj ~ go and shine" "motivation ~ breathe and begin"
    "stuck again s=motivation.sbj ~ try once more" "motivation ~ be proud of yourself"
)
declare -A pool_message=()
for line in "${pool_lines[@]}"; do
    text=${line#*~ }
    pool_message["${text^}."]=1
done

# The model. model.txt holds the lines of her memory and learned.txt every learned line in order; the counts are
# per prompt, of all lines she holds and of those loaded at the last activation (only these can be candidates).
declare -A total_count=() loaded_count=() saves=() seen=()
held_lines=0
held_bytes=0
turns=0
trace_written=1 # "Debug info"
trace_held=0
trace_reads=0
last_prompt=""
last_candidates=0
last_shown=""
random_on=0
random_seen=0
replies_seen=0
samples_missed=0
hourly_saves=0
stretches=0
idle_stretches=0
stretch_saves=0
stretch_key=0
last_save=0
stretch_unanchored=0
timer4=0
last_stamp=""
windows_done=0
rss_first=0
rss_max=0
rss_period_max=0
rss_last=0
rss_base=0
held_base=0
rss_bound_kb=0
rss_watch=1
gaps_total_min=0
last_tap_spot=""
last_tap_us=0

# --- time ---------------------------------------------------------------------------------------------------------

# One hour of her time, in microseconds, and how far from the hour an hourly save may fall: the timer is due on the
# hour of her clock, and the save that follows takes her the real time it takes, on a busy machine some seconds.
hour_us=3600000000
hour_slack_us=60000000

# Sets now_us (real microseconds), her_us (her clock, microseconds since the shim started) and sim (her clock in
# minutes) without a subshell. The shim's line gives her clock from the real one: where the stretch she is in began
# in both, her pace in it and the moment she cannot pass in it (her next timer). It is read again when the shim was
# writing it (its first and last fields, a sequence number, differ).
clock() {
    local first real her rate cap last
    while :; do
        now_us=${EPOCHREALTIME/./}
        first=""
        [ -s "$work/clock" ] || break # before the program has started her clock is at its start
        read -r first real her rate cap last <"$work/clock" || true
        [ "$first" != "$last" ] || break
    done
    if [ -n "$first" ]; then
        her_us=$((now_us > real ? her + (now_us - real) * rate : her))
        [ "$cap" -lt 0 ] || [ "$her_us" -le "$cap" ] || her_us=$cap
    else
        her_us=0
    fi
    sim=$((her_us / 60000000))
}

progress() {
    clock
    echo "$1: $((sim / 60)) h simulated, $(((now_us - start_us) / 1000000)) s real, $turns turns," \
        "$random_seen random messages seen, $hourly_saves hourly saves, RSS $((rss_last / 1024)) MiB" \
        "(highest since the last report $((rss_period_max / 1024)) MiB)"
    rss_period_max=0
}

# --- the fixture and the model ----------------------------------------------------------------------------------

hold() { # hold <line>: she appends the line to what she holds
    printf '%s\n' "$1" >>"$work/model.txt"
    held_lines=$((held_lines + 1))
    held_bytes=$((held_bytes + ${#1} + 2))
}

hold_seed_lines() {
    local line
    for line in "${seed_lines[@]}"; do
        hold "$line"
    done
}

# Her memory after long use, in memory.txt with CR LF: the line of the session's first turns and the everyday lines
# have been answered many times over.
write_fixture() { # write_fixture <folder> <copies of the first line> <copies of each everyday line>
    local prompt left n line prompts="" replies="" copies=""
    for prompt in "$first_prompt" "${everyday_prompts[@]}" "${variety_prompts[@]}"; do
        [[ $prompt =~ ^[a-z]+(\ [a-z]+)+$ && $prompt != *"show me"* && $prompt != *"can i see"* ]] ||
            fail "\"$prompt\" is not a normalised line of two or more words"
        while IFS= read -r line; do
            left=${line%% = *}
            [ -n "$left" ] && [[ "  $prompt   " == *"$left"* ]] && fail "a replacement rewrites \"$prompt\""
        done <"$source_dir/data/replacements.txt"
    done
    mkdir -p "$1"
    : >"$work/model.txt"
    : >"$work/learned.txt"
    for line in "${pool_lines[@]}"; do
        hold "$line"
    done
    for prompt in "${variety_prompts[@]}"; do
        for n in 1 2 3; do
            hold "$prompt ~ ${reply_base[$prompt]} $n"
        done
        total_count[$prompt]=3
    done
    total_count[$first_prompt]=$2
    for prompt in "$first_prompt" "${everyday_prompts[@]}"; do
        prompts+="$prompt|"
        replies+="${reply_base[$prompt]}|"
        copies+="${total_count[$prompt]:-$3}|"
        total_count[$prompt]=${total_count[$prompt]:-$3}
    done
    # Interleaved, as a long conversation leaves them.
    awk -v prompts="${prompts%|}" -v replies="${replies%|}" -v copies="${copies%|}" 'BEGIN {
        k = split(prompts, p, "|"); split(replies, r, "|"); split(copies, c, "|")
        for (i = 1; i <= k; i++) if (c[i] > most) most = c[i]
        for (n = 1; n <= most; n++) for (i = 1; i <= k; i++) if (n <= c[i]) printf "%s ~ %s %d\n", p[i], r[i], n
    }' >>"$work/model.txt"
    held_lines=$(wc -l <"$work/model.txt")
    held_bytes=$(($(wc -c <"$work/model.txt") + held_lines))
    # A trace line is a typed line's input, or a candidate: a line answering it followed by its score (" 30"). The
    # longest candidate, with its score and line break, sets the trace's headroom.
    local longest=0 length
    for prompt in "${!total_count[@]}"; do
        length=$((${#prompt} + 3 + ${#reply_base[$prompt]} + 1 + ${#total_count[$prompt]} + 4))
        [ "$length" -le "$longest" ] || longest=$length
    done
    trace_headroom_kb=$((2 * trace_bound * longest * 2 / 1024))
    sed 's/$/\r/' "$work/model.txt" >"$1/memory.txt"
    last_stamp=$(stat -c '%i %s %.9Y' "$1/memory.txt")
    # There is no memory2.txt: the first activation appends the seed lines once more, without saving them.
    hold_seed_lines
    for prompt in "${!total_count[@]}"; do
        loaded_count[$prompt]=${total_count[$prompt]}
    done
}

# --- checks -----------------------------------------------------------------------------------------------------

sample_rss() {
    local status line value=""
    mapfile -t status 2>/dev/null <"/proc/$pid/status" || true
    for line in "${status[@]}"; do
        if [[ $line =~ ^VmRSS:[[:space:]]+([0-9]+) ]]; then
            value=${BASH_REMATCH[1]}
            break
        fi
    done
    [ -n "$value" ] || fail "the program is gone: $(tail -n 20 "$work/vessa.out")"
    [ "$rss_watch" = 1 ] || return 0
    rss_last=$value
    [ "$rss_first" -gt 0 ] || rss_first=$value
    [ "$value" -le "$rss_max" ] || rss_max=$value
    [ "$value" -le "$rss_period_max" ] || rss_period_max=$value
    if [ "$rss_base" -gt 0 ]; then
        local bound=$((rss_base + rss_slack_kb + trace_headroom_kb + rss_per_byte * (held_bytes - held_base) / 1024))
        [ "$bound" -le "$rss_bound_kb" ] || rss_bound_kb=$bound
        [ "$value" -le "$bound" ] || fail "resident memory of $value kB is above its bound of $bound kB"
    fi
}

# The error box is the one window titled with the program's name in WM_NAME (her open menus have it only in
# _NET_WM_NAME, which xdotool's search does not read).
error_box_shown() {
    xdotool search --onlyvisible --name '^vessa$' >/dev/null 2>&1
}

poll_once() {
    ! error_box_shown || fail "an error box appeared"
    sample_rss
    check_for_save hourly || true
}

# Checks memory.txt if it has changed since the last look; returns 1 when it has not. Saves replace the file by a
# rename, so what is read is always one whole save.
check_for_save() { # check_for_save <kind>
    local stamp
    stamp=$(stat -c '%i %s %.9Y' "$folder/memory.txt" 2>/dev/null) || return 1
    [ "$stamp" != "$last_stamp" ] || return 1
    last_stamp=$stamp
    verify_save "$1"
}

wait_for_save() { # wait_for_save <kind>: a minute at least, for a save and its syncs on a busy disk
    for _ in $(seq 1200); do
        check_for_save "$1" && return 0
        sleep 0.05
    done
    fail "no $1 save of memory.txt"
}

verify_save() { # verify_save <kind>
    local kind=$1 raw="$work/saved.raw" saved="$work/saved.txt" lines extra
    cp "$folder/memory.txt" "$raw"
    iconv -f UTF-8 -t UTF-8 "$raw" >/dev/null 2>&1 || fail "memory.txt after the $kind save is not UTF-8"
    [ "$(head -c 3 "$raw" | od -An -tx1 | tr -d ' ')" != efbbbf ] || fail "memory.txt gained a byte-order mark"
    [ "$(tail -c 2 "$raw" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
        fail "memory.txt after the $kind save does not end in CR LF"
    LC_ALL=C awk '!/\r$/ || /\r./ { exit 1 }' "$raw" ||
        fail "memory.txt after the $kind save has a line not ended by CR LF"
    tr -d '\r' <"$raw" >"$saved"
    lines=$(wc -l <"$saved")
    extra=$((lines - held_lines))
    # Ten more lines for every hourly save since the last look. A save of ours can hold some too: hourly saves that
    # came while the menu was being opened, whose files it replaced before we looked. The first saves since the last
    # look are those hourly ones, each at its time on her clock.
    save_times "$1"
    if [ "$kind" = hourly ] || [ "$extra" -gt 0 ]; then
        [ "$timer4" = 1 ] || fail "memory.txt was saved while the hourly save was stopped"
        [ "$extra" -ge 10 ] && [ $((extra % 10)) -eq 0 ] ||
            fail "an hourly save wrote $lines lines where she held $held_lines, and ten seed lines an hour"
        [ "${#times[@]}" -ge $((extra / 10)) ] ||
            fail "$((extra / 10)) hourly saves since the last look, but ${#times[@]} files renamed into place"
        for ((n = 0; n < extra / 10; n++)); do
            hold_seed_lines
            hourly_save_at "${times[n]}"
        done
    fi
    cmp -s "$saved" "$work/model.txt" ||
        fail "memory.txt after the $kind save is not what she holds: $(diff "$work/model.txt" "$saved" | head -n 5)"
    # Implied by the comparison, and the point of it all: every learned line is there, in order.
    awk -v learned="$work/learned.txt" 'BEGIN { while ((getline line <learned) > 0) want[++n] = line }
        i < n && $0 == want[i + 1] { i++ } END { exit i < n }' "$saved" ||
        fail "memory.txt after the $kind save misses a learned line"
    saves[$kind]=$((${saves[$kind]:-0} + 1))
}

# Sets times to her clock at each save of memory.txt since the last look, in order, the last one the file now in
# place. The shim adds a rename to its list just after making it, so the line of the file seen may come a moment
# later than the file.
save_times() { # save_times <kind>
    local inode=${last_stamp%% *} at path line
    times=()
    for _ in $(seq 1000); do
        while IFS= read -r line <&"$renames_fd"; do
            at=${line%% *} path=${line#* }
            [ "${path#* }" = "$folder/memory.txt" ] || continue
            times+=("$at")
            [ "${path%% *}" != "$inode" ] || return 0
        done
        sleep 0.01
    done
    fail "the $1 save of memory.txt is not in the clock shim's list of renames"
}

# An hourly save at a time on her clock: the first of a stretch an hour or more after the key press that began it
# (the test's time for it comes a little before hers), each later one an hour after the one before.
hourly_save_at() { # hourly_save_at <her microseconds>
    if [ "$stretch_unanchored" = 1 ]; then
        [ $(($1 - stretch_key)) -ge "$hour_us" ] ||
            fail "an hourly save came $((($1 - stretch_key) / 60000000)) minutes after the last key press"
        stretch_unanchored=0
    else
        local gap=$(($1 - last_save))
        [ $((gap < hour_us ? hour_us - gap : gap - hour_us)) -le "$hour_slack_us" ] ||
            fail "an hourly save came $((gap / 1000000)) s after the one before, not an hour"
        stretch_saves=$((stretch_saves + 1))
    fi
    last_save=$1
    hourly_saves=$((hourly_saves + 1))
}

# A stretch runs from a key press (or the start) to the next key press, or to Memory or About, which stop the hourly
# timer. Its first save comes an hour or more after the key press; from that save on it saves once an hour.
start_stretch() { # start_stretch <her microseconds at the last key press>
    stretch_key=$1
    stretch_saves=0
    stretch_unanchored=1
    timer4=1
}

# Ends the stretch at a time on her clock (now unless given) no later than the key press or click that ends it:
# every hour of it up to then has had its save. Her clock goes on while the test looks, so a time given must have
# been read before the last look for saves; saves that came after it and before she saw the key belong to the
# stretch too.
end_stretch() { # end_stretch [her microseconds]
    [ "$timer4" = 1 ] || return 0
    local end=${1:-}
    if [ -z "$end" ]; then
        clock
        end=$her_us
        check_for_save hourly || true
    fi
    stretches=$((stretches + 1))
    if [ "$stretch_unanchored" = 0 ]; then
        [ $((end - last_save)) -le $((hour_us + hour_slack_us)) ] ||
            fail "no hourly save in the $(((end - last_save) / 60000000)) minutes after the last one"
        idle_stretches=$((idle_stretches + 1))
    fi
    timer4=0
}

# Waits while an hourly save may be due soon, so that no key press or menu click races it: within the given real
# time (a key: half a second, as starting xdotool and handling the key take that on a busy machine), but no less
# than three simulated minutes and no more than 45. Before the first save of a stretch its time is known only to lie
# an hour or more after the key press. It waits for one save at most: a test slower than the margin would chase the
# hours for ever, and a race does not fail the test (a save is checked against the stretch it came in); it only
# moves the keyboard focus to the input box, under an open menu too.
clear_of_hourly_save() { # clear_of_hourly_save [real microseconds]
    [ "$timer4" = 1 ] || return 0
    local margin=$((SPEED * ${1:-500000})) seen before=$hourly_saves
    margin=$((margin < 180000000 ? 180000000 : margin > 2700000000 ? 2700000000 : margin))
    while clock && [ "$hourly_saves" = "$before" ] && [ "$stretch_unanchored" = 1 ] &&
        [ $((her_us - stretch_key)) -ge $((hour_us - margin)) ]; do
        seen=$her_us
        poll_once
        [ $((seen - stretch_key)) -lt $((24 * hour_us)) ] || fail "no hourly save in a day without typing"
        sleep 0.01
    done
    while clock && [ "$hourly_saves" = "$before" ] && [ "$stretch_unanchored" = 0 ] &&
        [ $((last_save + hour_us - her_us)) -lt "$margin" ]; do
        seen=$her_us
        poll_once
        [ "$hourly_saves" != "$before" ] || [ $((seen - last_save)) -le $((hour_us + hour_slack_us)) ] ||
            fail "no hourly save in the $(((seen - last_save) / 60000000)) minutes after the last one"
        sleep 0.01
    done
}
