#pragma once
// The rows a scrolling column of row widgets shows, as its reader sees them.
// A column makes its rows' widgets only near its view, so a test finds a row
// in the view, or scrolls to it, as a reader does.
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

#include "testsupport/QtWait.h"

namespace testsupport {

// The shown rows of type Row that lie in `area`'s view, top down.
template <class Row>
std::vector<Row*> RowsInView(QScrollArea* area) {
  QWidget* rows = area->widget();
  const QRect view(rows->mapFrom(area->viewport(), QPoint(0, 0)), area->viewport()->size());
  std::vector<Row*> shown;
  for (Row* row : rows->findChildren<Row*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (row->isVisibleTo(rows) && row->geometry().intersects(view)) shown.push_back(row);
  }
  std::sort(shown.begin(), shown.end(), [](const Row* a, const Row* b) { return a->y() < b->y(); });
  return shown;
}

// Whether the shown rows of type Row (and of type Also, a column's other
// rows) cover `area`'s view from its top, edge to edge, to its end or to
// the last of them (the column's end: a column may fill the view below it).
template <class Row, class Also = Row>
bool ViewCovered(QScrollArea* area) {
  QWidget* rows = area->widget();
  const int top = rows->mapFrom(area->viewport(), QPoint(0, 0)).y();
  const int bottom = std::min(top + area->viewport()->height(), rows->height());
  std::vector<QRect> spans;
  for (QWidget* row : rows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if ((qobject_cast<Row*>(row) || qobject_cast<Also*>(row)) && row->isVisibleTo(rows) &&
        row->geometry().bottom() >= top)
      spans.push_back(row->geometry());
  }
  std::sort(spans.begin(), spans.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
  int reached = top;
  size_t joined = 0;
  for (; joined < spans.size() && spans[joined].top() <= reached; ++joined) {
    reached = std::max(reached, spans[joined].bottom() + 1);
  }
  return reached >= bottom || (joined > 0 && joined == spans.size());
}

// What `read` tells of every row of type Row in `area`'s column, top down:
// the column is scrolled a view at a time from its top to its end, each row
// read while it shows, and back to its top.  (A flash column asks for older
// flashes at its end, as it does for a reader.)
template <class Row, class Also = Row, class Read>
auto ReadEveryRow(QScrollArea* area, Read read) -> std::vector<decltype(read(static_cast<Row*>(nullptr)))> {
  typedef decltype(read(static_cast<Row*>(nullptr))) Value;
  QScrollBar* bar = area->verticalScrollBar();
  std::map<int, Value> byTop;  // a row's top is its own
  bar->setValue(0);
  for (int guard = 0; guard < 5000; ++guard) {
    QtWaitFor([&] { return ViewCovered<Row, Also>(area); });
    for (Row* row : RowsInView<Row>(area)) byTop.emplace(row->y(), read(row));
    if (bar->value() >= bar->maximum()) break;
    bar->setValue(bar->value() + area->viewport()->height());
  }
  bar->setValue(0);
  QtWaitFor([&] { return ViewCovered<Row, Also>(area); });
  std::vector<Value> values;
  for (auto& entry : byTop) values.push_back(std::move(entry.second));
  return values;
}

}  // namespace testsupport
