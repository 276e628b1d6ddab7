#!/usr/bin/env bash
# `cmake --install` into a scratch root puts exactly the expected files in place, and the installed `vessa`
# command, reached through a symbolic link elsewhere, finds its program and shipped files and starts in the user's
# data folder.
# Usage: test_install.sh <build folder>
BUILD=$1
# shellcheck source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
unset DISPLAY
data="$source_dir/data"
app_id=io.github.vessa.Vessa

dest="$work/install root"
DESTDIR="$dest" cmake --install "$BUILD" --prefix /usr >"$work/install.out" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.out")"
root="$dest/usr"

expected=(
    bin/vessa
    libexec/vessa/vessa
    "share/applications/$app_id.desktop"
    "share/metainfo/$app_id.metainfo.xml"
    share/doc/vessa/copyright
    share/doc/vessa/changelog.gz
    share/man/man1/vessa.1.gz
)
for size in 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
# Every file of the data folder is shipped, so a new one cannot be forgotten by the install rules.
for file in "$data"/*; do
    expected+=("share/vessa/$(basename "$file")")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -printf '%P\n' | sort) ||
    fail "the installed files differ from the expected ones (< expected, > installed)"
find "$dest" -mindepth 1 -maxdepth 1 ! -name usr | grep . && fail "files were installed outside the prefix"
[ -x "$root/bin/vessa" ] || fail "bin/vessa is not executable"
[ -x "$root/libexec/vessa/vessa" ] || fail "libexec/vessa/vessa is not executable"
for file in "$data"/*; do
    cmp -s "$file" "$root/share/vessa/$(basename "$file")" || fail "share/vessa/$(basename "$file") differs"
done

# Started the way a user's own link to it would start it; with XDG_DATA_HOME unset the data goes to ~/.local/share.
mkdir -p "$work/my bin"
ln -s "$root/bin/vessa" "$work/my bin/vessa"
unset XDG_DATA_HOME
folder="$HOME/.local/share/vessa"
quiet_audio
QT_QPA_PLATFORM=offscreen setsid "$work/my bin/vessa" </dev/null >"$work/vessa.out" 2>&1 &
pid=$!
pids+=("$pid")
wait_for 30 test -e "$folder/log.txt" || fail "the installed program did not start in $folder: $(cat "$work/vessa.out")"
[ "$(readlink "/proc/$pid/exe")" = "$root/libexec/vessa/vessa" ] ||
    fail "the running program is $(readlink "/proc/$pid/exe")"
[ "$(readlink "/proc/$pid/cwd")" = "$folder" ] || fail "the program runs in $(readlink "/proc/$pid/cwd")"
for file in "$data"/*; do
    cmp -s "$file" "$folder/$(basename "$file")" || fail "$(basename "$file") was not copied to $folder"
done
kill "$pid"
echo "PASS"
