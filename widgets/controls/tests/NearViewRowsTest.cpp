// The rows of a column made near its view, offscreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdint>

#include "testsupport/QtWait.h"
#include "widgets/controls/NearViewRows.h"

namespace {

// Every reading is past a whole slice after the last: each slice finds its
// time spent before its first row, as a thread pre-empted there does.
std::int64_t PreemptedClock() {
  static std::int64_t now = 0;
  return now += 10'000'000;
}

// A column of labels 20 pixels high, each showing its index, in `area`.
NearViewRows* LabelRows(QScrollArea& area) {
  area.resize(300, 200);
  area.setWidget(new QWidget);
  NearViewRows::Delegate delegate;
  delegate.create = [](QWidget* parent) { return new QLabel(parent); };
  delegate.fill = [](int index, QWidget* row) { static_cast<QLabel*>(row)->setText(QString::number(index)); };
  delegate.estimate = [](int, int) { return 20; };
  return new NearViewRows(&area, delegate);
}

}  // namespace

TEST(NearViewRows, RowsBelowTheViewAreMadeWhenEverySliceFindsItsTimeSpent) {
  QScrollArea area;
  NearViewRows* rows = LabelRows(area);
  rows->SetIdleClockForTest(&PreemptedClock);
  for (int i = 0; i < 200; ++i) rows->Insert(i);
  area.show();
  rows->Place();
  const int view = area.viewport()->height();
  ASSERT_GT(view, 0);
  auto madeBelow = [&] {
    for (int i = 0; i < rows->Count(); ++i) {
      if (rows->Top(i) >= view && rows->Top(i) < 2 * view && !rows->WidgetAt(i)) return false;
    }
    return true;
  };
  EXPECT_TRUE(testsupport::QtWaitFor(madeBelow));
}

// Rows waiting hidden (made ahead, or given back) take no updates, and every
// row the column shows takes them again, wherever the view goes and as rows
// come and go.
TEST(NearViewRows, HiddenRowsTakeNoUpdatesAndShownRowsDo) {
  QScrollArea area;
  NearViewRows* rows = LabelRows(area);
  rows->SetRowsKeptAhead(60);
  for (int i = 0; i < 400; ++i) rows->Insert(i);
  area.show();
  rows->Place();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return rows->MadeCount() >= 60; }));
  QScrollBar* bar = area.verticalScrollBar();
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    int shown = 0, hidden = 0;
    for (QLabel* row : area.widget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
      (row->isHidden() ? hidden : shown) += 1;
      EXPECT_EQ(!row->isHidden(), row->updatesEnabled()) << row->text().toStdString();
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(hidden, 0);
  };
  check("made ahead");
  bar->setValue(bar->maximum() / 2);
  check("scrolled to the middle");
  rows->Remove(rows->Count() - 1);
  for (int i = 0; i < 10; ++i) rows->Remove(0);
  rows->Place();
  check("rows removed");
  bar->setValue(bar->maximum());
  check("at the end");
  bar->setValue(0);
  check("back at the top");
}
