#!/bin/sh
# Draws the mini window title bar's pictures into resources/shell/Resources/telegraph/
# (committed; needs ImageMagick's convert).  Run from resources/shell.
# The close pictures there are the toast's and are shared.
set -e
out=Resources/telegraph
mkdir -p "$out"
# Normal, hover and pressed colours of the shell's flat icons.
for look in ":8fa2ad" "_hover:cccccc" "_clicked:ffcc33"; do
  suffix=${look%%:*}
  colour="#${look#*:}"
  # A large window with a small one in front: back to the main window.
  convert -size 24x24 xc:none -stroke "$colour" -strokewidth 2 -fill none \
    -draw "rectangle 3,5 20,19" -draw "line 3,8 20,8" \
    -stroke none -fill "$colour" -draw "rectangle 6,11 12,16" "$out/show_main_window$suffix.png"
  # Padlock open (not pinned) and shut (pinned).
  convert -size 24x24 xc:none -fill "$colour" -draw "roundrectangle 5,11 18,20 2,2" \
    -stroke "$colour" -strokewidth 2 -fill none -draw "arc 7,3 16,14 180,360" -draw "line 16,8 16,6" \
    -stroke none -fill "#08090a" -draw "rectangle 11,14 12,17" "$out/unlock$suffix.png"
  convert -size 24x24 xc:none -fill "$colour" -draw "roundrectangle 5,11 18,20 2,2" \
    -stroke "$colour" -strokewidth 2 -fill none -draw "arc 7,3 16,14 180,360" -draw "line 7,8 7,11" -draw "line 16,8 16,11" \
    -stroke none -fill "#08090a" -draw "rectangle 11,14 12,17" "$out/lock$suffix.png"
done
# The minimise pictures are named unevenly: "minimum.png" beside "minimize_hover.png".
convert -size 24x24 xc:none -fill "#8fa2ad" -draw "rectangle 6,12 18,13" "$out/minimum.png"
convert -size 24x24 xc:none -fill "#cccccc" -draw "rectangle 6,12 18,13" "$out/minimize_hover.png"
convert -size 24x24 xc:none -fill "#ffcc33" -draw "rectangle 6,12 18,13" "$out/minimize_clicked.png"
# The word mark: a lightning mark and the product name, narrow enough for
# the title bar of a window at its least width.
convert -size 64x16 xc:none -fill "#ffcc33" -draw "polygon 6,1 1,9 4,9 3,15 9,6 6,6" \
  -font DejaVu-Sans-Condensed-Bold -pointsize 10 -fill "#ffffff" -annotate +12+12 "Quorvane" "$out/logo.png"
