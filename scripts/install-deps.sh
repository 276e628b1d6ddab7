#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vessa need; only missing ones are fetched.
set -euo pipefail

packages=(
    g++ clang-14 libclang-rt-14-dev cmake make pkg-config
    # For the sanitized run: the C library's own function names (leak suppressions match them) and the symbolizer.
    libc6-dbg llvm-14
    # The private headers let the window tests switch Qt's accessibility on without a screen reader.
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-wayland libgl-dev
    libjpeg-dev libespeak-ng-dev espeak-ng-data libspeechd-dev libicu-dev
    speech-dispatcher speech-dispatcher-espeak-ng
    libgtest-dev libbenchmark-dev
    xvfb xauth xdotool xclip x11-utils pulseaudio pulseaudio-utils libx11-dev
    orca at-spi2-core dbus-x11 openbox libglib2.0-bin
    mutter dbus-daemon dbus-bin python3-gi gir1.2-glib-2.0 gir1.2-atspi-2.0
    desktop-file-utils appstream fonts-dejavu-core
    dpkg-dev file imagemagick lintian man-db
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -q \
    --no-install-recommends "${missing[@]}"
