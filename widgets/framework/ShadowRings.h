#pragma once
// The soft shadow of the frameless windows: a white body inset by the margin
// and rings that darken towards it.
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace fennimor {

// Alpha of the ring at distance d from the window's edge.
inline int ShadowAlpha(int d) {
  const double e = d <= 3 ? 1.1 : d <= 5 ? 1.2 : d <= 8 ? 1.3 : d <= 10 ? 1.4 : 1.5;
  return std::min(255, static_cast<int>(std::pow(d, e)));
}

inline void PaintShadow(QPainter& painter, const QRect& rect, int margin) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect.adjusted(margin, margin, -margin, -margin), Qt::white);
  for (int i = 0; i < margin; ++i) {
    const int d = margin - i;
    painter.setPen(QColor(0, 0, 0, ShadowAlpha(d)));
    painter.drawRect(rect.adjusted(d, d, -d, -d));
  }
}

}  // namespace fennimor
