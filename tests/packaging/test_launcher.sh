#!/usr/bin/env bash
# The launcher, started as from a desktop menu (no terminal, no input): it prepares the user's data folder, keeps
# the user's own files, copies in the shipped ones that are missing, and starts the program in that folder.
# Usage: test_launcher.sh <launcher> <real program> <manual page> <version>
LAUNCHER=$1
VESSA=$2
MANUAL=$3
VERSION=$4
# shellcheck source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
unset DISPLAY
data="$source_dir/data"

# A stand-in for the program that records where it was started; the space in its name must not matter either.
fake_dir="$work/fake bin"
fake="$fake_dir/fake vessa"
mkdir -p "$fake_dir"
cat >"$fake" <<'END'
#!/bin/sh
printf '%s\n' "${GLIBC_TUNABLES-}" >"$VESSA_TEST_CWD.tunables"
pwd >"$VESSA_TEST_CWD"
END
chmod +x "$fake"
export VESSA_TEST_CWD="$work/cwd"

launch() { # launch <command...>: runs without a terminal and waits for it
    rm -f "$VESSA_TEST_CWD"
    setsid -w "$@" </dev/null >"$work/launcher.out" 2>&1 || fail "the launcher failed: $(cat "$work/launcher.out")"
    [ -f "$VESSA_TEST_CWD" ] || fail "the program was not started"
}

# --help and --version answer without touching the data folder, and the summary offers the options the manual
# page describes, no more and no fewer.
for option in --help --version; do
    "$LAUNCHER" "$option" >"$work/$option.out" 2>&1 || fail "vessa $option failed: $(cat "$work/$option.out")"
done
[ ! -e "$folder" ] || fail "vessa --help or --version made the data folder"
[ "$(cat "$work/--version.out")" = "vessa $VERSION" ] || fail "vessa --version says $(cat "$work/--version.out")"
grep -q '^Usage: vessa ' "$work/--help.out" || fail "vessa --help has no usage line: $(cat "$work/--help.out")"
options() { grep -oE -- '--[a-z]+' | sort -u; }
diff <(options <"$work/--help.out") <(grep -E '^\.(B|BI) ' "$MANUAL" | sed 's/\\-/-/g' | options) ||
    fail "vessa --help and vessa(1) offer different options (< --help, > the manual page)"
man_text=$(MANWIDTH=80 man -l "$MANUAL" 2>"$work/man.err") || fail "man cannot show vessa(1): $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man warns about vessa(1): $(cat "$work/man.err")"
grep -qF "Vessa $VERSION" <<<"$man_text" || fail "vessa(1) does not name version $VERSION"
if "$LAUNCHER" --no-such-option >"$work/unknown.out" 2>&1; then
    fail "an unknown option was accepted"
fi

# A user who has changed help.txt and lost vessa3.jpg; $folder lies under a path with a space.
mkdir -p "$folder"
cp "$data"/* "$folder/"
rm "$folder/vessa3.jpg"
printf 'my own help\n' >"$folder/help.txt"
launch "$LAUNCHER" --program "$fake" --data "$data"
[ "$(cat "$VESSA_TEST_CWD")" = "$folder" ] || fail "started in $(cat "$VESSA_TEST_CWD"), not in $folder"
[ "$(cat "$folder/help.txt")" = "my own help" ] || fail "the user's help.txt was overwritten"
cmp -s "$data/vessa3.jpg" "$folder/vessa3.jpg" || fail "the missing vessa3.jpg was not copied"

# Large blocks in huge pages, with the user's own C library settings kept after the launcher's.
for user in "" "glibc.malloc.check=0"; do
    launch env GLIBC_TUNABLES="$user" "$LAUNCHER" --program "$fake" --data "$data"
    expected="glibc.malloc.hugetlb=1${user:+:$user}"
    [ "$(cat "$VESSA_TEST_CWD.tunables")" = "$expected" ] ||
        fail "GLIBC_TUNABLES was '$(cat "$VESSA_TEST_CWD.tunables")', not '$expected'"
done

# Unset, empty and relative XDG_DATA_HOME all mean ~/.local/share; a relative one must not land in the current
# folder.
default_folder="$HOME/.local/share/vessa"
for setting in unset empty relative; do
    rm -rf "$HOME/.local" "$work/relative"
    case $setting in
    unset) environment=(env -u XDG_DATA_HOME) ;;
    empty) environment=(env XDG_DATA_HOME=) ;;
    relative) environment=(env XDG_DATA_HOME=relative/share) ;;
    esac
    (cd "$work" && launch "${environment[@]}" "$LAUNCHER" --program "$fake" --data "$data")
    [ "$(cat "$VESSA_TEST_CWD")" = "$default_folder" ] ||
        fail "XDG_DATA_HOME $setting: started in $(cat "$VESSA_TEST_CWD")"
    for file in "$data"/*; do
        cmp -s "$file" "$default_folder/$(basename "$file")" || fail "XDG_DATA_HOME $setting: $file was not copied"
    done
    [ ! -e "$work/relative" ] || fail "a relative XDG_DATA_HOME was used"
done

# A program named by a relative path is found from where the launcher was started.
(cd "$fake_dir/.." && launch "$LAUNCHER" --program "./fake bin/fake vessa" --data "$data")
[ "$(cat "$VESSA_TEST_CWD")" = "$folder" ] || fail "a relative --program started in $(cat "$VESSA_TEST_CWD")"

# The real program: it creates log.txt in its current folder at start. The launcher replaces itself with the
# program, so the process started here is the program.
rm -rf "$folder"
mkdir -p "$folder"
printf 'my own help\n' >"$folder/help.txt"
quiet_audio
QT_QPA_PLATFORM=offscreen setsid "$LAUNCHER" --program "$VESSA" --data "$data" </dev/null >"$work/vessa.out" 2>&1 &
pid=$!
pids+=("$pid")
wait_for 30 test -e "$folder/log.txt" || fail "the program did not start in $folder: $(cat "$work/vessa.out")"
kill -0 "$pid" || fail "the program ended at once: $(cat "$work/vessa.out")"
[ "$(readlink "/proc/$pid/cwd")" = "$folder" ] || fail "the program runs in $(readlink "/proc/$pid/cwd")"
[ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$VESSA")" ] || fail "the launcher did not hand over to the program"
[ "$(cat "$folder/help.txt")" = "my own help" ] || fail "the user's help.txt was overwritten"
cmp -s "$data/vessa0.jpg" "$folder/vessa0.jpg" || fail "vessa0.jpg was not copied"
kill "$pid"
echo "PASS"
