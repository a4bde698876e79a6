#pragma once
// A widget's geometry set only when it changes: setting even the same one
// walks the widget's children, and a column's rows and their parts are
// placed again on every move and resize.
#include <QRect>
#include <QWidget>

inline void PlaceWidget(QWidget* widget, const QRect& place) {
  if (widget->geometry() != place) widget->setGeometry(place);
}
