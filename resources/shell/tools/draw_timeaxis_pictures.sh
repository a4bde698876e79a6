#!/bin/sh
# Draws the time-axis page's pictures into resources/shell/Resources/timeaxis/
# (committed; needs ImageMagick's convert).  Run from resources/shell.
set -e
out=Resources/timeaxis
mkdir -p "$out"
convert -size 80x67 xc:none -fill "#1558c0" -draw "roundrectangle 0,8 79,58 6,6" "$out/bigevent_normal.png"
convert -size 36x36 xc:none -fill "#d0202e" -draw "circle 18,18 18,2" "$out/current_normal.png"
convert -size 36x36 xc:none -fill "#156dff" -draw "circle 18,18 18,2" "$out/selected_normal.png"
convert -size 36x36 xc:none -fill "#3a4a63" -draw "circle 18,18 18,2" "$out/hover_normal.png"
convert -size 64x24 gradient:"#202328"-"#141617" "$out/timeaxis_background.png"
convert -size 37x37 xc:none -stroke "#8fa2ad" -strokewidth 3 -fill none -draw "polyline 23,8 12,18 23,28" "$out/previousMonth_normal.png"
convert -size 37x37 xc:none -stroke "#8fa2ad" -strokewidth 3 -fill none -draw "polyline 14,8 25,18 14,28" "$out/nextMonth_normal.png"
# The today button: "今" inside the ring (needs fonts-wqy-microhei).
convert -size 33x33 xc:none -stroke "#8fa2ad" -strokewidth 2 -fill none -draw "circle 16,16 16,2" \
  -stroke none -fill "#ffffff" -font /usr/share/fonts/truetype/wqy/wqy-microhei.ttc -pointsize 16 \
  -gravity center -annotate +0+0 "今" "$out/currentDay_normal.png"
