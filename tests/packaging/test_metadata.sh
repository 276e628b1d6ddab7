#!/usr/bin/env bash
# The files that present Vessa to the desktop and to software centres pass their validators without a single
# remark, agree with each other on names, and announce the version being built.
# Usage: test_metadata.sh <packaging folder> <version>
set -euo pipefail
packaging=$1
version=$2
app_id=io.github.vessa.Vessa
desktop="$packaging/$app_id.desktop"
metainfo="$packaging/$app_id.metainfo.xml"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# desktop-file-validate exits 0 even for errors it calls "fatal in the future", so any output at all fails.
remarks=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $remarks"
[ -z "$remarks" ] || fail "desktop-file-validate: $remarks"

# Only pedantic notes are allowed (the reverse-DNS id has capitals on purpose); errors, warnings and infos are not.
remarks=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $remarks"
if grep -E '^[EWI]:' <<<"$remarks"; then
    fail "appstreamcli has remarks: $remarks"
fi

field() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(field Exec)" = vessa ] || fail "the desktop entry does not start the vessa command: $(field Exec)"
[ "$(field Icon)" = "$app_id" ] || fail "the desktop entry names icon $(field Icon)"
grep -qF "<id>$app_id</id>" "$metainfo" || fail "the metainfo has another id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"

# Software centres show the first release as the current one.
newest=$(grep -o -m 1 '<release [^>]*version="[^"]*"' "$metainfo" | sed 's/.*version="\([^"]*\)"/\1/')
[ "$newest" = "$version" ] || fail "the newest release in the metainfo is $newest, the program is $version"

# An icon theme ignores an icon whose pixels do not match its size folder; transparency gives the rounded corners.
for size in 48 64 128 256; do
    icon="$packaging/icons/$size/$app_id.png"
    [ -f "$icon" ] || fail "no $size pixel icon"
    kind=$(file -b "$icon")
    [[ $kind == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] || fail "$icon is $kind"
done
echo "PASS"
