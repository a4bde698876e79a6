/*
 * Drives a CustomUnusualEventPlot with fake line and event subjects and checks its marks, labels,
 * time window and choice of day. A typical test picks a day with SetDate, delivers data from a
 * worker thread through Live or an Answer method, and calls RunPosted so that the plot takes the
 * data on the test's thread. Assertions made before RunPosted would still see the old state.
 * Drawing is checked on grabbed images by counting pixels near a colour. The first group of tests
 * covers marks and labels, the second the plot's subscriptions and fetches.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <algorithm>

#include "ChartFakes.h"
#include "ChartHosts.h"
#include "MonitorFakes.h"
#include "../ClientLook.h"
#include "marketviews/kline/UnusualEventPlot.h"
#include "testsupport/QtWait.h"

namespace {

using namespace klinetest;
using charttest::MinuteDay;
using charttest::RunPosted;

constexpr int kToday = 20261217;
constexpr int kPastDay = 20261216;

// A plot on a shown host widget, wired to its own fakes. The host is declared after the fakes and
// is therefore destroyed before them, taking its child plot with it, so the plot can still reach
// its subjects while it goes away.
struct Monitor {
  explicit Monitor(int mode, QSize size = QSize(600, 300)) {
    UnusualEventSources sources;
    sources.mline = &mline;
    sources.events = &events;
    sources.today = [] { return kToday; };
    plot = new CustomUnusualEventPlot(mode, sources, &host);
    host.resize(size);
    plot->setGeometry(QRect(QPoint(0, 0), size));
    host.show();
    // Lets the show and resize events through first, since a plot that is not shown counts as
    // paused and would not fetch.
    QApplication::processEvents();
  }
  // Marks with a label, in label row order.
  std::vector<UnusualEventItem*> Labelled() const {
    std::vector<UnusualEventItem*> out;
    if (!plot->Group()) return out;
    for (UnusualEventItem* m : plot->Group()->Marks())
      if (m->LabelRow() >= 0) out.push_back(m);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->LabelRow() < b->LabelRow(); });
    return out;
  }
  // Walks all items of the plot, not the group's list: a spare mark that the group no longer lists
  // but that is still visible would be counted here.
  int VisibleMarks() const {
    int n = 0;
    for (int i = 0; i < plot->itemCount(); ++i)
      if (dynamic_cast<UnusualEventItem*>(plot->item(i)) && plot->item(i)->visible()) ++n;
    return n;
  }
  MonitorMLine mline;
  MonitorEvents events;
  QWidget host;
  CustomUnusualEventPlot* plot;
};

// Cuts hh:mm out of "2026-12-17 10:05:00": 11 characters in, 5 long.
QString TimeOf(const UnusualEventItem* m) { return QString::fromStdWString(m->Event().time).mid(11, 5); }

// Keys are minutes before 15:00, with the midday break taken out: 13:00 is -120 and 11:30 is -121.
// So 10:05, 85 minutes before 11:30, is -121 - 85 = -206. Times after the close stay at 0, and
// 12:00 gives -151, the key that the morning's count gives 11:00.
TEST(UnusualEventMarks, MinuteKeyOfTimeCountsBackFromTheClose) {
  const struct {
    int hour, minute, key;
  } cases[] = {{13, 0, -120}, {11, 30, -121}, {9, 30, -241}, {15, 5, 0}, {15, 0, 0},
               {14, 30, -30}, {10, 5, -206},  {9, 31, -240}, {12, 0, -151}};
  for (const auto& c : cases) EXPECT_EQ(MinuteKeyOfTime(c.hour, c.minute), c.key) << c.hour << ":" << c.minute;
}

TEST(UnusualEventMarks, EventsAreOrderedNewestFirstWhateverTheListOrder) {
  Monitor m(1);
  m.plot->SetDate(kToday);
  ASSERT_TRUE(m.events.Answer(kToday, {Event("10:05"), Event("14:30"), Event("09:45")}));
  RunPosted();
  ASSERT_NE(m.plot->Group(), nullptr);
  const auto& marks = m.plot->Group()->Marks();
  ASSERT_EQ(marks.size(), 3u);
  const QString expected[] = {"14:30", "10:05", "09:45"};
  // Position, time and label row must agree: index 0 is the newest event and has the top label.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(marks[i]->Position(), i);
    EXPECT_EQ(TimeOf(marks[i]), expected[i]);
    EXPECT_EQ(marks[i]->LabelRow(), i);
  }
}

// A label row is 36 px high and its box starts 12 px down, so in a 120 px rect row 2 starts at 84
// and row 3 would start at 120, already past the end. Mode 1 stops at four labels even where six
// fit.
TEST(UnusualEventMarks, LabelRowsFollowTheSelectionAndTheRectHeight) {
  const StockUnusualEventItems six = {Event("14:50"), Event("14:40"), Event("14:30"),
                                      Event("14:20"), Event("10:05"), Event("09:45")};
  struct Case {
    const char* name;
    int mode;
    const char* selected;  // hh:mm of the selected event, or empty
    int height;            // of the plot
    std::vector<QString> labelled;  // in row order
  };
  const Case cases[] = {
      {"mode 0 fills every row that fits", 0, "", 400, {"14:50", "14:40", "14:30", "14:20", "10:05", "09:45"}},
      {"a 120 px rect fits rows 0 to 2", 0, "", 0, {"14:50", "14:40", "14:30"}},
      {"mode 1 labels the four newest", 1, "", 400, {"14:50", "14:40", "14:30", "14:20"}},
      {"a selection keeps only its label, in row 0", 2, "10:05", 400, {"10:05"}},
      {"mode 2 without a time is mode 0", 2, "", 400, {"14:50", "14:40", "14:30", "14:20", "10:05", "09:45"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Monitor m(1, QSize(600, c.height ? c.height : 300));
    m.plot->SetDate(kToday);
    ASSERT_TRUE(m.events.Answer(kToday, six));
    RunPosted();
    QCPAxisRect* rect = m.plot->Graph()->keyAxis()->axisRect();
    // The space around the axis rect is taken to stay the same when the plot shrinks. If the rect
    // is 270 px high in a 300 px plot, the new height is 300 + 120 - 270 = 150, which leaves 120
    // for the rect.
    if (!c.height) {
      // Shrink the plot so that its axis rect is 120 px high.
      m.plot->setGeometry(0, 0, 600, 300 + 120 - rect->height());
      // The rect gets its new height from the layout done in a replot; the assertion below guards
      // the arithmetic.
      m.plot->replot();
      ASSERT_EQ(rect->height(), 120);
    }
    const std::wstring selected =
        *c.selected ? Event(c.selected).time : std::wstring();
    // All cases start from a plot in mode 1 that already has its events, so this also checks that
    // a change of mode lays out existing marks again.
    m.plot->Group()->SetSelection(c.mode, selected, true);
    std::vector<QString> got;
    for (UnusualEventItem* mark : m.Labelled()) got.push_back(TimeOf(mark));
    EXPECT_EQ(got, c.labelled);
  }
}

TEST(UnusualEventMarks, AShorterListHidesMarksAndALongerOneReusesThem) {
  Monitor m(1);
  m.plot->SetDate(kToday);
  m.events.Live(kToday, {Event("14:50"), Event("14:40"), Event("14:30"), Event("14:20"), Event("10:05")});
  RunPosted();
  ASSERT_EQ(m.VisibleMarks(), 5);
  // Hidden items count too, so an unchanged number after the list grows back means that the three
  // spare marks were used again.
  const int items = m.plot->itemCount();
  const std::vector<UnusualEventItem*> five = m.plot->Group()->Marks();

  m.events.Live(kToday, {Event("14:50"), Event("14:40")});
  RunPosted();
  EXPECT_EQ(m.VisibleMarks(), 2);
  EXPECT_EQ(m.plot->Group()->Marks().size(), 2u);

  m.events.Live(kToday, {Event("14:50"), Event("14:40"), Event("14:30"), Event("14:20"), Event("10:05")});
  RunPosted();
  EXPECT_EQ(m.VisibleMarks(), 5);
  EXPECT_EQ(m.plot->itemCount(), items);  // no new mark was made
  // Sorted by address, because a mark may come back at another position in the list; what matters
  // is that the five objects are the same.
  std::vector<UnusualEventItem*> again = m.plot->Group()->Marks();
  std::sort(again.begin(), again.end());
  std::vector<UnusualEventItem*> before = five;
  std::sort(before.begin(), before.end());
  EXPECT_EQ(again, before);

  // An empty list is a valid delivery and clears the marks, unlike a list that is ignored.
  m.events.Live(kToday, {});
  RunPosted();
  EXPECT_EQ(m.VisibleMarks(), 0);
}

// Pixels of `image` inside `rect` close to `color`.
int PixelsNear(const QImage& image, const QRect& rect, const QColor& color) {
  int n = 0;
  // The rect is clipped to the image, so a label or circle at the edge can be passed as it is.
  // QRect's right and bottom are inclusive, hence the <= in both loops.
  for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
    for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The tolerance of 40 per channel lets smoothed edges and text pixels count as the colour.
      if (std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40 &&
          std::abs(c.blue() - color.blue()) < 40)
        ++n;
    }
  return n;
}

TEST(UnusualEventMarks, MarksAndLabelsAreDrawnOnTheLineAndInsideTheRect) {
  Monitor m(1);
  m.plot->SetDate(kToday);
  m.mline.Live(L"sh000001", StockMLineData{L"sh000001", {MinuteDay(kToday)}});
  m.events.Live(kToday, {Event("15:00", "收盘前拉升"), Event("10:05", "快速下跌")});
  RunPosted();
  // grab draws the plot at once, and the label boxes and circle positions below are read after it,
  // so they belong to the image being examined.
  const QImage image = m.plot->grab().toImage();
  QCPAxisRect* rect = m.plot->Graph()->keyAxis()->axisRect();
  const auto& marks = m.plot->Group()->Marks();
  ASSERT_EQ(marks.size(), 2u);
  const QColor yellow(251, 195, 43);
  for (UnusualEventItem* mark : marks) {
    const QRect label = mark->LabelRect();
    ASSERT_FALSE(label.isEmpty()) << TimeOf(mark).toStdString();
    EXPECT_EQ(label.height(), UnusualEventItem::kLabelHeight);
    // Row 0 starts 12 px below the top of the rect and row 1 at 36 + 12 = 48.
    EXPECT_EQ(label.top(), rect->top() + mark->LabelRow() * 36 + 12);
    EXPECT_GE(label.left(), rect->left() + 1);
    EXPECT_LE(label.left() + label.width(), rect->right() - 1);
    EXPECT_GT(PixelsNear(image, label, yellow), 10);  // the box's frame and the time text
    // The circle is centred on the mark's position, so a 7 by 7 square reaching 3 px to either
    // side covers its middle part.
    const QPoint at = mark->position->pixelPosition().toPoint();
    EXPECT_GT(PixelsNear(image, QRect(at - QPoint(3, 3), QSize(7, 7)), yellow), 4);  // the circle
  }
  // The 15:00 mark sits at key 0, on the right edge: its label is pushed left.
  EXPECT_EQ(TimeOf(marks[0]), "15:00");
  EXPECT_EQ(marks[0]->graphKey(), 0);
  EXPECT_EQ(marks[0]->LabelRect().left() + marks[0]->LabelRect().width(), rect->right() - 1);
}

// The overview tile's monitor under the client's skin and type, at the size
// the default window gives it: labels longer than the plot is wide stay
// inside it with their time at the left; their text is cut at the right.
TEST(UnusualEventMarks, ALabelWiderThanThePlotKeepsItsTimeInside) {
  // Declared before the monitor, so the look is in place when the plot is built and outlasts it.
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  Monitor m(2, QSize(300, 122));
  m.plot->SetDate(kToday);
  m.mline.Live(L"sh000001", StockMLineData{L"sh000001", {MinuteDay(kToday)}});
  m.events.Live(kToday, {Event("14:50", "亘和化工 快速拉升，5分钟涨幅超过5%，成交额明显放大"),
                         Event("15:00", "金利地产 快速拉升，5分钟涨幅超过3%"), Event("13:10", "短")});
  RunPosted();
  const QImage image = m.plot->grab().toImage();
  const QRect rect = m.plot->Graph()->keyAxis()->axisRect()->rect();
  const QColor yellow(251, 195, 43);
  const std::vector<UnusualEventItem*> labelled = m.Labelled();
  // The 13:10 event is the oldest of the three and gets no label. The two long ones, 15:00 and
  // 14:50, are the ones under test.
  ASSERT_EQ(labelled.size(), 2u) << "two rows fit";
  for (UnusualEventItem* mark : labelled) {
    SCOPED_TRACE(TimeOf(mark).toStdString());
    const QRect box = mark->LabelRect();
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.left(), rect.left() + 1) << "starts left of the plot";
    EXPECT_LE(box.left() + box.width(), rect.right() - 1);
    // The time, in the mark's colour, at the box's left end.
    EXPECT_GT(PixelsNear(image, QRect(box.left() + 6, box.top() + 4, 24, box.height() - 8), yellow), 10);
    // No white text beyond the box's right end.
    const QRect after(box.right() + 2, box.top() + 2, rect.right() - box.right(), box.height() - 4);
    EXPECT_EQ(PixelsNear(image, after, Qt::white), 0);
  }
}

// Under the client's look, at the overview tile's default size and on the
// K-line page: a mark whose circle lies inside another event's label is
// drawn under that label, and the box hides it and the line: nothing but
// the box's own colour and its white text shows behind the time.
TEST(UnusualEventMarks, LabelsAreDrawnOverEveryMarksCircle) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  const struct {
    const char* name;
    int mode;
    QSize size;
  } cases[] = {{"overview tile", 2, QSize(300, 122)}, {"K-line page", 1, QSize(600, 300)}};
  const QColor yellow(251, 195, 43);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Monitor m(c.mode, c.size);
    m.plot->SetDate(kToday);
    // Up to 10.20 by the midday break and back to the previous close: the
    // afternoon's line runs through the top label row.
    MLineDay day = MinuteDay(kToday);
    // The line starts at 10 and reaches 10.2 at index 121, which is 13:00. It then falls over 120
    // steps to 10 at index 241, the close. A line that stayed low would never pass behind the top
    // label.
    for (size_t i = 0; i < day.minutes.size(); ++i)
      day.minutes[i].price = i <= 121 ? 10 + 0.2 * i / 121.0 : 10.2 - 0.2 * (i - 121) / 120.0;
    m.mline.Live(L"sh000001", StockMLineData{L"sh000001", {day}});
    const StockUnusualEventItem newest = Event("15:00", "金利地产 快速拉升，5分钟涨幅超过3%");
    // The tile spans the newest events: this one holds its left end.
    const StockUnusualEventItem oldest = Event("13:01", "早");
    // An earlier event whose circle falls well inside the newest label,
    // clear of its frame and its time.
    bool inside = false;
    QRect box;
    QPoint circle;
    // The search runs from 14:58 (key -2) back to 13:02 (key -118), strictly between the newest
    // event at 15:00 and the oldest at 13:01. The candidate is therefore marks[1] in each round.
    for (int key = -2; key >= -118 && !inside; --key) {
      // Turns a key back into a clock time: -60 is 14:00, and -61 falls in the hour before, as 13
      // and -61 + 120 = 59.
      const int hour = key >= -60 ? 14 : 13, minute = key + (hour == 14 ? 60 : 120);
      const QByteArray time = QStringLiteral("%1:%2").arg(hour).arg(minute, 2, 10, QLatin1Char('0')).toLatin1();
      m.events.Live(kToday, {newest, Event(time.constData(), "短"), oldest});
      RunPosted();
      // The image is thrown away; the call is made so that the label box and the circle are placed
      // for this candidate before they are read.
      m.plot->grab();
      const auto& marks = m.plot->Group()->Marks();
      ASSERT_EQ(marks.size(), 3u);
      box = marks[0]->LabelRect();
      circle = marks[1]->position->pixelPosition().toPoint();
      // Leaves out 44 px at the left for the time, 6 px at the right and 7 px above and below. The
      // 7 by 7 square checked later then stays clear of the yellow time and frame, which would
      // otherwise be taken for the circle.
      inside = QRect(box.left() + 44, box.top() + 7, box.width() - 50, box.height() - 14).contains(circle);
    }
    ASSERT_TRUE(inside) << "no earlier minute puts a circle in the label";
    const QImage image = m.plot->grab().toImage();
    EXPECT_EQ(PixelsNear(image, QRect(circle - QPoint(3, 3), QSize(7, 7)), yellow), 0)
        << "a circle at " << circle.x() << "," << circle.y() << " over the label " << box.left() << ".."
        << box.right();
    EXPECT_GT(PixelsNear(image, box, Qt::white), 10) << "the label's text";
    const QRect text(box.left() + 44, box.top() + 3, box.width() - 48, box.height() - 6);
    int coloured = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
      for (int x = text.left(); x <= text.right(); ++x) {
        const QColor p = image.pixelColor(x, y);
        const int spread = std::max({p.red(), p.green(), p.blue()}) - std::min({p.red(), p.green(), p.blue()});
        coloured += spread > 8;
      }
    EXPECT_EQ(coloured, 0) << "something shows through the label " << box.left() << ".." << box.right();
  }
}

// The window runs from 10 minutes before the oldest of the four newest events to 10 minutes after
// the newest, and not past 0. With 10:05 (-206) and 14:50 (-10) it is -216 to 0; with 14:00 (-60)
// as the newest it ends at -50. An oldest event at 09:39 gives -232 - 10 = -242, while 09:31,
// which would give -250, is expected at -241.
TEST(UnusualEventPlot, ModeTwoFollowsTheFourNewestEvents) {
  const struct {
    const char* name;
    StockUnusualEventItems events;
    double lower, upper;
  } cases[] = {
      {"span of four", {Event("14:50"), Event("14:20"), Event("13:40"), Event("10:05")}, -216, 0},
      {"oldest first", {Event("10:05"), Event("13:40"), Event("14:20"), Event("14:50")}, -216, 0},
      {"newest at 14:55", {Event("14:55"), Event("14:20"), Event("13:40"), Event("10:05")}, -216, 0},
      {"newest at 14:00", {Event("14:00"), Event("13:40"), Event("10:05")}, -216, -50},
      {"oldest at 09:31", {Event("14:50"), Event("14:20"), Event("13:40"), Event("09:31")}, -241, 0},
      {"oldest at 09:39", {Event("14:50"), Event("14:20"), Event("13:40"), Event("09:39")}, -242, 0},
      {"the fifth is left out", {Event("11:00"), Event("10:50"), Event("10:40"), Event("10:30"), Event("09:30")},
       -191, -141},
      {"one event", {Event("13:30")}, -100, -80},
      {"no event: the whole day", {}, -241.5, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Monitor m(2);
    m.plot->SetDate(kToday);
    // No case expects this range, so a plot that left its axis alone would fail, also in the case
    // without events.
    m.plot->KeyAxis()->setRange(-100, -99);
    m.events.Live(kToday, c.events);
    RunPosted();
    EXPECT_DOUBLE_EQ(m.plot->KeyAxis()->range().lower, c.lower);
    EXPECT_DOUBLE_EQ(m.plot->KeyAxis()->range().upper, c.upper);
    if (!c.events.empty()) {
      EXPECT_EQ(m.Labelled().size(), std::min<size_t>(4, c.events.size()));
    }
  }
}

TEST(UnusualEventPlot, AListForAnotherSymbolIsIgnored) {
  Monitor m(2);
  m.plot->SetDate(kToday);
  m.events.Live(kToday, {Event("14:50"), Event("14:20")});
  RunPosted();
  const QCPRange window = m.plot->KeyAxis()->range();
  // The second event carries the monitor's own symbol, yet the list is dropped as a whole: window
  // and marks stay as they were.
  m.events.Live(kToday, {Event("10:00", "x", "2026-12-17", L"SZ399001"), Event("09:40")});
  RunPosted();
  EXPECT_EQ(m.plot->KeyAxis()->range(), window);
  EXPECT_EQ(m.VisibleMarks(), 2);
  // Letter case does not matter.
  m.events.Live(kToday, {Event("10:00", "x", "2026-12-17", L"sh000001")});
  RunPosted();
  EXPECT_EQ(m.VisibleMarks(), 1);
}

// In mode 2 the call must leave the four labels alone; in mode 1 the chosen event moves from row 3
// to row 0 and the others lose their labels.
TEST(UnusualEventPlot, SelectEventSinglesOutOneLabelInModeOneOnly) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Monitor m(mode);
    m.plot->SetDate(kToday);
    m.events.Live(kToday, {Event("14:50"), Event("14:20"), Event("13:40"), Event("10:05")});
    RunPosted();
    m.plot->SelectEvent(QStringLiteral("2026-12-17 10:05:00"));
    const auto labelled = m.Labelled();
    if (mode == 1) {
      ASSERT_EQ(labelled.size(), 1u);
      EXPECT_EQ(TimeOf(labelled[0]), "10:05");
      EXPECT_EQ(labelled[0]->LabelRow(), 0);
    } else {
      EXPECT_EQ(labelled.size(), 4u);
    }
  }
}

TEST(UnusualEventPlot, TodayIsKeyedAndFetchedAtOnce) {
  Monitor m(1);
  m.plot->SetDate(kToday);
  // The plot observes two subjects through two bases of the same template. Each fake knows it by
  // the matching base pointer, so the conversion has to be made before GetKey or IsPaused is
  // asked.
  IUpdate1<StockMLineData>* line = m.plot;
  IUpdate1<StockUnusualEventItems>* events = m.plot;
  std::wstring symbol;
  unsigned long date = 0;
  EXPECT_TRUE(m.mline.GetKey(line, &symbol));
  EXPECT_EQ(symbol, L"sh000001");
  EXPECT_TRUE(m.events.GetKey(events, &date));
  EXPECT_EQ(date, static_cast<unsigned long>(kToday));
  ASSERT_EQ(m.mline.fetches.size(), 1u);  // shown, so not paused
  EXPECT_EQ(m.mline.fetches[0].days, 1);
  // Today's line is asked for with date 0 and one day, not with the calendar date; past days go
  // through FetchMLineOfDay instead.
  EXPECT_EQ(m.mline.fetches[0].date, 0);
  EXPECT_EQ(m.events.Dates(), std::vector<unsigned long>{kToday});

  // A hidden plot leaves the fetch to the next resume.
  m.host.hide();
  EXPECT_TRUE(m.mline.IsPaused(line));
  EXPECT_TRUE(m.events.IsPaused(events));
  // The count must stay at one: picking a day while paused sends no request.
  m.plot->SetDate(kToday);
  EXPECT_EQ(m.mline.fetches.size(), 1u);
}

TEST(UnusualEventPlot, TheDayIsDrawnAroundThePreviousClose) {
  Monitor m(1);
  m.plot->SetDate(kToday);
  MLineDay day = MinuteDay(kToday, 50);
  MLineItem noon;
  noon.time = 1200;
  noon.price = 50;
  // Placed among the morning minutes, so if it were counted the data would hold 51 points. Its
  // price of 50 would also stretch the value axis far beyond the range expected below.
  day.minutes.insert(day.minutes.begin() + 5, noon);
  // The key is in lower case and the symbol inside the data in upper case; the line must be
  // accepted all the same.
  m.mline.Live(L"sh000001", StockMLineData{L"SH000001", {day}});
  RunPosted();
  QCPGraphDataContainer& data = *m.plot->Graph()->data();
  ASSERT_EQ(data.size(), 50);  // 12:00 has no minute index
  EXPECT_EQ(data.at(0)->key, -241);
  EXPECT_EQ(data.at(49)->key, -192);
  EXPECT_EQ(m.plot->KeyAxis()->range(), QCPRange(-241.5, 0.5));
  const QCPRange values = m.plot->Graph()->valueAxis()->range();
  EXPECT_NEAR(values.center(), 10, 1e-9);
  // The axis is centred on the previous close, 10, and reaches 1.1 times the largest distance from
  // it: 0.049 at the last of the 50 minutes, so the top is 10.0539.
  EXPECT_NEAR(values.upper, 10 + 1.1 * 0.049, 1e-9);

  // The line is blue on the dark background.
  const QImage image = m.plot->grab().toImage();
  // Key -238 is the fourth minute, -241 + 3, where the price is 10.003, so the line has to pass
  // through this pixel.
  const QPoint first(m.plot->KeyAxis()->coordToPixel(-238), m.plot->Graph()->valueAxis()->coordToPixel(10.003));
  EXPECT_GT(PixelsNear(image, QRect(first - QPoint(2, 2), QSize(5, 5)), QColor(21, 109, 255)), 0);

  // Today's deliveries of another day (or another symbol) leave it.
  m.mline.Live(L"sh000001", StockMLineData{L"sh000001", {MinuteDay(kPastDay, 3)}});
  m.mline.Live(L"sh000001", StockMLineData{L"sz399001", {MinuteDay(kToday, 3)}});
  RunPosted();
  EXPECT_EQ(m.plot->Graph()->data()->size(), 50);
}

TEST(UnusualEventPlot, APastDayIsFetchedOnceAndTakesNoneOfTodaysEvents) {
  Monitor m(1);
  m.plot->SetDate(kToday);
  m.mline.Live(L"sh000001", StockMLineData{L"sh000001", {MinuteDay(kToday)}});
  m.events.Live(kToday, {Event("14:50"), Event("10:05")});
  RunPosted();
  ASSERT_EQ(m.VisibleMarks(), 2);

  m.plot->SetDate(kPastDay);
  IUpdate1<StockUnusualEventItems>* events = m.plot;
  unsigned long key = 0;
  // Checked without RunPosted: the plot leaves the events subject inside SetDate itself, so the
  // next poll of today's events no longer reaches it. The old marks and line are cleared in the
  // same call.
  EXPECT_FALSE(m.events.GetKey(events, &key));  // unkeyed at once
  EXPECT_EQ(m.VisibleMarks(), 0);
  EXPECT_TRUE(m.plot->Graph()->data()->isEmpty());
  ASSERT_EQ(m.mline.day_fetches.size(), 1u);
  EXPECT_EQ(m.mline.day_fetches[0].date, kPastDay);

  // The line never comes: today's poll and a today's answer still on the
  // way show nothing.
  m.events.Live(kToday, {Event("14:55")});
  // This runs the callback that the plot handed over while today was still picked. Giving up the
  // key does not stop it, so the plot must compare the answer's day with the current pick.
  m.events.Answer(kToday, {Event("14:58")});
  m.mline.Live(L"sh000001", StockMLineData{L"sh000001", {MinuteDay(kToday)}});
  RunPosted();
  EXPECT_EQ(m.VisibleMarks(), 0);
  EXPECT_TRUE(m.plot->Graph()->data()->isEmpty());
  // The past day's events have not been asked for yet, since that request waits for the day's
  // line.
  EXPECT_EQ(m.events.Dates(), std::vector<unsigned long>{kToday});

  // It comes: drawn, then that day's events are asked for and shown.
  ASSERT_TRUE(m.mline.AnswerDay(kPastDay, MinuteDay(kPastDay, 100)));
  RunPosted();
  EXPECT_EQ(m.plot->Graph()->data()->size(), 100);
  EXPECT_EQ(m.events.Dates(), (std::vector<unsigned long>{kToday, kPastDay}));
  ASSERT_TRUE(m.events.Answer(kPastDay, {Event("11:00", "x", "2026-12-16")}));
  RunPosted();
  EXPECT_EQ(m.VisibleMarks(), 1);

  // Back to today: keyed again.
  m.plot->SetDate(kToday);
  // The return to today registers the plot again, and today's polls reach it as before.
  EXPECT_TRUE(m.events.GetKey(events, &key));
  m.events.Live(kToday, {Event("14:50"), Event("10:05"), Event("09:50")});
  RunPosted();
  EXPECT_EQ(m.VisibleMarks(), 3);
}

TEST(UnusualEventPlot, ALateAnswerForAnEarlierPickIsDropped) {
  Monitor m(1);
  m.plot->SetDate(kPastDay);
  m.plot->SetDate(20261215);
  // The fake still holds the request and delivers it, so the answer really reaches the plot's
  // callback. It is the plot that has to notice that 20261215 has been picked since.
  ASSERT_TRUE(m.mline.AnswerDay(kPastDay, MinuteDay(kPastDay, 100)));
  RunPosted();
  EXPECT_TRUE(m.plot->Graph()->data()->isEmpty());
  // A dropped line must not start the request for its day's events either.
  EXPECT_TRUE(m.events.Dates().empty());
  ASSERT_TRUE(m.mline.AnswerDay(20261215, MinuteDay(20261215, 50)));
  RunPosted();
  EXPECT_EQ(m.plot->Graph()->data()->size(), 50);
  EXPECT_EQ(m.events.Dates(), std::vector<unsigned long>{20261215});
}

TEST(UnusualEventPlot, AnswersAfterThePlotIsGoneAreDropped) {
  // Both fakes live outside the inner block, so they outlast the plot and still hold its callbacks
  // after it is destroyed.
  MonitorMLine mline;
  MonitorEvents events;
  {
    UnusualEventSources sources{&mline, &events, [] { return kToday; }, nullptr};
    CustomUnusualEventPlot plot(1, sources);
    plot.SetDate(kPastDay);
    plot.SetDate(kToday);
    // Both answers arrive while the plot is alive, but RunPosted is not called before the block
    // ends. Whatever they queued is still waiting when the plot is destroyed.
    mline.AnswerDay(kPastDay, MinuteDay(kPastDay));
    events.Answer(kToday, {Event("10:00")});
  }
  RunPosted();  // nothing may run on the dead plot (the sanitizer runs watch)
  // A live delivery goes to the observers still registered, so this also checks that the plot
  // removed itself when it was destroyed.
  events.Live(kToday, {Event("10:01")});
  RunPosted();
}

}  // namespace
