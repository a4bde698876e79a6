#pragma once
// Counting what a grab shows.
#include <QColor>
#include <QImage>
#include <QRect>

namespace testsupport {

// The pixels of `image` inside `area` (the whole image when empty) that
// are exactly `colour`.
inline int CountColour(const QImage& image, const QColor& colour, QRect area = QRect()) {
  if (area.isEmpty()) area = image.rect();
  area &= image.rect();
  const QRgb wanted = colour.rgb();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += (image.pixel(x, y) | 0xff000000u) == (wanted | 0xff000000u);
  return n;
}

}  // namespace testsupport
