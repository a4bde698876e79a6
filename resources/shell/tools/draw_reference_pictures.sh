#!/bin/sh
# Draws the internal-reference page's column icons and default card pictures
# into resources/shell/Resources/internalreference/ (committed; needs
# ImageMagick's convert).  Run from resources/shell.
set -e
out=Resources/internalreference
mkdir -p "$out"
colours="#2d5aa0 #a0462d #2d8a5a #8a2d7a #a08a2d #2d7a8a #5a2da0 #7a8a2d #a02d4a #2d4aa0 #6a6a6a #3a5f7a"
i=0
for c in $colours; do
  if [ $i -le 10 ]; then
    convert -size 24x24 xc:none -fill "$c" -draw "roundrectangle 1,1 22,22 5,5" \
      -fill white -font DejaVu-Sans-Bold -pointsize 12 -gravity center -annotate 0 "$i" "$out/column_$i.png"
  fi
  if [ $i -ge 1 ]; then
    convert -size 281x136 gradient:"$c"-"#1c1e22" -rotate 270 -resize 281x136! "$out/column_${i}_default.png"
  fi
  i=$((i + 1))
done
convert -size 281x136 gradient:"#3a3f47"-"#1c1e22" "$out/all_default.png"
