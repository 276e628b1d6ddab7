# Shared steps of the end-to-end tests: a private X server, a private home, the real program in a fresh folder.
# Sourced by each test; VESSA is the program under test, VESSA_LAUNCHER the launcher the build made (packaging/vessa in
# the build folder) unless a test starts none.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vessa-e2e.XXXXXX")
export HOME="$work/home"
# The launcher keeps the user's files in $XDG_DATA_HOME/vessa; a space in the path must not matter.
export XDG_DATA_HOME="$work/data home"
folder="$XDG_DATA_HOME/vessa"
mkdir -p "$HOME"
pids=()

# A desktop without Speech Dispatcher unless a test starts its own: the address names a socket nobody listens on,
# and the user configuration a started daemon would read says DisableAutoSpawn, so the program uses espeak-ng.
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
echo DisableAutoSpawn >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
export SPEECHD_ADDRESS="unix_socket:$work/speechd.sock"
speechd_log="$work/speechd-log/speech-dispatcher.log"

cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The logs whose last lines a failure shows; a test adds those of the servers it starts.
failure_logs=("$work/vessa.out" "$work/xvfb.log")

fail() {
    echo "FAIL: $*" >&2
    # What the program and the X server said is gone with the work folder, so a rare failure shows it here.
    local log
    for log in "${failure_logs[@]}"; do
        if [ -s "$log" ]; then
            echo "--- last lines of $(basename "$log"):" >&2
            tail -n 20 "$log" >&2
        fi
    done
    if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
        import -window root "$work/failure.png" 2>/dev/null && echo "screen kept in $work/failure.png" >&2
    fi
    exit 1
}

# Speech goes to a null ALSA device: accepted at once, so tests do not wait for the voice.
quiet_audio() {
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
}

# Starts an X server on a display number of its own. With -displayfd alone every server takes the lowest free number,
# and a number that the server of a test that has just ended is still giving up can be handed out again: the new
# program then reached the old server's socket and failed with "could not connect to display :0".
start_x() {
    local fd_file="$work/display" display xvfb
    for _ in $(seq 10); do
        display=$((100 + RANDOM % 30000))
        if [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; then
            continue
        fi
        : >"$fd_file"
        # -noreset: by default the server resets when its last client leaves, and a program that connects during
        # the reset (the window search's xdotool comes and goes every tenth of a second while the program starts)
        # is dropped with "could not connect to display".
        Xvfb ":$display" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fd_file" 2>"$work/xvfb.log" &
        xvfb=$!
        # Ready once it has written its number; gone at once if another run took the number first.
        for _ in $(seq 100); do
            [ -s "$fd_file" ] && break
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$fd_file" ]; then
            pids+=("$xvfb")
            export DISPLAY=":$(cat "$fd_file")"
            return
        fi
        kill "$xvfb" 2>/dev/null || true
    done
    fail "Xvfb did not start"
}

# Starts the program through its launcher, which fills $folder with the shipped files; the exit code lands in
# $work/exit_code.
start_vessa() {
    (
        set +e
        QT_QPA_PLATFORM=xcb "$VESSA_LAUNCHER" --program "$VESSA" --data "$source_dir/data" >"$work/vessa.out" 2>&1 &
        # The cleanup stops this shell; a program that hung must go with it, not spin on after the test. (The
        # launcher execs the program.)
        program=$!
        trap 'kill "$program" 2>/dev/null; exit 1' TERM
        wait "$program"
        echo $? >"$work/exit_code"
    ) &
    pids+=($!)
}

wait_for() { # wait_for <seconds> <command...>
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        if "$@" 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Sets $window to the first visible window whose title matches; fails after the given seconds.
find_window() { # find_window <seconds> <title pattern>
    for _ in $(seq $(($1 * 10))); do
        window=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    return 1
}

# Without a window manager a window gets keys only once it is given the focus explicitly.
focus() {
    xdotool windowfocus --sync "$1"
}

# Clicks at a point of a window, counted from its top left corner.
click_in() { # click_in <window> <x> <y>
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

file_has() { grep -qF -- "$2" "$1"; }

exited() { [ -s "$work/exit_code" ]; }

# Speech goes to a PulseAudio null sink, which plays in real time: speaking takes as long as the words do.
real_time_audio() {
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --load="module-null-sink sink_name=silence" --load="module-native-protocol-unix" \
        >"$work/pulseaudio.log" 2>&1 &
    pids+=($!)
    wait_for 10 pactl info >/dev/null || fail "PulseAudio did not start: $(cat "$work/pulseaudio.log")"
}

# Starts a Speech Dispatcher of the test's own at $SPEECHD_ADDRESS: the system's configuration with espeak-ng,
# its sound to the real-time sink of real_time_audio (called first), and a log at its most detailed level, which
# records the texts it receives and the length of the sound made for each.
speech_dispatcher() {
    cp -r /etc/speech-dispatcher "$work/speechd-conf"
    printf '\nAudioOutputMethod "pulse"\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\nDefaultModule espeak-ng\n' \
        >>"$work/speechd-conf/speechd.conf"
    mkdir -p "$work/speechd-log"
    speech-dispatcher -s -c unix_socket -S "$work/speechd.sock" -L "$work/speechd-log" -l 5 -t 0 \
        -C "$work/speechd-conf" >"$work/speechd.out" 2>&1 &
    pids+=($!)
    wait_for 60 test -S "$work/speechd.sock" || fail "Speech Dispatcher did not start: $(cat "$work/speechd.out")"
}

# Prints the texts Speech Dispatcher received, one a line.
speech_received() {
    sed -n 's/.*Queueing message |\(.*\)| with priority.*/\1/p' "$speechd_log"
}

# Under pipefail, grep -q could stop reading early and fail the pipeline with the writer's SIGPIPE.
speech_received_has() { speech_received | grep -xF -- "$1" >/dev/null; }
speech_received_any() { [ -n "$(speech_received)" ]; }

# Prints the length in milliseconds of the sound made for the message with this text.
speech_length_ms() { # speech_length_ms <text>
    awk -v queued="Queueing message |$1|" '
        index($0, "Queueing message |") { counting = index($0, queued) > 0 }
        counting && /Got audio parameter sample_rate/ { rate = $NF }
        counting && /Got audio parameter num_samples/ { seconds += $NF / rate }
        END { printf "%d\n", seconds * 1000 }' "$speechd_log"
}

# Her open menu is the one window of hers that bypasses the window manager (override-redirect).
menu_open() {
    local candidate
    for candidate in $(xdotool search --onlyvisible --class '^vessa$' 2>/dev/null); do
        ! xwininfo -id "$candidate" | grep 'Override Redirect State: yes' >/dev/null || return 0
    done
    return 1
}
menu_closed() { ! menu_open; }
# Opens the System menu of $window; it opens once she is free, after any words she is saying.
open_system_menu() {
    click_in "$window" 25 10
    wait_for 30 menu_open || fail "the System menu did not open"
}
# Opens the System menu and picks an item by moving from the top (Down) or the bottom (Up) of the list.
system_menu() { # system_menu <key...>
    open_system_menu
    xdotool key "$@" Return
}
# Prints the dark pixels of the transcript, her upper text box, in the main window $window, how far right they reach
# and a hash of all its pixels.
transcript_pixels() {
    local WINDOW WIDTH HEIGHT X Y SCREEN
    eval "$(xdotool getwindowgeometry --shell "$window")"
    "${VESSA_WINDOW_PIXELS:?names the window_pixels tool of the build}" "$window" 160 $((HEIGHT - 304)) \
        $((WIDTH - 170)) 140
}
# Her greeting shows in the transcript; the input box has the keyboard focus from then on. Before it the transcript
# says "Messages will appear here.", 26 characters that reach some 210 pixels; a greeting has at most 15.
greeting_shown() {
    local pixels dark reach
    pixels=$(transcript_pixels) && read -r dark reach _ <<<"$pixels" && [ "$dark" -gt 0 ] && [ "$reach" -lt 170 ]
}
# The transcript shows something other than it did (a hash from transcript_pixels).
transcript_changed() { # transcript_changed <hash>
    local pixels
    pixels=$(transcript_pixels) && [ "${pixels##* }" != "$1" ]
}

type_line() {
    focus "$window"
    xdotool type --delay 30 "$1"
    xdotool key Return
}

keys_of() { # keys_of <text>: sets $keys to the key names that type a text, a space being "space"
    local text=$1 i
    keys=()
    for ((i = 0; i < ${#text}; i++)); do
        if [ "${text:i:1}" = " " ]; then
            keys+=(space)
        else
            keys+=("${text:i:1}")
        fi
    done
}
