// The rows of a column made near its view, offscreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <deque>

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

// A shown column of 400 labels showing the texts of `data`, 60 rows kept
// ahead, in an area of 300 x 200; and a count of the shows and hides its
// row widgets take once asked to count.
struct DataColumn : QObject {
  DataColumn() {
    area.resize(300, 200);
    area.setWidget(new QWidget);
    for (int i = 0; i < 400; ++i) data.push_back(QString("old %1").arg(i));
    NearViewRows::Delegate delegate;
    delegate.create = [](QWidget* parent) { return new QLabel(parent); };
    delegate.fill = [this](int index, QWidget* row) { static_cast<QLabel*>(row)->setText(data[index]); };
    delegate.estimate = [](int, int) { return 20; };
    rows = new NearViewRows(&area, delegate);
    rows->SetRowsMadeAhead(60);
    rows->SetRowsKept(60);
    for (int i = 0; i < 400; ++i) rows->Insert(i);
    area.show();
    rows->Place();
  }
  QList<QLabel*> Widgets() const {
    return area.widget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  }
  void CountShowsAndHides() {
    for (QLabel* widget : Widgets()) widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) ++showsAndHides;
    return false;
  }
  int View() const { return area.viewport()->height(); }
  // Every row in view shows its own text at its place, and no other widget
  // shows over them.
  void ExpectTheViewShowsItsRows() const {
    const QRect view(0, area.verticalScrollBar()->value(), area.viewport()->width(), View());
    QSet<QWidget*> inView;
    for (int i = 0; i < rows->Count() && rows->Top(i) < view.bottom(); ++i) {
      if (rows->Top(i) + rows->Height(i) <= view.top()) continue;
      auto* label = qobject_cast<QLabel*>(rows->WidgetAt(i));
      ASSERT_NE(label, nullptr) << i;
      inView.insert(label);
      EXPECT_FALSE(label->isHidden()) << i;
      EXPECT_TRUE(label->updatesEnabled()) << i;
      EXPECT_EQ(label->text(), data[i]) << i;
      EXPECT_EQ(label->geometry(), QRect(0, rows->Top(i), view.width(), rows->Height(i))) << i;
    }
    EXPECT_GE(inView.size(), View() / 20);
    for (QLabel* widget : Widgets()) {
      if (!inView.contains(widget) && !widget->isHidden()) {
        EXPECT_FALSE(widget->geometry().intersects(view)) << widget->text().toStdString();
      }
    }
  }

  QScrollArea area;
  std::deque<QString> data;
  NearViewRows* rows = nullptr;
  int showsAndHides = 0;
};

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
  DataColumn column;
  NearViewRows* rows = column.rows;
  QScrollArea& area = column.area;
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
  column.data.pop_back();
  rows->Remove(rows->Count() - 1);
  for (int i = 0; i < 10; ++i) {
    column.data.pop_front();
    rows->Remove(0);
  }
  rows->Place();
  check("rows removed");
  bar->setValue(bar->maximum());
  check("at the end");
  bar->setValue(0);
  check("back at the top");
}

// A hundred rows put in above the view take the shown widgets of the rows
// they push far from it, re-filled where they are: no widget shows anew for
// them and none hides within the insert (each show and hide reaches every
// part of a row); what the insert leaves far from the view hides while the
// event loop is idle.
TEST(NearViewRows, RowsPushedFarGiveTheirShownWidgetsToTheRowsComingIntoView) {
  DataColumn column;
  NearViewRows* rows = column.rows;
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return rows->MadeCount() >= 60; }));
  const int view = column.View();
  ASSERT_GT(view, 0);
  QSet<QWidget*> shownBefore;
  for (QLabel* widget : column.Widgets()) {
    if (!widget->isHidden()) shownBefore.insert(widget);
  }
  ASSERT_FALSE(shownBefore.isEmpty());
  column.CountShowsAndHides();

  for (int i = 0; i < 100; ++i) {
    column.data.push_front(QString("new %1").arg(i));
    rows->Insert(0);
  }
  rows->Place();

  EXPECT_EQ(column.showsAndHides, 0);
  column.ExpectTheViewShowsItsRows();
  for (int i = 0; rows->Top(i) < view; ++i) EXPECT_TRUE(shownBefore.contains(rows->WidgetAt(i))) << i;
  // The widgets the insert left far from the view, taken once: each must
  // hide (and take no updates) or become the widget of a row that is not
  // far, not just leave its row.
  QList<QWidget*> far;
  for (int i = 0; i < rows->Count(); ++i) {
    if (rows->WidgetAt(i) && rows->Top(i) >= 3 * view) far << rows->WidgetAt(i);
  }
  ASSERT_FALSE(far.isEmpty());
  auto aRowsNotFar = [&](QWidget* widget) {
    for (int i = 0; i < rows->Count() && rows->Top(i) < 3 * view; ++i) {
      if (rows->WidgetAt(i) == widget) return true;
    }
    return false;
  };
  EXPECT_TRUE(testsupport::QtWaitFor([&] {
    return std::all_of(far.begin(), far.end(), [&](QWidget* widget) { return widget->isHidden() || aRowsNotFar(widget); });
  }));
  for (QWidget* widget : far) {
    if (widget->isHidden()) {
      EXPECT_FALSE(widget->updatesEnabled());
    }
  }
}

// The hundred rows at the top removed, with the view on them: their shown
// widgets go out of sight without a hide, the rows coming into view show
// their own texts, and the removed rows' widgets hide while idle.
TEST(NearViewRows, RowsRemovedFromTheViewHideTheirWidgetsWhileIdle) {
  DataColumn column;
  NearViewRows* rows = column.rows;
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return rows->MadeCount() >= 60; }));
  QList<QWidget*> removed;
  for (int i = 0; i < 100; ++i) {
    if (rows->WidgetAt(i) && !rows->WidgetAt(i)->isHidden()) removed << rows->WidgetAt(i);
  }
  ASSERT_FALSE(removed.isEmpty());
  int hides = 0;
  struct Hides : QObject {
    explicit Hides(int& count) : count(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Hide) ++count;
      return false;
    }
    int& count;
  } removedHides(hides);
  for (QWidget* widget : removed) widget->installEventFilter(&removedHides);

  for (int i = 0; i < 100; ++i) {
    column.data.pop_front();
    rows->Remove(0);
  }
  rows->Place();

  EXPECT_EQ(hides, 0);
  column.ExpectTheViewShowsItsRows();
  // Each is hidden, or a row's again.
  auto isRow = [&](QWidget* widget) {
    for (int i = 0; i < rows->Count(); ++i) {
      if (rows->WidgetAt(i) == widget) return true;
    }
    return false;
  };
  EXPECT_TRUE(testsupport::QtWaitFor([&] {
    return std::all_of(removed.begin(), removed.end(), [&](QWidget* widget) { return widget->isHidden() || isRow(widget); });
  }));
  column.ExpectTheViewShowsItsRows();
}
