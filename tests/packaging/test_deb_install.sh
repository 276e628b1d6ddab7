#!/usr/bin/env bash
# The Debian package installs on this machine with apt-get, its desktop entry's command opens Vessa's window with
# the data in ~/.local/share/vessa of a fresh home, the window is one the entry claims, and the package removes
# cleanly. Needs root and apt-get; skipped (exit 77) without them, or when a vessa package is already installed.
# Usage: test_deb_install.sh <folder holding the package> <version>
DEB_DIR=$1
VERSION=$2
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "SKIP: installing the package needs root and apt-get"
    exit 77
fi
# shellcheck source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
app_id=io.github.vessa.Vessa
desktop=/usr/share/applications/$app_id.desktop

debs=("$DEB_DIR"/vessa_"$VERSION"*.deb)
[ -f "${debs[0]}" ] || fail "no package in $DEB_DIR"
deb=$(readlink -f "${debs[0]}")

# Another build tree's run of this test must not install or remove the package in the middle of this one.
exec 9>/tmp/vessa-package-test.lock
flock -w 900 9 || fail "another run kept the package test lock"
if dpkg-query -W -f='${Status}' vessa 2>/dev/null | grep -q 'ok installed'; then
    echo "SKIP: a vessa package is already installed here and is left alone; apt-get remove vessa to run this test"
    exit 77
fi

apt() {
    env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q "$@" >>"$work/apt.out" 2>&1
}
installed=false
remove_package() {
    if $installed; then
        apt remove vessa || echo "could not remove the vessa package: $(tail -n 20 "$work/apt.out")" >&2
    fi
}
trap 'remove_package; cleanup' EXIT

installed=true
apt install --no-install-recommends "$deb" || fail "apt-get install failed: $(tail -n 20 "$work/apt.out")"
[ -f "$desktop" ] || fail "no $desktop"

# As a desktop session starts it: the entry's command, found on the system PATH, without a terminal.
command=$(sed -n 's/^Exec=//p' "$desktop")
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
unset XDG_DATA_HOME
folder="$HOME/.local/share/vessa"
quiet_audio
start_x
PATH=/usr/local/bin:/usr/bin:/bin setsid sh -c "$command" </dev/null >"$work/vessa.out" 2>&1 &
pids+=($!)
wait_for 30 test -e "$folder/log.txt" || fail "log.txt did not appear in $folder: $(cat "$work/vessa.out")"
find_window 30 "^Vessa \\(V${VERSION//./\\.}\\)\$" || fail "the main window did not appear: $(cat "$work/vessa.out")"
pid=$(xdotool getwindowpid "$window")
pids+=("$pid")
[ "$(readlink "/proc/$pid/exe")" = /usr/libexec/vessa/vessa ] || fail "the window belongs to $(readlink "/proc/$pid/exe")"
[ "$(readlink "/proc/$pid/cwd")" = "$folder" ] || fail "the program runs in $(readlink "/proc/$pid/cwd")"
# Desktops group the window under the entry, and give it the entry's icon, by this class.
wm_class=$(xprop -id "$window" WM_CLASS)
[[ $wm_class == *\"$startup_class\"* ]] || fail "StartupWMClass=$startup_class does not match $wm_class"
for file in /usr/share/vessa/*; do
    cmp -s "$file" "$folder/$(basename "$file")" || fail "$(basename "$file") was not copied to $folder"
done
kill "$pid"

apt remove vessa || fail "apt-get remove failed: $(tail -n 20 "$work/apt.out")"
installed=false
! dpkg-query -W -f='${Status}' vessa 2>/dev/null | grep -q 'ok installed' || fail "vessa is still installed"
[ ! -e /usr/bin/vessa ] && [ ! -e /usr/libexec/vessa ] && [ ! -e "$desktop" ] || fail "files were left behind"
echo "PASS"
