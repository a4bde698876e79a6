// The rows of a column made near its view, offscreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>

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

}  // namespace

TEST(NearViewRows, RowsBelowTheViewAreMadeWhenEverySliceFindsItsTimeSpent) {
  QScrollArea area;
  area.resize(300, 200);
  area.setWidget(new QWidget);
  NearViewRows::Delegate delegate;
  delegate.create = [](QWidget* parent) { return new QLabel(parent); };
  delegate.fill = [](int index, QWidget* row) { static_cast<QLabel*>(row)->setText(QString::number(index)); };
  delegate.estimate = [](int, int) { return 20; };
  auto* rows = new NearViewRows(&area, delegate);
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
