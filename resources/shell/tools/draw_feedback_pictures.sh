#!/bin/sh
# Draws the feedback dialog's pictures into resources/shell/Resources/feedback/
# (committed; needs ImageMagick's convert).  Run from resources/shell.
set -e
out=Resources/feedback
mkdir -p "$out"
# The close cross of the title strip.
for look in "_normal:8fa2ad" "_hover:cccccc" "_pressed:ffcc33"; do
  convert -size 20x20 xc:none -stroke "#${look#*:}" -strokewidth 2 -draw "line 5,5 14,14" -draw "line 14,5 5,14" \
    "$out/close${look%%:*}.png"
done
# Button faces: the confirm button's states and the cancel button's normal face.
for look in "ok_normal:1558c0" "ok_hover:2a6fd8" "ok_pressed:0f4496" "ok_disabled:3a3f47" "cancel_normal:3a3f47"; do
  convert -size 52x22 xc:none -fill "#${look#*:}" -draw "roundrectangle 0,0 51,21 3,3" "$out/${look%%:*}.png"
done
