#!/usr/bin/env bash
# Draws the Velkarithe logo and writes www/icon.png (the start page's logo: opaque 512x512, 8-bit
# RGB) and icons/ (32x32.png, 128x128.png, icon.ico with six PNG images; 256x256.png and 512x512.png
# for the Linux package), all from one picture.
# Run it after changing the artwork and commit what it writes; the build only reads the results.
set -euo pipefail
# One thread: ImageMagick's threaded drawing does not give the same bytes twice.
export MAGICK_THREAD_LIMIT=1
root="$(cd "$(dirname "$0")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
im() { convert "$@"; }
# Reproducible files: no time stamps or other metadata in the PNGs.
png_opts=(-strip -define png:exclude-chunks=date,time,bKGD)

# Artwork, drawn at 2x and reduced for smooth edges.
s=1024
# The emblem: a letter V whose arms meet at a point, a gem in its notch and a diamond frame.
emblem_shapes="polygon 212,250 384,250 512,590 640,250 812,250 512,852
  polygon 512,250 578,338 512,426 446,338"
frame="polygon 512,70 954,512 512,954 70,512"

# Background: the page's night blue, lighter towards the top like the page's own gradient.
im -size ${s}x${s} radial-gradient:'#2b3570'-'#0f1218' \
  \( -size ${s}x${s} xc:none -fill '#ffffff10' -draw "circle 512,300 512,-60" -blur 0x40 \) \
  -compose over -composite "$tmp/bg.png"

# Masks: the V with the gem in its notch, and a diamond frame of two rings behind it.
im -size ${s}x${s} xc:black -fill white -stroke none -draw "$emblem_shapes" "$tmp/v.png"
im -size ${s}x${s} xc:black -fill none -stroke white -strokewidth 22 -draw "$frame" \
  -strokewidth 6 -draw "polygon 512,150 874,512 512,874 150,512" "$tmp/frame.png"
# The frame steps back where the V crosses it, so the letter reads first.
im "$tmp/v.png" -morphology dilate disk:22 "$tmp/v-gap.png"
im "$tmp/frame.png" "$tmp/v-gap.png" -compose minus_src -composite "$tmp/frame-cut.png"

# Accent gradient across the emblem, lighter at the top for depth.
im -size ${s}x${s} -define gradient:angle=135 gradient:'#7c8cff'-'#4fd1ff' "$tmp/grad.png"
im -size ${s}x${s} gradient:'#ffffff40'-'#00000050' "$tmp/shade.png"
im "$tmp/grad.png" "$tmp/shade.png" -compose overlay -composite "$tmp/fill.png"
im "$tmp/fill.png" "$tmp/v.png" -alpha off -compose copy_opacity -composite "$tmp/v-art.png"
im "$tmp/grad.png" \( "$tmp/frame-cut.png" -evaluate multiply 0.75 \) -alpha off \
  -compose copy_opacity -composite "$tmp/frame-art.png"
# A bright edge along the V's upper faces, from the mask shifted down and subtracted.
im "$tmp/v.png" \( "$tmp/v.png" -roll +0+10 \) -compose minus_src -composite -blur 0x2 \
  -evaluate multiply 0.8 "$tmp/rim-mask.png"
im -size ${s}x${s} xc:'#e6f4ff' "$tmp/rim-mask.png" -alpha off -compose copy_opacity -composite \
  "$tmp/rim.png"

# Soft glow behind the emblem and a shadow under the V.
im "$tmp/v.png" "$tmp/frame.png" -compose lighten -composite -blur 0x50 -evaluate multiply 0.55 \
  "$tmp/glowmask.png"
im -size ${s}x${s} xc:'#4a6cff' "$tmp/glowmask.png" -alpha off -compose copy_opacity -composite \
  "$tmp/glow.png"
im "$tmp/v.png" -roll +0+18 -blur 0x16 -evaluate multiply 0.6 "$tmp/shadowmask.png"
im -size ${s}x${s} xc:'#05070d' "$tmp/shadowmask.png" -alpha off -compose copy_opacity -composite \
  "$tmp/shadow.png"

im "$tmp/bg.png" "$tmp/glow.png" -compose screen -composite \
  "$tmp/frame-art.png" -compose over -composite \
  "$tmp/shadow.png" -compose over -composite \
  "$tmp/v-art.png" -compose over -composite \
  "$tmp/rim.png" -compose over -composite -alpha off "$tmp/art.png"

# Start page logo: square and opaque; the page rounds its corners.
im "$tmp/art.png" -resize 512x512 -alpha off "${png_opts[@]}" -define png:color-type=2 \
  -define png:bit-depth=8 -interlace none "PNG24:$root/www/icon.png"

# Application icons: the same picture with rounded corners, 32-bit RGBA.
icon() {
  local n=$1 r=$(( $1 * 22 / 96 ))
  im "$tmp/art.png" -resize ${n}x${n} \
    \( -size ${n}x${n} xc:black -fill white -draw "roundrectangle 0,0 $((n - 1)),$((n - 1)) $r,$r" \) \
    -alpha off -compose copy_opacity -composite "${png_opts[@]}" -define png:color-type=6 \
    "PNG32:$2"
}
icon 32 "$root/icons/32x32.png"
icon 128 "$root/icons/128x128.png"
# The larger sizes are for the Linux package's hicolor theme (menus, software centres).
icon 256 "$root/icons/256x256.png"
icon 512 "$root/icons/512x512.png"
raw=()
for n in 16 24 32 48 64 256; do
  icon "$n" "$tmp/ico-$n.png"
  raw+=("--raw=$tmp/ico-$n.png")
done
icotool -c -o "$root/icons/icon.ico" "${raw[@]}"
