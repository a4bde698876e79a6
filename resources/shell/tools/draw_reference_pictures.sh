#!/bin/sh
# Draws the internal-reference page's default card pictures (the column marks,
# which carry words, come from DrawShellPictures.cpp)
# into resources/shell/Resources/internalreference/ (committed; needs
# ImageMagick's convert).  Run from resources/shell.
set -e
out=Resources/internalreference
mkdir -p "$out"
colours="#2d5aa0 #a0462d #2d8a5a #8a2d7a #a08a2d #2d7a8a #5a2da0 #7a8a2d #a02d4a #2d4aa0 #6a6a6a #3a5f7a"
i=0
for c in $colours; do
  if [ $i -ge 1 ]; then
    convert -size 281x136 gradient:"$c"-"#1c1e22" -rotate 270 -resize 281x136! "$out/column_${i}_default.png"
  fi
  i=$((i + 1))
done
convert -size 281x136 gradient:"#3a3f47"-"#1c1e22" "$out/all_default.png"
