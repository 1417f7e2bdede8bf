#!/usr/bin/env bash
# make-icons.sh SNAPSHOT: remakes the application icons in data/icons from the
# model's own picture. SNAPSHOT is the built velmora-snapshot tool. The icon is
# the middle 256 x 256 pixels of the window after 6,000 steps, and the smaller
# sizes are that picture scaled down. Needs ImageMagick, and zopfli's
# zopflipng.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
snapshot=${1:?usage: make-icons.sh PATH/TO/velmora-snapshot}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$snapshot" 6000 "$work/window.png"
# No time stamps or other metadata, so the same model gives the same files.
png=(-strip -define png:exclude-chunks=date,time)
convert "$work/window.png" -gravity center -crop 256x256+0+0 +repage "${png[@]}" \
  "$root/data/icons/256x256.png"
for size in 128 48; do
  convert "$root/data/icons/256x256.png" -filter Lanczos -resize "${size}x${size}" "${png[@]}" \
    "$root/data/icons/${size}x${size}.png"
done
# The page's icons, for its manifest and for a phone's home screen and an
# installed page's splash screen. The picture's smooth field needs no more
# than 16 colours, in a palette of 4-bit indices, for a page that counts its
# bytes (by how much: docs/README-web.md, "Its weight"). The window
# has no 512 pixels to crop, so the largest is the picture doubled, each pixel
# two.
web=(+dither -colors 16 -quality 95 "${png[@]}" -define png:bit-depth=4 -define png:color-type=3)
convert "$root/data/icons/256x256.png" -filter Lanczos -resize 192x192 "${web[@]}" \
  "$root/data/icons/web-192x192.png"
convert "$root/data/icons/256x256.png" -filter point -resize 512x512 "${web[@]}" \
  "$root/data/icons/web-512x512.png"
# zopfli packs the same pixels into a tenth fewer bytes.
for size in 192x192 512x512; do
  zopflipng -y --iterations=15 --filters=0me "$root/data/icons/web-$size.png" \
    "$root/data/icons/web-$size.png" >/dev/null
done
# Windows keeps every size in one file: the program's icon resource and the
# installer's.
convert "$root/data/icons/256x256.png" -define icon:auto-resize=256,128,48,32,16 \
  "$root/data/icons/org.velmora.velmora.ico"
