// The time-axis page, its date strip and calendars, offscreen.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <QTimer>

#include "ShellTestSupport.h"
#include "news/timeaxis/Calendar.h"
#include "news/timeaxis/DateTimeWidget.h"
#include "news/timeaxis/TimeAxisWidget.h"
#include "shell/FrameWork.h"
#include "testsupport/QtWait.h"

using namespace shelltest;

namespace {

// Drives a calendar, the five-month strip and the whole page offscreen, with a fake timeline
// publisher in place of the real one. The fake sends no answer by itself: it records each
// event-day and event-list request and keeps its callback, so a test picks when, and in which
// order, replies arrive. The fixture pins today to a fixed date and resets the static selected and
// current dates before each test. The tests then build a widget, drive it with clicks, events or
// page calls, and wait on the event loop where a result may come later. The two tests outside the
// fixture use the factory services instead.
class FakeTimeline : public ITimelinePublisher {
 public:
  void RequestReddot(const wchar_t* start, const wchar_t* end, TimelineReddotCallback callback) override {
    // The braces build a pair of std::wstring, so the text is copied and stays readable after the
    // caller's buffers are gone.
    reddots.push_back({start, end});
    reddotCallbacks.push_back(callback);
  }
  void RequestEventList(const wchar_t* date, TimelineEventListCallback callback) override {
    days.push_back(date);
    eventCallbacks.push_back(callback);
  }
  void RequestEventDetail(unsigned int, TimelineEventDetailCallback) override {}

  std::vector<std::pair<std::wstring, std::wstring>> reddots;
  std::vector<TimelineReddotCallback> reddotCallbacks;
  // Runs parallel to eventCallbacks: the callback at index i answers the day at index i.
  std::vector<std::wstring> days;
  std::vector<TimelineEventListCallback> eventCallbacks;
};

// A Wednesday. The June 2017 grid starts on Monday 29 May, so this day is 16 cells on, at row 2,
// column 2.
const QDate kToday(2017, 6, 14);

class TimeAxisTest : public ::testing::Test {
 protected:
  // Runs before the first SetUp, so the application object must already exist here. The skin
  // applies to the whole application and is cleared again when the suite ends.
  static void SetUpTestSuite() {
    const QString skin = ClientSkin();
    ASSERT_FALSE(skin.isEmpty());
    qApp->setStyleSheet(skin);
  }
  static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }
  void SetUp() override {
    InitGuiThread();
    services.timeline = [this] { return &timeline; };
    services.today = [] { return kToday; };
    // Both dates are static and outlive the widgets, so without these resets a day picked in one
    // test would still be set in the next.
    CDateContentWidget::SetSelectedDate(QDate());
    CTodayBigEventListWidget::SetCurrentDate(QDate());
  }
  // The widgets go first, while the services and the timeline they were built with still exist.
  void TearDown() override {
    page.reset();
    strip.reset();
  }
  // The fixture keeps ownership: the pointer is good until the next call or TearDown.
  CDateTimeWidget* Strip() {
    strip.reset(new CDateTimeWidget(services, nullptr));
    strip->resize(1000, 365);
    strip->show();
    QApplication::processEvents();
    return strip.get();
  }
  // Stops short of OnPageShow, so each test decides when the page is first told that it is shown.
  CTimeAxisWidget* Page() {
    page.reset(new CTimeAxisWidget(services, nullptr));
    page->InitializePlugin();
    page->resize(1000, 700);
    page->show();
    return page.get();
  }
  static std::list<TimelineEventItem> Events(std::initializer_list<const wchar_t*> texts) {
    std::list<TimelineEventItem> events;
    int id = 1;
    for (const wchar_t* text : texts) {
      TimelineEventItem item;
      item.id = id++;
      item.content = text;
      events.push_back(item);
    }
    return events;
  }
  // Compares exact RGB and ignores alpha. A blended edge pixel does not count, so at least one
  // pixel must have the pure colour.
  static bool HasColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
      }
    }
    return false;
  }

  FakeTimeline timeline;
  shell::Services services;
  std::unique_ptr<CDateTimeWidget> strip;
  std::unique_ptr<CTimeAxisWidget> page;
};

TEST_F(TimeAxisTest, ShownRangeAndGridPage) {
  CCustomDateTime calendar(services);
  CDateContentWidget* grid = calendar.Grid();
  struct Case {
    int year, month;
    QDate first, last;
    int page;
  };
  // February 2021 (four rows from a Monday) keeps the six-row page of December 2018.
  const Case cases[] = {{2017, 6, QDate(2017, 5, 29), QDate(2017, 7, 2), 0},
                        {2018, 12, QDate(2018, 11, 26), QDate(2019, 1, 6), 1},
                        {2021, 2, QDate(2021, 2, 1), QDate(2021, 2, 28), 1},
                        {2018, 1, QDate(2018, 1, 1), QDate(2018, 2, 4), 0},
                        {2021, 2, QDate(2021, 2, 1), QDate(2021, 2, 28), 0}};
  // The order of the cases matters, since one calendar goes through them all and keeps its page
  // from one to the next. June 2017 spans 35 days, five rows, on page 0; December 2018 spans 42
  // days, six rows, on page 1. February 2021 fills only four rows and stays on the page before it,
  // hence 1 the first time and 0 after January 2018.
  for (const Case& c : cases) {
    EXPECT_EQ(c.first, grid->FirstShownDate(c.year, c.month)) << c.year << "-" << c.month;
    EXPECT_EQ(c.last, grid->LastShownDate(c.year, c.month)) << c.year << "-" << c.month;
    calendar.SetDisplayDate(QDate(c.year, c.month, 1), false);
    EXPECT_EQ(c.page, grid->CurrentPage()) << c.year << "-" << c.month;
    EXPECT_EQ(c.first, grid->Cell(0, 0)->date());
    EXPECT_EQ(QString::fromUtf8("%1月").arg(c.month), calendar.Caption()->text());
  }
  EXPECT_EQ(QDate(2021, 3, 1), grid->Cell(4, 0)->date());  // the extra row shows March
  // The same month again asks for nothing.
  calendar.SetDisplayDate(QDate(2021, 2, 20), true);
  // Still empty after the loop as well, because every call there passed false as the second
  // argument.
  EXPECT_TRUE(timeline.reddots.empty());
  calendar.SetDisplayDate(QDate(2017, 6, 1), true);
  ASSERT_EQ(1u, timeline.reddots.size());
  EXPECT_EQ(L"20170529", timeline.reddots[0].first);
  EXPECT_EQ(L"20170702", timeline.reddots[0].second);
  // Event days: count 0 marks nothing; dates only outside the month mark nothing.
  std::list<TimelineReddot> days{{L"20170601", 2}, {L"20170602", 0}};
  timeline.reddotCallbacks[0](&days);
  // Column 3 is 29 May plus three days, 1 June. Waiting for this mark first means the reply has
  // been applied, so the check on 2 June below is not merely too early.
  ASSERT_TRUE(WaitGui([&] { return grid->Cell(0, 3)->HasEvent(); }));
  EXPECT_FALSE(grid->Cell(0, 4)->HasEvent());
  calendar.ApplyEventDays({{L"20170530", 1}});
  // 30 May has a cell in the June grid but lies outside the month, so it stays unmarked.
  EXPECT_FALSE(grid->Cell(0, 1)->HasEvent());
}

TEST_F(TimeAxisTest, StripGeometryAndDigits) {
  CDateTimeWidget* s = Strip();
  EXPECT_EQ(QSize(823, 300), s->Holder()->size());
  // The three visible calendars fill the holder's width: 257 + 309 + 257 = 823. Keys run against
  // time: 2 is the centre, 3 the month before and 1 the month after.
  EXPECT_EQ(QRect(257, 0, 309, 277), s->Calendar(2)->geometry());
  EXPECT_EQ(QRect(0, 15, 257, 232), s->Calendar(3)->geometry());
  EXPECT_EQ(QRect(566, 15, 257, 232), s->Calendar(1)->geometry());
  EXPECT_EQ(QSize(33, 33), s->TodayButton()->size());
  EXPECT_EQ(6, s->Calendar(2)->ShownMonth());
  EXPECT_EQ(5, s->Calendar(3)->ShownMonth());
  EXPECT_EQ(7, s->Calendar(1)->ShownMonth());
  EXPECT_EQ(4, s->Calendar(4)->ShownMonth());
  EXPECT_EQ(8, s->Calendar(0)->ShownMonth());
  // The size is read only once it has moved off 10; the centre calendar then has larger digits
  // than its neighbours.
  ASSERT_TRUE(WaitGui([&] { return s->Calendar(2)->Grid()->Cell(0, 0)->DigitSize() != 10; }));
  EXPECT_EQ(16, s->Calendar(2)->Grid()->Cell(0, 0)->DigitSize());
  EXPECT_EQ(14, s->Calendar(1)->Grid()->Cell(0, 0)->DigitSize());
  EXPECT_EQ(QString::fromUtf8("2017年6月14日 星期三"), s->Caption()->text());
  // Arrows only while the pointer is over the strip.
  EXPECT_TRUE(s->PreviousButton()->isHidden());
  EXPECT_TRUE(s->NextButton()->isHidden());
  // sendEvent delivers before it returns, so the arrows can be checked at once and no real pointer
  // is needed.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(s, &enter);
  EXPECT_FALSE(s->PreviousButton()->isHidden());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(s, &leave);
  EXPECT_TRUE(s->NextButton()->isHidden());
}

TEST_F(TimeAxisTest, CellColours) {
  CDateTimeWidget* s = Strip();
  CDateContentWidget* grid = s->Calendar(2)->Grid();
  ASSERT_TRUE(WaitGui([&] { return grid->Cell(0, 0)->DigitSize() == 16; }));
  CDayButton* today = grid->Cell(2, 2);  // 2017-06-14
  ASSERT_EQ(kToday, today->date());
  EXPECT_TRUE(HasColour(today->grab().toImage(), QColor(255, 0, 0)));
  CDayButton* may = grid->Cell(0, 0);
  EXPECT_TRUE(HasColour(may->grab().toImage(), QColor(113, 202, 241)));
  // Row 3, column 3 is 24 days after 29 May, so 22 June. White is absent before the click and
  // present after it, which ties the colour to the selection.
  CDayButton* other = grid->Cell(3, 3);
  EXPECT_FALSE(HasColour(other->grab().toImage(), QColor(255, 255, 255)));
  QDate picked;
  // The lambda runs directly inside the emit, so picked is set by the time mouseClick returns. It
  // holds a reference to a local, so the signal must not fire after this body ends.
  QObject::connect(s, &CDateTimeWidget::ClickedDate, [&](QDate date) { picked = date; });
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_EQ(other->date(), picked);
  EXPECT_TRUE(HasColour(other->grab().toImage(), QColor(255, 255, 255)));
  EXPECT_EQ(CDateTimeWidget::LongDate(other->date()), s->Caption()->text());
}

TEST_F(TimeAxisTest, MonthTurnsSlideAndIgnoreClicksMeanwhile) {
  CDateTimeWidget* s = Strip();
  // Building the strip may already have sent requests, so the turns are counted from here.
  const size_t before = timeline.reddots.size();
  s->NextButton()->click();
  EXPECT_TRUE(s->IsBusy());
  s->NextButton()->click();
  s->PreviousButton()->click();
  ASSERT_TRUE(WaitGui([&] { return !s->IsBusy(); }));
  EXPECT_EQ(7, s->StripMonth().month());
  for (int turn = 0; turn < 2; ++turn) {
    s->NextButton()->click();
    ASSERT_TRUE(WaitGui([&] { return !s->IsBusy(); }));
  }
  // The strip month keeps its day: 14 June plus three turns is 14 September.
  EXPECT_EQ(QDate(2017, 9, 14), s->StripMonth());
  const int c = s->CentreKey();
  EXPECT_EQ(9, s->Calendar(c)->ShownMonth());
  EXPECT_EQ(QRect(257, 0, 309, 277), s->Calendar(c)->geometry());
  // Adding 4 modulo 5 steps one key back without going negative. With c at 4, keys 3 and 2 hold
  // October and November, and key 0 holds August.
  EXPECT_EQ(10, s->Calendar((c + 4) % 5)->ShownMonth());
  EXPECT_EQ(QRect(566, 15, 257, 232), s->Calendar((c + 4) % 5)->geometry());
  EXPECT_EQ(11, s->Calendar((c + 3) % 5)->ShownMonth());
  EXPECT_EQ(8, s->Calendar((c + 1) % 5)->ShownMonth());
  // One request for each finished turn; the two clicks made during the first slide add none.
  EXPECT_EQ(before + 3, timeline.reddots.size());
  // Today re-centres on June.
  s->TodayButton()->click();
  // Read without waiting, so the jump to today must be complete when click returns.
  EXPECT_EQ(6, s->Calendar(s->CentreKey())->ShownMonth());
  EXPECT_EQ(kToday, CDateContentWidget::SelectedDate());
}

TEST_F(TimeAxisTest, FirstShowAsksForEventDaysAndTodaysEvents) {
  CTimeAxisWidget* p = Page();
  p->OnPageShow(true);
  // One request for each of the strip's five calendars, including the two that are not in view.
  EXPECT_EQ(5u, timeline.reddots.size());
  ASSERT_EQ(1u, timeline.days.size());
  EXPECT_EQ(L"20170614", timeline.days[0]);
  EXPECT_EQ(kToday, CTodayBigEventListWidget::CurrentDate());
  p->OnPageShow(false);
  p->OnPageShow(true);
  EXPECT_EQ(1u, timeline.days.size());  // the same day again sends nothing

  std::list<TimelineEventItem> events = Events({L"央行公开市场操作", L"a < b"});
  timeline.eventCallbacks[0](&events);
  ASSERT_TRUE(WaitGui([&] { return p->EventList()->RowCount() == 2; }));
  // The cast is unchecked and holds only because this reply had events; after an empty reply, row
  // 0 is a QLabel.
  auto* row = static_cast<BigEventWidgetItem*>(p->EventList()->Row(0));
  QApplication::processEvents();
  EXPECT_GE(row->height(), 67);
  EXPECT_EQ(80, row->Badge()->width());
  // Event text is escaped before it goes into the label, so a "<" in the content is shown rather
  // than read as markup.
  EXPECT_TRUE(static_cast<BigEventWidgetItem*>(p->EventList()->Row(1))->Content()->text().contains("a &lt; b"));
  EXPECT_EQ(QString::fromUtf8("06月14日"), CTodayBigEventListWidget::CurrentDate().toString(QString::fromUtf8("MM月dd日")));
}

TEST_F(TimeAxisTest, EmptyRepliesShowTheTipAndAskAgainLateRepliesAreDropped) {
  CTimeAxisWidget* p = Page();
  p->OnPageShow(true);
  ASSERT_EQ(1u, timeline.days.size());
  std::list<TimelineEventItem> none;
  timeline.eventCallbacks[0](&none);
  // The tip counts as a row, so an empty day gives 1 and not 0.
  ASSERT_TRUE(WaitGui([&] { return p->EventList()->RowCount() == 1; }));
  QLabel* tip = qobject_cast<QLabel*>(p->EventList()->Row(0));
  ASSERT_NE(nullptr, tip);
  EXPECT_EQ(QString::fromUtf8("没有消息"), tip->text());
  EXPECT_EQ(67, tip->height());
  // The next show asks for the day again.
  p->OnPageShow(true);
  ASSERT_EQ(2u, timeline.days.size());
  EXPECT_EQ(L"20170614", timeline.days[1]);
  // Pick another day before the answer: the late answer for the 14th is dropped.
  CDateContentWidget* grid = p->Strip()->Calendar(p->Strip()->CentreKey())->Grid();
  QTest::mouseClick(grid->Cell(3, 3), Qt::LeftButton);
  ASSERT_EQ(3u, timeline.days.size());
  EXPECT_EQ(L"20170622", timeline.days[2]);
  std::list<TimelineEventItem> late = Events({L"late"});
  // Index 1 is the second request for the 14th, answered only after the 22nd was picked. Its
  // single row must not appear before, or in addition to, the three rows of the current answer.
  timeline.eventCallbacks[1](&late);
  std::list<TimelineEventItem> current = Events({L"one", L"two", L"three"});
  timeline.eventCallbacks[2](&current);
  ASSERT_TRUE(WaitGui([&] { return p->EventList()->RowCount() == 3; }));
  QApplication::processEvents();
  // Checked again after more events have run, so a late row still on its way would show up here.
  EXPECT_EQ(3, p->EventList()->RowCount());
}

TEST(TimeAxisBuild, BuiltOnceWithItsTimingLine) {
  InitGuiThread();
  // The log must be open before the page is built, since the timing line is written during that
  // step.
  OpenLog();
  CTimeAxisWidget page(shell::FactoryServices(), nullptr);
  EXPECT_EQ(quorvane::MODULE_TIME_AXIS, page.GetDescriptor());
  page.OnPageShow(true);  // nothing built yet
  page.InitializePlugin();
  EXPECT_TRUE(LogHas(L"时间轴页面构造时长:"));
  CloseLog();
}

// The page's "today" is the server clock's China date, as the market pages
// have it, whatever the machine's clock and zone say.
TEST(TimeAxisToday, IsTheServerClocksDateInChinaTime) {
  InitGuiThread();
  const struct {
    uint64_t server;
    QDate today;
  } cases[] = {
      {China(2017, 6, 22, 4, 0), QDate(2017, 6, 22)},   // 20:00 UTC, 16:00 in New York the day before
      {China(2017, 6, 21, 23, 59), QDate(2017, 6, 21)},  // 15:59 UTC
  };
  for (const auto& c : cases) {
    const ServerClockAt clock(c.server);
    EXPECT_EQ(c.today, shell::FactoryServices().today());
    CTimeAxisWidget page(shell::FactoryServices(), nullptr);
    page.InitializePlugin();
    // Today() is static and is set while the page is built. The two cases expect different days,
    // so the second cannot pass on the value left by the first.
    EXPECT_EQ(c.today, CDayButton::Today());
  }
}

}  // namespace

// The today button is no empty ring: its picture carries a light label
// inside the ring, and the button says what it does when hovered.
// The strip follows the date only while shown; shown again after midnight
// it marks the new day at once.
TEST_F(TimeAxisTest, TodayIsFollowedWhileShownAndAtOnceOnShow) {
  QDate now = kToday;
  // Captured by reference, so changing now later changes what the service answers. It is set
  // before Strip() because the strip receives the services in its constructor.
  services.today = [&now] { return now; };
  CDateTimeWidget* shown = Strip();
  ASSERT_NE(shown->TodayTimer(), nullptr);
  EXPECT_TRUE(shown->TodayTimer()->isActive());
  EXPECT_EQ(CDayButton::Today(), kToday);
  shown->hide();
  EXPECT_FALSE(shown->TodayTimer()->isActive());
  now = kToday.addDays(1);
  shown->show();
  // No wait here: the new day must come from the show itself, not from a later timer tick.
  EXPECT_EQ(CDayButton::Today(), now);
  EXPECT_TRUE(shown->TodayTimer()->isActive());
  now = now.addDays(1);
  // The strip stays shown this time, so the change has to be picked up while events run.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return CDayButton::Today() == now; }));
}

TEST_F(TimeAxisTest, TheTodayButtonIsLabelled) {
  CDateTimeWidget* s = Strip();
  EXPECT_FALSE(s->TodayButton()->toolTip().isEmpty());
  const QImage picture(":/timeaxis/Resources/timeaxis/currentDay_normal.png");
  ASSERT_FALSE(picture.isNull());
  int label = 0;
  // Samples x and y from 9 to 23, a 15 by 15 square centred on 16, the middle of a 33-pixel
  // button, to keep the ring out of the count.
  for (int y = 9; y < 24; ++y) {
    for (int x = 9; x < 24; ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      // The alpha test leaves out nearly transparent pixels, whose stored colour may be light
      // though hardly visible.
      if (pixel.alpha() > 160 && pixel.lightness() > 200) ++label;
    }
  }
  EXPECT_GT(label, 10);
}
