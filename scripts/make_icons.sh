#!/usr/bin/env bash
# Makes Vessa's application icon from her start-up picture: packaging/icons/<size>/io.github.vessa.Vessa.png.
#
# The PNGs are committed, so building and packaging need no image tools; run this again only when
# data/vessa0.jpg changes. Needs ImageMagick's convert.
#
# Usage: scripts/make_icons.sh [picture] [output folder]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
picture="${1:-$root/data/vessa0.jpg}"
out_dir="${2:-$root/packaging/icons}"
convert="${CONVERT:-convert}"

# The picture is a 211x302 portrait; this square holds her head from the top of her hair to her chin, centred.
face='170x170+20+34'

for size in 48 64 128 256; do
    # Rounded corners give the icon the outline desktops expect; the radius keeps its proportion at every size.
    radius=$(((size * 5 + 16) / 32))
    mkdir -p "$out_dir/$size"
    # Each size is scaled straight from the crop rather than from a larger icon, which keeps the small ones sharp.
    # Without timestamps and metadata, the same ImageMagick writes the same files on every run.
    "$convert" "$picture" -crop "$face" +repage -filter Lanczos -resize "${size}x${size}!" \
        \( -size "${size}x${size}" xc:black -fill white \
        -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $radius,$radius" \) \
        -alpha off -compose CopyOpacity -composite \
        -strip -define png:exclude-chunks=date,time,tIME "PNG32:$out_dir/$size/io.github.vessa.Vessa.png"
done
