#!/usr/bin/env bash
# Her voice as users meet it, with nothing pointed anywhere: the greeting, a reply and the farewell complete, and
# no message keeps the window from answering for longer than its sound and a short bound. The path is one of
#   autospawn-no-sound  Speech Dispatcher is installed and started on demand, but no sound server runs (a plain
#                       ALSA desktop): she gives it up after the greeting, says so once, and goes on with eSpeak NG
#   autospawn-sound     started on demand, playing through a sound server in real time
#   no-service          no Speech Dispatcher can be reached or started: eSpeak NG, in real time
VESSA=$1
WINDOW_PING=$2
VOICE_PATH=$3
source "$(dirname "$0")/lib.sh"

# A daemon started on demand outlives the program by design; the test's must not outlive the test.
# It is found by its socket, which lies in this test's folder.
autospawned() { pgrep -f -- "--socket-path $work/" 2>/dev/null; }
# One whose sound never opened can hang in its shutdown, waiting for the message it never played.
stop_autospawned() {
    local pid
    for pid in $(autospawned); do
        kill "$pid" 2>/dev/null || true
    done
    wait_for 10 test -z "$(autospawned)" && return
    for pid in $(autospawned); do
        kill -KILL "$pid" 2>/dev/null || true
    done
}
trap 'stop_autospawned; cleanup' EXIT

# The error box is the one window titled with the program's name in WM_NAME.
error_box_shown() { xdotool search --onlyvisible --name '^vessa$' >/dev/null 2>&1; }
error_box_gone() { ! error_box_shown; }

# The program's own default: no address and no configuration, so libspeechd starts the user's daemon.
speech_dispatcher_on_demand() {
    unset SPEECHD_ADDRESS
    rm -f "$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

case "$VOICE_PATH" in
autospawn-no-sound)
    speech_dispatcher_on_demand
    # No sound server, and none started on demand either; eSpeak NG plays through ALSA, here to a null device.
    mkdir -p "$XDG_CONFIG_HOME/pulse"
    echo "autospawn = no" >"$XDG_CONFIG_HOME/pulse/client.conf"
    quiet_audio
    ;;
autospawn-sound)
    real_time_audio
    speech_dispatcher_on_demand
    ;;
no-service)
    real_time_audio
    ;;
*) fail "unknown voice path $VOICE_PATH" ;;
esac

start_x
start_vessa
find_window 30 '^Vessa \(V1\.53\)$' || fail "the main window did not appear"
main_window=$window
status="$work/ping"
"$WINDOW_PING" "$main_window" "$status" &
pids+=($!)
figure() { awk -v name="$1" '{ for (i = 1; i < NF; i++) if ($i == name) print $(i + 1) }' "$status" 2>/dev/null; }
greeting_spoken() { [ "$(figure blocks)" -ge 1 ]; }

if [ "$VOICE_PATH" = autospawn-no-sound ]; then
    wait_for 60 error_box_shown || fail "no error box said that Speech Dispatcher was given up"
    box=$(xdotool search --onlyvisible --name '^vessa$' | head -n 1)
    focus "$box"
    xdotool key Return
    wait_for 20 error_box_gone || fail "OK did not close the error box"
    window=$main_window
else
    # The greeting holds the window while it is said; keys typed before it would be cleared with the input box.
    wait_for 60 greeting_spoken || fail "the greeting was not spoken: $(cat "$status")"
fi

# A turn; under a heavy load a first attempt can still fall before the greeting cleared the box, so it is repeated.
started=$(date +%s%N)
answered() { file_has "$folder/log.txt" "bots response:= i am vessa"; }
type_line "who are you"
if ! wait_for 30 answered; then
    type_line "who are you"
    wait_for 30 answered || fail "no reply"
fi
turn_ms=$((($(date +%s%N) - started) / 1000000))
! error_box_shown || fail "an error box appeared after the greeting"

started=$(date +%s%N)
system_menu Up
wait_for 60 exited || fail "the program did not end after Exit"
exit_ms=$((($(date +%s%N) - started) / 1000000))
[ "$(cat "$work/exit_code")" = 0 ] || fail "exit code $(cat "$work/exit_code")"
file_has "$folder/memory.txt" "who are you ~ i am vessa" || fail "the memory was not saved"
wait_for 20 test ! -e "/proc/${pids[-1]}" || true
longest_ms=$(figure longest_ms)

case "$VOICE_PATH" in
autospawn-*)
    [ -n "$(autospawned)" ] || fail "no Speech Dispatcher was started on demand"
    ;;
esac
if [ "$VOICE_PATH" != autospawn-no-sound ]; then
    # "Thank you for chatting, good bye for now." takes well over two seconds to say, and Exit waits for it.
    [ "$exit_ms" -ge 2000 ] || fail "Exit ended after ${exit_ms} ms: the farewell was not played"
fi
# The longest message here is the farewell: about 3 s of sound, at most 3 s to begin, and a busy machine's slack.
# Before Speech Dispatcher without sound was given up on, each message held the window for over 17 s.
[ "$longest_ms" -le 12000 ] || fail "the window did not answer for ${longest_ms} ms"
echo "PASS ($VOICE_PATH: window held at most ${longest_ms} ms, turn answered in ${turn_ms} ms, Exit took ${exit_ms} ms)"
