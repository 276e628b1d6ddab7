# The steps of the end-to-end tests under GNOME's compositor on Wayland: mutter headless with a virtual monitor, a
# session bus, the accessibility bus, and wayland_driver.py for keys (mutter's remote desktop) and for windows,
# menus and buttons (the accessibility tree). Sourced by a test before lib.sh: run_as_desktop_user comes first, the
# other steps after lib.sh has made the test's folder.

# A desktop session is never root's, and mutter and the program run as the user. As root, the test runs itself as
# nobody from a copy of what it needs that nobody may read (the build may lie in root's home), inside a session bus
# of its own; as anyone else, only inside the bus. Call first thing, with the test's arguments: returns only in the
# copy that runs the journeys.
run_as_desktop_user() { # run_as_desktop_user <test script> <program> [args...]
    local script=$1 program=$2
    shift 2
    if [ "${VESSA_WAYLAND_BUS:-}" = 1 ]; then
        return
    fi
    if [ "$(id -u)" != 0 ]; then
        exec env VESSA_WAYLAND_BUS=1 dbus-run-session -- "$script" "$program" "$@"
    fi
    local e2e stage status=0
    e2e=$(cd "$(dirname "$script")" && pwd)
    stage=$(mktemp -d /tmp/vessa-wayland.XXXXXX) # TMPDIR may lie where nobody cannot go
    mkdir -p "$stage/tree/tests"
    cp -r "$e2e" "$stage/tree/tests/e2e"
    cp -r "$e2e/../../data" "$stage/tree/data"
    cp "$program" "$stage/vessa"
    cp "$VESSA_LAUNCHER" "$stage/launcher"
    # A sanitized run's leak suppressions must be readable too.
    local lsan=${LSAN_OPTIONS:-}
    if [[ $lsan =~ (^|:)suppressions=([^:]+) ]]; then
        cp "${BASH_REMATCH[2]}" "$stage/lsan.supp"
        lsan=${lsan/"suppressions=${BASH_REMATCH[2]}"/"suppressions=$stage/lsan.supp"}
    fi
    chmod -R a+rX "$stage"
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -u XDG_RUNTIME_DIR VESSA_LAUNCHER="$stage/launcher" \
        LSAN_OPTIONS="$lsan" VESSA_WAYLAND_BUS=1 TMPDIR=/tmp \
        dbus-run-session -- "$stage/tree/tests/e2e/$(basename "$script")" "$stage/vessa" "$@" || status=$?
    rm -rf "$stage"
    exit "$status"
}

wayland_fail() {
    failure_logs+=("$work/mutter.log" "$work/driver.log")
    # A key that went to the wrong window can have ended the program; every check after it then fails.
    if exited; then
        echo "--- the program had ended, exit code $(cat "$work/exit_code")" >&2
    fi
    if [ -n "${window_list:-}" ]; then
        echo "--- windows on screen: $window_list" >&2
    fi
    fail "$@"
}

joined() { # joined <word>...: prints the words with a bar between them
    local out=$1 word
    shift
    for word in "$@"; do
        out+="|$word"
    done
    printf '%s' "$out"
}

# Sends the driver a command, its words as arguments; the words of the answer land in the array $answer. Returns 1
# when the driver says no (its reason in $answer).
# (No local IFS in these functions: bash 5.2 keeps a function's IFS for the EXIT trap when set -e ends the test
# inside it, and lib.sh's cleanup would then see its list of processes as one word.)
ask() {
    local reply=$1 word
    shift
    for word in "$@"; do
        reply+=$'\t'$word
    done
    printf '%s\n' "$reply" >&"${driver[1]}"
    IFS= read -r reply <&"${driver[0]}" || wayland_fail "the driver stopped: $(cat "$work/driver.log")"
    # Split by hand: read -a would drop empty words, and an empty text box is one.
    answer=()
    while [[ $reply == *$'\t'* ]]; do
        answer+=("${reply%%$'\t'*}")
        reply=${reply#*$'\t'}
    done
    answer+=("$reply")
    local verdict=${answer[0]}
    answer=("${answer[@]:1}")
    [ "$verdict" = ok ]
}

# Starts the compositor, the accessibility bus and the driver; sets $wayland_display.
start_wayland() {
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY
    wayland_display=vessa-wayland
    # Without key repeat: on a busy machine a key's release can come later than the repeat delay, and the
    # program would see the key typed again. The settings come from a file of the test's own.
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
    printf '[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n' >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
    GSETTINGS_BACKEND=keyfile mutter --wayland --no-x11 --headless --virtual-monitor 1280x800 \
        --wayland-display="$wayland_display" >"$work/mutter.log" 2>&1 &
    pids+=($!)
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
    pids+=($!)
    coproc driver { exec python3 -B "$(dirname "${BASH_SOURCE[0]}")/wayland_driver.py" 2>"$work/driver.log"; }
    pids+=("$driver_PID")
    # The remote desktop is the compositor's last step of starting up.
    ask start 120 || wayland_fail "no keyboard from the compositor: ${answer[*]}"
    test -S "$XDG_RUNTIME_DIR/$wayland_display" || wayland_fail "the compositor has no Wayland socket"
    wait_for 60 a11y_bus_up || wayland_fail "the accessibility bus did not start: $(cat "$work/at-spi.log")"
}

a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true'
}

# Starts the program through its launcher as a Wayland client that the accessibility bus can see; the exit code
# lands in $work/exit_code.
start_vessa_wayland() {
    (
        set +e
        QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$wayland_display" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
            "$VESSA_LAUNCHER" --program "$VESSA" --data "$source_dir/data" >"$work/vessa.out" 2>&1 &
        # The cleanup stops this shell; a program that hung must go with it, not live on after the test as nobody.
        # (The launcher execs the program.)
        program=$!
        trap 'kill "$program" 2>/dev/null; exit 1' TERM
        wait "$program"
        echo $? >"$work/exit_code"
    ) &
    pids+=($!)
}

# Succeeds when a window of this name is on screen; keeps the list in $window_list for a failure's report. Returns 2
# when the driver could not list the windows.
window_shown() { # window_shown <name>
    ask windows || return 2
    window_list=$(joined "${answer[@]}")
    local name
    for name in "${answer[@]}"; do
        [ "$name" = "$1" ] && return 0
    done
    return 1
}

# A look that failed shows no window gone.
window_gone() { # window_gone <name>
    local status=0
    window_shown "$1" || status=$?
    [ "$status" = 1 ]
}

# Sets the array $texts to what a window's text boxes hold, in order; a star before a text means that box has the
# keyboard focus. Keeps them for a failure's report in $texts_seen.
read_texts() { # read_texts <window>
    ask texts "$1" || return 1
    texts=("${answer[@]}")
    texts_seen=$(joined "${answer[@]}")
}

# Succeeds when a window's text boxes hold exactly these texts, in any order: the order of the accessibility tree
# is no promise of the program's.
texts_are() { # texts_are <window> <text>...
    local window=$1
    shift
    read_texts "$window" || return 1
    [ "$(printf '%s\n' "${texts[@]}" | sort)" = "$(printf '%s\n' "$@" | sort)" ]
}

# Says how far a test has come and when, for the log of a run that fails or is slow.
step() {
    echo "[${SECONDS}s] $*"
}

# Succeeds when this window alone is marked active. The compositor moves the keyboard to a window that has just
# been shown, or back from one that has closed, some time after the program's windows already say so on the
# accessibility bus; until the window it left is no longer active too, a key may still go there.
has_keyboard() { # has_keyboard <window>
    ask active && [ "${#answer[@]}" = 1 ] && [ "${answer[0]}" = "$1" ]
}

# Presses keys once the window has the keyboard: sent any sooner, Alt+F4 meant for a window just opened closes the
# main window, and with it the program.
press_keys() { # press_keys <window> <key>...
    local window=$1
    shift
    wait_for 20 has_keyboard "$window" || wayland_fail "the keyboard did not go to $window: active ${answer[*]}"
    ask keys "$@" || wayland_fail "keys $* were not sent: ${answer[*]}"
}

press_item() { # press_item <window> <name>...: a menu's item, a button
    ask press "$@" || wayland_fail "could not press $*: ${answer[*]}"
}

# Presses an item that ends the program, which then has no time to answer the press.
press_last_item() { # press_last_item <window> <name>...
    ask press "$@" || [[ ${answer[*]} == *"disconnected from message bus without replying"* ]] ||
        wayland_fail "could not press $*: ${answer[*]}"
}
