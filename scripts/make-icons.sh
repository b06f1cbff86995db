#!/usr/bin/env bash
# Draws the application icon (a brown cow's face with cream horns) and its sizes (the icon theme
# takes every size, the .ico the six Windows sizes). Run by hand when the drawing changes; the
# results are committed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
convert=/usr/bin/convert
big=$root/ui/assets/app-icon.png
$convert -size 256x256 xc:none \
  -fill '#f3e6c4' -stroke '#5a3a22' -strokewidth 6 \
  -draw "path 'M 62,92 C 40,70 36,40 52,22 C 60,46 74,62 92,72 Z'" \
  -draw "path 'M 194,92 C 216,70 220,40 204,22 C 196,46 182,62 164,72 Z'" \
  -fill '#8b5a3c' -draw "ellipse 44,112 30,16 -20,200" -draw "ellipse 212,112 30,16 -20,200" \
  -draw "ellipse 212,112 30,16 160,380" \
  -fill '#9c6644' -draw "roundrectangle 56,64 200,236 64,64" \
  -fill '#f6d9c2' -stroke '#5a3a22' -draw "ellipse 128,188 58,40 0,360" \
  -fill '#5a3a22' -stroke none -draw "ellipse 108,190 8,11 0,360" -draw "ellipse 148,190 8,11 0,360" \
  -fill '#2b1a10' -draw "circle 98,132 98,146" -draw "circle 158,132 158,146" \
  -fill white -draw "circle 102,127 102,132" -draw "circle 162,127 162,132" \
  -fill '#f3e6c4' -draw "ellipse 128,84 20,12 0,360" \
  PNG32:"$big"
for size in 16 24 32 48 64 128 256; do
  $convert "$big" -resize ${size}x${size} PNG32:"$root/icons/${size}x${size}.png"
done
cp "$big" "$root/icons/icon.png"
$convert "$root/icons/16x16.png" "$root/icons/24x24.png" "$root/icons/32x32.png" \
  "$root/icons/48x48.png" "$root/icons/64x64.png" "$root/icons/256x256.png" "$root/icons/icon.ico"
