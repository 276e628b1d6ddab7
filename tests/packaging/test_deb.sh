#!/usr/bin/env bash
# CPack makes the Debian package from this build tree: named for the version and architecture, holding exactly the
# installed files with the right modes, and declaring what it needs to run.
# Usage: test_deb.sh <build folder> <output folder> <version>
BUILD=$1
OUT=$2
VERSION=$3
# shellcheck source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"
app_id=io.github.vessa.Vessa

rm -rf "$OUT"
mkdir -p "$OUT"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$OUT" >"$work/cpack.out" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.out")"
arch=$(dpkg --print-architecture)
debs=("$OUT"/vessa_"$VERSION"*_"$arch".deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "no single vessa_${VERSION}*_$arch.deb in: $(ls "$OUT")"
deb=${debs[0]}

control() { dpkg-deb -f "$deb" "$1"; }
[ "$(control Package)" = vessa ] || fail "package name $(control Package)"
[[ $(control Version) == "$VERSION"* ]] || fail "version $(control Version)"
[ "$(control Architecture)" = "$arch" ] || fail "architecture $(control Architecture)"
[[ $(control Maintainer) == *\ \<*@*\> ]] || fail "maintainer $(control Maintainer)"
[ -n "$(control Section)" ] || fail "no section"
[[ $(control Homepage) == https://* ]] || fail "homepage $(control Homepage)"
[ "$(control Description | wc -l)" -gt 1 ] || fail "no long description"

# The libraries come from dpkg-shlibdeps; the speech library's voices are a separate package it only loads at
# run time. Speech Dispatcher itself is only recommended: without it she speaks with espeak-ng.
depends=$(control Depends)
for needed in espeak-ng-data libespeak-ng1 libspeechd2 libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libc6; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
for recommended in speech-dispatcher qt6-wayland; do
    grep -qE "(^|, )$recommended( |,|$)" <<<"$(control Recommends)" ||
        fail "Recommends lacks $recommended: $(control Recommends)"
done

# Regular files only: owner, mode and path of each.
listing=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {print $1, $2, $6}' | sort -k3)
expected=(
    "-rwxr-xr-x root/root ./usr/bin/vessa"
    "-rwxr-xr-x root/root ./usr/libexec/vessa/vessa"
    "-rw-r--r-- root/root ./usr/share/applications/$app_id.desktop"
    "-rw-r--r-- root/root ./usr/share/metainfo/$app_id.metainfo.xml"
    "-rw-r--r-- root/root ./usr/share/doc/vessa/copyright"
    "-rw-r--r-- root/root ./usr/share/doc/vessa/changelog.gz"
    "-rw-r--r-- root/root ./usr/share/man/man1/vessa.1.gz"
)
for size in 48 64 128 256; do
    expected+=("-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
for file in "$source_dir"/data/*; do
    expected+=("-rw-r--r-- root/root ./usr/share/vessa/$(basename "$file")")
done
diff <(printf '%s\n' "${expected[@]}" | sort -k3) <(printf '%s\n' "$listing") ||
    fail "the package's files differ from the expected ones (< expected, > in the package)"

# The changelog is the metainfo's releases, newest first, and names this version.
changelog_version=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/vessa/changelog.gz | gzip -d |
    dpkg-parsechangelog -l - -S Version) || fail "the packaged changelog cannot be read"
[ "$changelog_version" = "$VERSION" ] || fail "the changelog's newest entry is $changelog_version, not $VERSION"

# Debian's own checks of a package, errors and warnings alike (the informational tags only advise).
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.out" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.out")"
echo "PASS: $(basename "$deb")"
echo "Depends: $depends"
echo "Recommends: $(control Recommends)"
