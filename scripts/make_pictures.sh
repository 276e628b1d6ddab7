#!/usr/bin/env bash
# Draws Vessa's portraits: data/vessa0.jpg ... data/vessa24.jpg and the built-in src/ui/builtin_picture.jpg.
#
# Every picture is drawn at twice its size from plain shapes and scaled down, which smooths the edges. The looks
# come from fixed tables, so the same ImageMagick gives the same files on every run. Needs ImageMagick's convert.
#
# Usage: scripts/make_pictures.sh [output folder for the numbered pictures] [path of the built-in picture]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data_dir="${1:-$root/data}"
builtin_picture="${2:-$root/src/ui/builtin_picture.jpg}"
convert="${CONVERT:-convert}"

# Final size of every picture; all drawing below is in units of half a pixel.
width=211
height=302

# Vessa herself stays the same from picture to picture: skin, eyes, lips.
skin='#f2cdb4'
skin_shadow='#dba88b'
skin_deep='#c98f72'
iris='#3f8f6b'
iris_dark='#245640'
lips='#c4505f'
lips_dark='#8e2a3a'
mouth_inside='#6e1f2b'
lash='#2a1712'
gold='#e6bd4f'

backgrounds=(
    '#fde2c8 #f4a7a0' '#cfe8f7 #8fb8e6' '#e6dcf7 #a99be0' '#d9f2e4 #8ccaa8' '#fff2c2 #f2b872'
    '#f7d6e6 #d58bb5' '#d3eef0 #6fb3bb' '#f0e6d8 #bca58a' '#e3e9f7 #7c8fc4' '#fbe3d3 #e58f74'
)
bokeh=('#fff5ec' '#f2fbff' '#fbf7ff' '#f4fff8' '#fffbe9' '#fff3f9' '#f1feff' '#fffaf2' '#f7f9ff' '#fff6f0')
hair_colours=('#4a2a18' '#1f1a22' '#8c3a1c' '#d4a855' '#6b3b21' '#b34a24' '#dcc79e' '#4b2747')
hair_lights=('#6e4028' '#3b3440' '#b0552c' '#ecc878' '#8c5433' '#d2683a' '#f3e6c8' '#6e3d69')
clothes=('#2f6f9f' '#b83a4b' '#3e8e5a' '#f0f0f0' '#6a4c9c' '#e08a2e' '#2b2b35' '#d96b9a' '#2e8a8a')
clothes_dark=('#245678' '#8e2c3a' '#2f6d45' '#c9c9c9' '#523a78' '#b36d22' '#15151c' '#b04f7a' '#216767')

# Prints an open curve for stroking. ImageMagick 6 closes a stroked path back to its start unless the path ends
# with a move, so one to the curve's own end point is added.
curve() {
    echo "path '$1 M ${1##* }'"
}

# Draws one portrait as ImageMagick drawing commands on standard output.
# Arguments: background hair_colour hair_style expression clothes_colour neckline accessory
portrait_mvg() {
    local bg=$1 hc=$2 style=$3 expression=$4 cc=$5 neckline=$6 accessory=$7
    local hair=${hair_colours[$hc]} hair_light=${hair_lights[$hc]}
    local cloth=${clothes[$cc]} cloth_dark=${clothes_dark[$cc]}

    # Soft discs of light behind her, placed by the background's number so each background has its own pattern.
    local b
    for b in 0 1 2 3; do
        local x=$(((bg * 97 + b * 131) % 422)) y=$(((bg * 53 + b * 89) % 300 + 20)) r=$((18 + (bg + b * 7) % 30))
        echo "fill-opacity 0.35 fill '${bokeh[$bg]}' circle $x,$y $((x + r)),$y"
    done
    echo "fill-opacity 1"

    # Hair behind the head and shoulders.
    echo "fill '$hair' stroke none"
    case $style in
    0) echo "path 'M 96,250 C 86,118 150,84 211,84 C 272,84 336,118 326,250 L 350,520 C 300,548 122,548 72,520 Z'" ;;
    1) echo "path 'M 100,240 C 94,112 150,88 211,88 C 272,88 328,112 322,240 L 336,372 C 290,392 132,392 86,372 Z'" ;;
    2)
        echo "circle 211,92 211,44"
        echo "path 'M 104,250 C 96,118 150,90 211,90 C 272,90 326,118 318,250 L 300,300 L 122,300 Z'"
        ;;
    3)
        echo "path 'M 104,250 C 96,118 150,88 211,88 C 272,88 326,118 318,250 L 300,300 L 122,300 Z'"
        echo "path 'M 300,150 C 372,170 380,300 352,420 C 346,460 322,500 300,520 C 318,440 322,330 292,230 Z'"
        ;;
    4) echo "path 'M 96,250 C 86,118 150,84 211,84 C 272,84 336,118 326,250 C 346,300 322,340 346,390 C 366,430 336,470 356,520 C 300,548 122,548 66,520 C 86,470 56,430 76,390 C 100,340 76,300 96,250 Z'" ;;
    esac

    # Shoulders and clothes; the neckline is cut back out in skin.
    echo "fill '$skin' ellipse 211,590 196,170 0,360"
    case $neckline in
    0)
        echo "fill '$cloth' ellipse 211,600 214,185 0,360"
        echo "fill '$cloth_dark' ellipse 211,600 214,185 200,230 ellipse 211,600 214,185 310,340"
        echo "fill '$skin' ellipse 211,418 56,40 0,360"
        ;;
    1)
        echo "fill '$cloth' ellipse 211,600 214,185 0,360"
        echo "fill '$cloth_dark' polygon 150,420 272,420 211,512"
        echo "fill '$skin' polygon 158,412 264,412 211,498"
        ;;
    2)
        echo "fill '$cloth' ellipse 211,720 300,240 0,360"
        echo "stroke '$cloth' stroke-width 12 stroke-linecap round line 148,424 140,500 line 274,424 282,500 stroke none"
        ;;
    esac
    echo "fill '$skin' rectangle 176,318 246,430"
    echo "fill '$skin_shadow' ellipse 211,350 34,26 0,360"
    if [[ $style == 4 || $style == 0 ]]; then
        # Long hair falls in front of the shoulders.
        echo "fill '$hair' path 'M 100,300 C 96,380 104,440 118,486 C 128,494 142,492 150,482 C 140,420 140,370 150,300 Z'"
        echo "fill '$hair' path 'M 322,300 C 326,380 318,440 304,486 C 294,494 280,492 272,482 C 282,420 282,370 272,300 Z'"
    fi

    # Ears, then the face.
    echo "fill '$skin' ellipse 121,258 15,25 0,360 ellipse 301,258 15,25 0,360"
    echo "fill '$skin_shadow' ellipse 123,260 6,13 0,360 ellipse 299,260 6,13 0,360"
    echo "fill '$skin' path 'M 118,236 C 118,118 304,118 304,236 C 304,322 252,366 211,366 C 170,366 118,322 118,236 Z'"
    echo "fill '#ff7d91' fill-opacity 0.25 circle 158,300 178,300 circle 264,300 284,300 fill-opacity 1"

    # Eyes: left and right centre, then the kind of eye the expression asks for.
    local eye
    for eye in 172 250; do
        local kind=open
        case $expression in
        1) kind=happy ;;
        2) [[ $eye == 250 ]] && kind=happy ;;
        4) kind=sleepy ;;
        esac
        # o points from the nose to the outer corner, so both eyes mirror each other.
        local o=$((eye < 211 ? -1 : 1))
        local ey=250 brow=$((250 - 30))
        [[ $expression == 3 ]] && brow=$((250 - 40))
        echo "stroke '$hair' stroke-width 6 stroke-linecap round fill none"
        curve "M $((eye - 22 * o)),$brow Q $eye,$((brow - 10)) $((eye + 24 * o)),$((brow + 4))"
        echo "stroke none"
        if [[ $kind == happy ]]; then
            echo "stroke '$lash' stroke-width 5 stroke-linecap round fill none"
            curve "M $((eye - 20)),$((ey + 4)) Q $eye,$((ey - 14)) $((eye + 20)),$((ey + 4))"
            echo "stroke none"
            continue
        fi
        local ry=14
        [[ $expression == 3 ]] && ry=17
        echo "fill '#fbf7f4' ellipse $eye,$ey 23,$ry 0,360"
        echo "fill '$iris' circle $eye,$((ey + 1)) $((eye + 13)),$((ey + 1))"
        echo "fill '$iris_dark' circle $eye,$((ey + 1)) $((eye + 6)),$((ey + 1))"
        echo "fill white circle $((eye + 4)),$((ey - 3)) $((eye + 7)),$((ey - 3))"
        if [[ $kind == sleepy ]]; then
            echo "fill '$skin' path 'M $((eye - 24)),$((ey - 16)) L $((eye + 24)),$((ey - 16)) L $((eye + 24)),$((ey - 1)) Q $eye,$((ey - 5)) $((eye - 24)),$((ey - 1)) Z'"
            echo "stroke '$lash' stroke-width 4 stroke-linecap round fill none"
            curve "M $((eye - 22)),$((ey - 1)) Q $eye,$((ey - 6)) $((eye + 23)),$((ey - 2))"
            echo "stroke none"
        else
            echo "stroke '$lash' stroke-width 5 stroke-linecap round fill none"
            curve "M $((eye - 24 * o)),$((ey + 2)) Q $eye,$((ey - ry - 12)) $((eye + 24 * o)),$((ey - 1))"
            curve "M $((eye + 21 * o)),$((ey - 4)) L $((eye + 31 * o)),$((ey - 11))"
            echo "stroke none"
        fi
    done

    # Nose and mouth.
    echo "stroke '$skin_deep' stroke-width 3 stroke-linecap round fill none"
    curve "M 214,262 Q 204,292 216,302"
    echo "stroke none"
    case $expression in
    0 | 2)
        echo "fill '$lips' path 'M 184,322 Q 211,352 238,322 Q 211,338 184,322 Z'"
        echo "stroke '$lips_dark' stroke-width 4 stroke-linecap round fill none $(curve "M 184,322 Q 211,338 238,322") stroke none"
        ;;
    1)
        echo "fill '$mouth_inside' path 'M 182,318 Q 211,322 240,318 Q 236,360 211,360 Q 186,360 182,318 Z'"
        echo "fill white path 'M 188,321 Q 211,324 234,321 Q 232,333 211,334 Q 190,333 188,321 Z'"
        echo "fill '#d9607a' ellipse 211,351 15,7 0,360"
        echo "stroke '$lips' stroke-width 4 fill none path 'M 182,318 Q 211,322 240,318 Q 236,360 211,360 Q 186,360 182,318 Z' stroke none"
        ;;
    3)
        echo "fill '$mouth_inside' ellipse 211,334 11,14 0,360"
        echo "stroke '$lips' stroke-width 5 fill none ellipse 211,334 12,15 0,360 stroke none"
        ;;
    4)
        echo "fill '$lips' path 'M 192,326 Q 211,340 232,322 Q 212,333 192,326 Z'"
        echo "stroke '$lips_dark' stroke-width 4 stroke-linecap round fill none $(curve "M 190,326 Q 212,334 234,320") stroke none"
        ;;
    esac

    # Hair over the forehead.
    echo "fill '$hair'"
    case $style in
    0 | 4) echo "path 'M 112,252 C 96,110 214,70 292,104 C 330,124 334,190 314,252 C 304,200 290,172 270,156 C 236,192 176,200 132,188 C 122,206 116,228 112,252 Z'" ;;
    1) echo "path 'M 108,262 C 92,104 330,104 314,262 C 306,214 298,190 286,176 C 250,196 172,196 136,176 C 124,190 114,214 108,262 Z'" ;;
    2 | 3) echo "path 'M 114,236 C 106,112 316,112 308,236 C 296,176 262,150 211,150 C 160,150 126,176 114,236 Z'" ;;
    esac
    echo "stroke '$hair_light' stroke-width 4 stroke-linecap round fill none"
    echo "$(curve "M 170,118 Q 200,104 240,110") $(curve "M 150,138 Q 160,124 178,120") stroke none"

    # One accessory, or none.
    case $accessory in
    1) echo "fill '$gold' circle 121,292 121,300 circle 301,292 301,300 fill '#fff3c4' circle 119,290 119,292 circle 299,290 299,292" ;;
    2)
        echo "stroke '$gold' stroke-width 3 fill none $(curve "M 168,392 Q 211,452 254,392") stroke none"
        echo "fill '#7fd3e6' circle 211,424 211,433"
        ;;
    3)
        local p
        for p in '0,-13' '12,-4' '8,11' '-8,11' '-12,-4'; do
            echo "fill '#ffd1e3' circle $((290 + ${p%,*})),$((150 + ${p#*,})) $((290 + ${p%,*} + 10)),$((150 + ${p#*,}))"
        done
        echo "fill '#f4c542' circle 290,150 290,157"
        ;;
    4)
        echo "stroke '#3a2a2a' stroke-width 4 fill none circle 172,252 172,280 circle 250,252 250,280"
        echo "$(curve "M 200,250 Q 211,242 222,250") line 144,248 124,242 line 278,248 298,242 stroke none"
        ;;
    5) echo "fill '#e8587a' path 'M 108,216 C 102,56 320,56 314,216 L 300,216 C 304,78 118,78 122,216 Z'" ;;
    6)
        echo "fill '#e03b5c' polygon 256,112 226,92 228,132 polygon 256,112 286,92 284,132"
        echo "fill '#b02443' circle 256,112 256,122"
        ;;
    esac
}

# Writes one picture: background index, the drawing arguments, and the output path last.
draw_picture() {
    local bg=$1 out=${*: -1}
    local top bottom
    read -r top bottom <<<"${backgrounds[$bg]}"
    "$convert" -size $((width * 2))x$((height * 2)) "gradient:$top-$bottom" \
        -draw "$(portrait_mvg "${@:1:$#-1}")" \
        -resize "${width}x${height}!" -strip -type TrueColor -depth 8 \
        -interlace none -sampling-factor 2x2 -quality 85 "$out"
}

mkdir -p "$data_dir" "$(dirname "$builtin_picture")"

# Picture 0 is the one she shows at start: her everyday look, smiling.
draw_picture 0 0 0 0 0 0 1 "$data_dir/vessa0.jpg"

# The others step through the tables at different strides, so no two share the same look.
for i in $(seq 1 24); do
    style=$((i % 5))
    expression=$(((2 * i + i / 5) % 5))
    draw_picture $(((3 * i) % 10)) $(((5 * i + 1) % 8)) $style $expression $(((7 * i) % 9)) \
        $(((i + i / 3) % 3)) $(((4 * i + 1) % 7)) "$data_dir/vessa$i.jpg"
done

draw_picture 1 0 4 0 6 1 2 "$builtin_picture"
