/*
 * Checks the calendar from its parts upwards: the date arithmetic of the month grid, which days
 * can be picked, browsing, and the date field with its pop-up. A click on a cell becomes the
 * grid's DateClicked signal; in the pop-up it goes on to the field, which writes the date, emits
 * its own signal and closes the pop-up. The fixture sets the server time and holidays that the
 * widgets depend on, and grab() must lay out the cells before a test clicks them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QStyleOptionFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "common/LegalHoliday.h"
#include "common/TimeUtils.h"
#include "marketviews/chartside/Calendar.h"
#include "marketviews/chartside/DropDataControl.h"

namespace {

// Wednesday 2016-11-16, 10:00 China time: the latest trading day.
constexpr int64_t kNov16 = 1479261600;

class CalendarTest : public ::testing::Test {
 protected:
  // Runs before a test builds its widgets, which take their first date from this time. Both
  // holidays are Mondays, so the holiday list alone disables them and not the weekend.
  void SetUp() override {
    common::SyncServerTime(kNov16);
    pattern::CSingleton<common::LegalHoliday>::GetInstance()->SetHolidays(2016, {20161003, 20161107});
  }
};

struct MonthCase {
  int year, month;
  int rows;
  int firstDay;      // of cell 0
  int firstKind;     // of cell 0
  int lastDay;       // of the last cell in use
};

// Leading cells plus days, rounded up to whole weeks from Sunday, give the rows. November 2016 has
// 2 + 30 = 32 cells, so 5 rows of 35 in all and 3 December days at the end. August 2020 has 6 + 31
// = 37, so 6 rows and 5 trailing days.
TEST_F(CalendarTest, MonthGridRows) {
  const MonthCase cases[] = {
      {2016, 11, 5, 30, -1, 3},  // starts on a Tuesday: October 30 and 31 first
      {2015, 2, 4, 1, 0, 28},    // a Sunday and 28 days: no neighbour cells
      {2020, 8, 6, 26, -1, 5},   // 31 days from a Saturday
      {2016, 1, 6, 27, -1, 6},   // December of 2015 before it
  };
  for (const MonthCase& c : cases) {
    SCOPED_TRACE(QString("%1-%2").arg(c.year).arg(c.month).toStdString());
    DrawDateTime grid;
    grid.SetShowDate(c.year, c.month, 1);
    EXPECT_EQ(grid.Rows(), c.rows);
    EXPECT_EQ(grid.Cell(0).day, c.firstDay);
    EXPECT_EQ(grid.Cell(0).kind, c.firstKind);
    EXPECT_EQ(grid.Cell(c.rows * 7 - 1).day, c.lastDay);
  }
}

// QDate numbers Monday to Sunday 1 to 7, the grid Sunday to Saturday 0 to 6, so % 7 turns Qt's
// Sunday into 0 and leaves the rest.
TEST_F(CalendarTest, WeekdaysAgreeWithTheGregorianCalendar) {
  // Covers the whole of 1600, a century year that is a leap year, with both of its year ends.
  for (QDate d(1599, 12, 25); d <= QDate(1601, 3, 5); d = d.addDays(1)) {
    ASSERT_EQ(DrawDateTime::DayOfWeek(d.year(), d.month(), d.day()), d.dayOfWeek() % 7) << d.toString().toStdString();
  }
  for (int year : {1900, 1970, 2000, 2016, 2100, 2400}) {
    for (int month = 1; month <= 12; ++month) {
      const QDate d(year, month, 1);
      EXPECT_EQ(DrawDateTime::DayOfWeek(year, month, 1), d.dayOfWeek() % 7) << year << "-" << month;
      EXPECT_EQ(DrawDateTime::DaysOfMonth(year, month), d.daysInMonth()) << year << "-" << month;
    }
  }
  EXPECT_EQ(DrawDateTime::DaysOfMonth(2016, 13), 31);
  EXPECT_EQ(stock::ToWString(20161114ul), L"20161114");
  EXPECT_EQ(stock::ToWString(0ul), L"0");
}

TEST_F(CalendarTest, OnlyTradingDaysUpToTheLatestArePickable) {
  DrawDateTime grid;
  EXPECT_EQ(grid.width(), 160);
  grid.SetShowDate(2016, 11, 16);
  // The kind must match too: November's grid ends with December 1 to 3, so day 1 occurs twice. A
  // day that is not found counts as disabled.
  auto enabledOf = [&grid](int day) {
    for (int k = 0; k < grid.Rows() * 7; ++k) {
      if (grid.Cell(k).kind == 0 && grid.Cell(k).day == day) return grid.Cell(k).enabled;
    }
    return false;
  };
  EXPECT_TRUE(enabledOf(1));
  EXPECT_TRUE(enabledOf(16));  // the latest trading day
  EXPECT_FALSE(enabledOf(17));
  EXPECT_FALSE(enabledOf(5));  // Saturday
  EXPECT_FALSE(enabledOf(6));  // Sunday
  EXPECT_FALSE(enabledOf(7));  // a listed holiday
  // Neighbour cells are judged by their own date and not by the month shown: this one is a past
  // weekday, the last one a Saturday still to come.
  EXPECT_TRUE(grid.Cell(1).enabled);                 // Monday October 31
  EXPECT_FALSE(grid.Cell(grid.Rows() * 7 - 1).enabled);  // December 3

  grid.SetShowDate(2016, 12, 1);
  for (int k = 0; k < grid.Rows() * 7; ++k) EXPECT_FALSE(grid.Cell(k).enabled) << k;
  grid.SetShowDate(2016, 10, 1);
  EXPECT_FALSE(grid.Cell(0).enabled);  // Sunday September 25
  // Starts as true so that a grid without October 3 fails the check below.
  bool octoberThird = true;
  for (int k = 0; k < grid.Rows() * 7; ++k) {
    if (grid.Cell(k).kind == 0 && grid.Cell(k).day == 3) octoberThird = grid.Cell(k).enabled;
  }
  EXPECT_FALSE(octoberThird);
}

// Gives the centre of a cell in grid coordinates, from rectangles that the layout has set. An
// unknown day gives a point outside the widget, so a click there hits no cell.
QPoint CellCentre(DrawDateTime& grid, int kind, int day) {
  for (int k = 0; k < grid.Rows() * 7; ++k) {
    if (grid.Cell(k).kind == kind && grid.Cell(k).day == day) return grid.CellRect(k).center();
  }
  return QPoint(-1, -1);
}

TEST_F(CalendarTest, ClicksReportTheDayAndRingIt) {
  DrawDateTime grid;
  grid.SetShowDate(2016, 11, 16);
  grid.grab();  // lays the cells out
  QSignalSpy clicked(&grid, &DrawDateTime::DateClicked);

  const QPoint tenth = CellCentre(grid, 0, 10);
  QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, tenth);
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0], (QList<QVariant>{ushort(2016), ushort(11), ushort(10)}));
  const QImage image = grid.grab().toImage();
  EXPECT_EQ(image.pixelColor(tenth + QPoint(0, -7)), QColor(21, 109, 255));

  // The selected day again: reported again.
  QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, tenth);
  EXPECT_EQ(clicked.count(), 2);
  // Disabled, empty space and the right button: nothing.
  QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 0, 17));
  QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  QTest::mouseClick(&grid, Qt::RightButton, Qt::NoModifier, CellCentre(grid, 0, 11));
  EXPECT_EQ(clicked.count(), 2);

  // October 31 among November's cells: October's date, November still shown.
  QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, CellCentre(grid, -1, 31));
  ASSERT_EQ(clicked.count(), 3);
  EXPECT_EQ(clicked[2], (QList<QVariant>{ushort(2016), ushort(10), ushort(31)}));
  ushort y = 0, m = 0, d = 0;
  grid.GetShowDate(y, m, d);
  // Picking a neighbour's day does not turn the page.
  EXPECT_EQ(m, 11);

  // Hovering an enabled day rings it in the hover colour.
  const QPoint eleventh = CellCentre(grid, 0, 11);
  QTest::mouseMove(&grid, eleventh);
  // Sent directly with no button held, so the grid gets a move at once, whether or not the
  // platform reports the cursor's own move.
  QMouseEvent move(QEvent::MouseMove, eleventh, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&grid, &move);
  EXPECT_EQ(grid.grab().toImage().pixelColor(eleventh + QPoint(0, -7)), QColor(16, 40, 72));
}

// The page shown and the selected date are separate state, and the buttons move the page alone.
// The shown day is cut to the month's length: 31 becomes 29 in February 2016.
TEST_F(CalendarTest, BrowsingMonthsStepsOverYearsAndKeepsTheSelection) {
  CalendarWidget calendar;
  calendar.SetSelectedDate(2016, 1, 31);
  calendar.SetShowDate(2016, 1, 31);
  EXPECT_EQ(calendar.Title(), QString::fromUtf8("2016年01月"));
  auto* previous = calendar.findChild<QPushButton*>("PreviousButton");
  auto* next = calendar.findChild<QPushButton*>("NextButton");
  ASSERT_TRUE(previous && next);
  previous->click();
  EXPECT_EQ(calendar.Title(), QString::fromUtf8("2015年12月"));
  next->click();
  next->click();
  EXPECT_EQ(calendar.Title(), QString::fromUtf8("2016年02月"));
  ushort y = 0, m = 0, d = 0;
  calendar.Grid()->GetShowDate(y, m, d);
  EXPECT_EQ(d, 29);
  next->click();
  calendar.Grid()->GetSelectedDate(y, m, d);
  EXPECT_EQ(QDate(y, m, d), QDate(2016, 1, 31));

  calendar.SetShowDate(2016, 12, 1);
  next->click();
  EXPECT_EQ(calendar.Title(), QString::fromUtf8("2017年01月"));
  calendar.SetShowDate(2016, 11, 14);
  EXPECT_EQ(calendar.Title(), QString::fromUtf8("2016年11月"));
}

TEST_F(CalendarTest, CalendarStartsOnTheLatestTradingDay) {
  CalendarWidget calendar;
  EXPECT_EQ(calendar.Title(), QString::fromUtf8("2016年11月"));
  ushort y = 0, m = 0, d = 0;
  calendar.Grid()->GetSelectedDate(y, m, d);
  EXPECT_EQ(QDate(y, m, d), QDate(2016, 11, 16));
}

TEST_F(CalendarTest, DateFieldShowsSetsAndDropsTheCalendar) {
  QWidget host;
  host.resize(300, 100);
  DropDataControl control(&host);
  control.move(100, 10);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_EQ(control.Text(), "2016-11-16");
  EXPECT_EQ(control.height(), 20);

  QSignalSpy dates(&control, &DropDataControl::DateClicked);
  control.SetDate(QDate(2016, 3, 4));
  control.SetDate(QDate(2016, 3, 4));
  ASSERT_EQ(dates.count(), 2);  // also when unchanged
  EXPECT_EQ(dates[1], (QList<QVariant>{ushort(2016), ushort(3), ushort(4)}));
  EXPECT_EQ(control.Text(), "2016-03-04");
  EXPECT_EQ(control.Calendar()->Title(), QString::fromUtf8("2016年03月"));

  auto* edit = control.findChild<QLineEdit*>("DateField");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->focusPolicy(), Qt::NoFocus);
  // The keys go straight to the widget, focus or not, so this shows that the field itself refuses
  // typing.
  QTest::keyClicks(edit, "1999");
  EXPECT_EQ(control.Text(), "2016-03-04");

  control.findChild<QPushButton*>("DataButton")->click();
  CalendarWidget* popup = control.Calendar();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->size(), QSize(160, 173));
  // The control's last pixel at the bottom right, in screen coordinates. The pop-up starts 2 px
  // lower, which leaves one free row between them, and ends 1 px further right.
  const QPoint corner = control.mapToGlobal(QPoint(control.width() - 1, control.height() - 1));
  EXPECT_EQ(popup->geometry().top(), corner.y() + 2);
  EXPECT_EQ(popup->geometry().right(), corner.x() + 1);

  // A pick in the pop-up: written, reported once, the pop-up closes.
  DrawDateTime* grid = popup->Grid();
  grid->grab();
  QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(*grid, 0, 9));
  ASSERT_EQ(dates.count(), 3);
  EXPECT_EQ(dates[2], (QList<QVariant>{ushort(2016), ushort(3), ushort(9)}));
  EXPECT_EQ(control.Text(), "2016-03-09");
  EXPECT_FALSE(popup->isVisible());
}

// Under the client's skin and font, the widest dates show whole in the field.
TEST_F(CalendarTest, DateFitsItsFieldUnderTheSkin) {
  QFile skin(":/skins/Resources/classic_skin.qss");
  ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
  const QFont oldFont = QApplication::font();
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(14);
  QApplication::setFont(font);
  qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  {
    // In its own block, so the control is destroyed before the style sheet and font are reset.
    DropDataControl control;
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    control.SetDate(QDate(2028, 12, 28));
    auto* edit = control.findChild<QLineEdit*>("DateField");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->font().pixelSize(), 11);
    QStyleOptionFrame option;
    option.initFrom(edit);
    // The style takes the sheet's borders and padding off, so the limit follows the skin.
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), contents.width() - 4);  // 2 px each side
  }
  qApp->setStyleSheet(QString());
  QApplication::setFont(oldFont);
}

}  // namespace
