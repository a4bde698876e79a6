#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QListView>
#include <QSignalSpy>

#include <cmath>
#include <memory>

#include "HostFakes.h"
#include "marketviews/tiles/StockAnnouncementDetail.h"
#include "marketviews/hosts/InformationMime.h"
#include "testsupport/QtWait.h"

namespace {

using namespace hosttest;
using testsupport::QtWaitFor;

// The fixture's bars are daily from 2016-03-01; 360 of them put key 0 on
// 2017-02-23.  Seconds of 10:00 China time on the bar of `key`.
unsigned long long TimeOfKey(int key, int bars = 360) {
  const QDate date = QDate(2016, 3, 1).addDays(bars - 1 + key);
  return QDateTime(date, QTime(10, 0), Qt::OffsetFromUTC, 8 * 3600).toSecsSinceEpoch();
}

StockLandMineEntry Entry(int key, const std::wstring& id) {
  StockLandMineEntry e;
  e.id = id;
  e.url = L"http://127.0.0.1/landmine/" + id;
  e.title = L"风险提示" + id;
  e.publish_time = TimeOfKey(key);
  return e;
}

StockLandMine Record(std::vector<std::pair<int, std::wstring>> entries, const std::wstring& stock = L"sh600000") {
  StockLandMine r;
  r.stock = stock;
  for (const auto& e : entries) r.list.push_back(Entry(e.first, e.second));
  return r;
}

// Hands the record to the marks as the news service does and waits for it.
void Deliver(KHost& h, const StockLandMine& record) {
  h.fakes.mines.DeliverFromThread(record);
  ASSERT_TRUE(QtWaitFor([&] { return h.widget->Marks()->LandMines().list.size() == record.list.size(); }));
  h.plot->replot();
}

QPoint Centre(const LandMineMark& m) { return m.diamond.boundingRect().center().toPoint(); }

TEST(AnnouncementMarks, DiamondAndBubbleGeometry) {
  const QPolygonF d = MakeDiamond(QPointF(100, 50), 5);
  ASSERT_EQ(4, d.size());
  EXPECT_NEAR(3.54, 100 - d.boundingRect().left(), 0.01);
  EXPECT_NEAR(3.54, d.boundingRect().bottom() - 50, 0.01);

  const QRectF bounds(5, 0, 790, 400);
  const struct {
    const char* name;
    double tip_x;
    double left, right;
  } cases[] = {
      {"in the middle", 400, 365, 615},
      {"at the left edge", 10, 0, 250},
      {"at the right edge", 780, bounds.right() - 250, bounds.right()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QRectF r = MakePopupPolygon(QPointF(c.tip_x, 30), 2, bounds).boundingRect();
    EXPECT_DOUBLE_EQ(c.left, r.left());
    EXPECT_DOUBLE_EQ(c.right, r.right());
    EXPECT_DOUBLE_EQ(30, r.top());
    EXPECT_DOUBLE_EQ(30 + 8 + 40, r.bottom());
  }
}

TEST(AnnouncementMarks, RowTextsReadDateAndTitleAlsoAfter2038) {
  const struct {
    unsigned long long seconds;
    const char* text;
  } cases[] = {
      {1478484000ull, "2016/11/07 标题"},  // 2016-11-07 10:00 China time
      {1478448000ull, "2016/11/07 标题"},  // 00:00 China time, the day before in UTC
      {2209082400ull, "2040/01/02 标题"},  // beyond 32 bits of seconds
  };
  for (const auto& c : cases) {
    StockLandMineEntry e;
    e.title = L"标题";
    e.publish_time = c.seconds;
    EXPECT_EQ(QString::fromUtf8(c.text), LandMineRowText(e)) << c.seconds;
  }
}

TEST(AnnouncementMarks, AsksForTwoYearsUpToTheLatestTradingDay) {
  KHost h;
  ASSERT_FALSE(h.fakes.mines.requests.empty());
  const LandMineRequest& r = h.fakes.mines.requests.back();
  EXPECT_EQ(L"sh600000", r.stock);
  EXPECT_EQ(20141107ul, r.start);
  EXPECT_EQ(20161107ul, r.end);
  // A new current stock asks again for it.
  h.fakes.current.SetCurrentStock(L"sz000001", 0);
  EXPECT_EQ(L"sz000001", h.fakes.mines.requests.back().stock);
}

TEST(AnnouncementMarks, NearbyEntriesShareADiamondFarOnesDoNotInAnyOrder) {
  const struct {
    const char* name;
    std::vector<std::pair<int, std::wstring>> entries;
    std::vector<int> sizes;  // entries per diamond, left to right as built
  } cases[] = {
      {"same bar and the next", {{-11, L"a"}, {-10, L"b"}, {-10, L"c"}}, {3}},
      {"two bars apart", {{-12, L"a"}, {-10, L"b"}}, {1, 1}},
      {"far apart, newest first", {{-10, L"a"}, {-40, L"b"}}, {1, 1}},
      {"far apart, oldest first then newer", {{-40, L"a"}, {-10, L"b"}, {-11, L"c"}}, {1, 2}},
      {"after the newest bar or out of view", {{5, L"a"}, {-300, L"b"}, {-20, L"c"}}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KHost h;
    Deliver(h, Record(c.entries));
    const QVector<LandMineMark>& marks = h.widget->Marks()->Marks();
    std::vector<int> sizes;
    for (const LandMineMark& m : marks) sizes.push_back(m.entries.size());
    EXPECT_EQ(c.sizes, sizes);
  }
}

TEST(AnnouncementMarks, DiamondsArePaintedBlueAboveTheirBars) {
  KHost h;
  Deliver(h, Record({{-10, L"a"}, {-40, L"b"}}));
  const QImage image = h.plot->grab().toImage();
  const int top = h.plot->axisRect()->rect().top();
  for (int key : {-10, -40}) {
    const QColor c = image.pixelColor(h.X(key), top + 5);
    EXPECT_EQ(QColor(21, 107, 249), c) << key;
  }
  EXPECT_NE(QColor(21, 107, 249), image.pixelColor(h.X(-25), top + 5));
}

TEST(AnnouncementMarks, ARecordOfAnotherStockIsDropped) {
  KHost h;
  Deliver(h, Record({{-10, L"a"}}));
  h.fakes.mines.DeliverFromThread(Record({{-20, L"x"}, {-30, L"y"}}, L"sz000002"));
  // A later record of the current stock shows it went through the queue.
  Deliver(h, Record({{-15, L"b"}}));
  ASSERT_EQ(1, h.widget->Marks()->Marks().size());
  EXPECT_EQ(L"b", h.widget->Marks()->Marks()[0].entries[0].id);
}

TEST(AnnouncementMarks, ARecordQueuedForAHostThatWentReachesNothing) {
  auto first = std::make_unique<KHost>();
  first->fakes.mines.DeliverFromThread(Record({{-10, L"a"}}));
  first.reset();
  // A new host, perhaps where the old one lived, gets only its own records.
  KHost second;
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(second.widget->Marks()->LandMines().list.empty());
  EXPECT_TRUE(second.widget->Marks()->Marks().isEmpty());
}

// A host with one diamond of `count` entries on key -20, its bubble open.
struct OpenBubble : KHost {
  explicit OpenBubble(int count) {
    std::vector<std::pair<int, std::wstring>> entries;
    for (int i = 0; i < count; ++i) entries.push_back({-20, std::to_wstring(i)});
    Deliver(*this, Record(entries));
    mark = widget->Marks()->Marks().value(0);
    Hover(plot, Centre(mark));
    tip = mark.bubble.boundingRect().topLeft();
  }
  // A point in the bubble, `dy` below its top (the diamond's centre).
  QPoint In(int dy) const { return QPoint(Centre(mark).x() + 40, static_cast<int>(tip.y()) + dy); }
  void Click(QPoint p) {
    Press(plot, p);
    Release(plot, p);
  }
  LandMineMark mark;
  QPointF tip;
};

// How blue the pixel 4 above a diamond's centre is: only the pointed
// diamond, drawn larger, reaches it (the bubble's spout lies below).
int BlueAbove(KHost& h, const LandMineMark& m) {
  const QPoint c = Centre(m);
  return h.plot->grab().toImage().pixelColor(c.x(), c.y() - 4).blue();
}

TEST(AnnouncementMarks, PointingAtADiamondOpensItsBubbleAndHoldsTheHostState) {
  {
    KHost plain;
    Deliver(plain, Record({{-20, L"0"}}));
    EXPECT_GT(60, BlueAbove(plain, plain.widget->Marks()->Marks()[0]));
  }
  OpenBubble h(2);
  InformationMime* marks = h.widget->Marks();
  ASSERT_FALSE(marks->Popup().isEmpty());
  EXPECT_EQ(2, marks->PopupEntries().size());
  EXPECT_TRUE(marks->Marks()[0].hovered);
  EXPECT_LT(150, BlueAbove(h, h.mark));
  Hover(h.plot, h.In(6 + 25));
  EXPECT_EQ(1, marks->HoveredRow());
  EXPECT_EQ(2, h.widget->State());
  EXPECT_EQ(QCP::srmNone, h.plot->selectionRectMode());
  // The wheel over the bubble is taken without closing anything.
  EXPECT_TRUE(marks->IsPopupHovered());
  // Leaving the bubble puts the host's state back.
  Hover(h.plot, QPoint(h.X(-60), h.Y() + 50));
  EXPECT_TRUE(marks->Popup().isEmpty());
  EXPECT_EQ(1, h.widget->State());
  EXPECT_EQ(QCP::srmCustom, h.plot->selectionRectMode());
}

TEST(AnnouncementMarks, LeavingThePlotFromInsideTheBubbleGivesTheHostItsStateBack) {
  OpenBubble h(2);
  Hover(h.plot, h.In(6 + 5));
  ASSERT_EQ(2, h.widget->State());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(h.plot, &leave);
  EXPECT_TRUE(h.widget->Marks()->Popup().isEmpty());
  EXPECT_FALSE(h.widget->Marks()->IsPopupHovered());
  EXPECT_EQ(1, h.widget->State());
  EXPECT_EQ(QCP::srmCustom, h.plot->selectionRectMode());
  EXPECT_NE(nullptr, h.widget->OnContextMenu(QPoint(50, 50), false));
}

TEST(AnnouncementMarks, ABubbleShowsFiveRowsAndTheWindowGetsEveryEntry) {
  OpenBubble h(7);
  InformationMime* marks = h.widget->Marks();
  EXPECT_EQ(7, marks->PopupEntries().size());
  EXPECT_DOUBLE_EQ(8 + 5 * 20, marks->Popup().boundingRect().height());
  h.Click(h.In(6 + 20 * 2 + 5));
  CStockAnnouncementDetailWidget* window = marks->DetailWindow();
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(QSize(500, 575), window->size());
  EXPECT_EQ("个股公告", window->windowTitle());
  EXPECT_EQ(7, window->Content()->ListView()->model()->rowCount());
  EXPECT_EQ(2, window->Content()->ListView()->currentIndex().row());
  // The click closed the bubble and put the host's state back.
  EXPECT_TRUE(marks->Popup().isEmpty());
  EXPECT_EQ(1, h.widget->State());
  // Closing the range tools hides the window too.
  h.widget->CloseRangeTools();
  EXPECT_FALSE(window->isVisible());
}

TEST(AnnouncementMarks, TheSpoutPicksNothingTheStripBelowTheLastRowPicksIt) {
  {
    SCOPED_TRACE("the spout");
    OpenBubble h(2);
    const QPoint spout(Centre(h.mark).x(), static_cast<int>(h.tip.y()) + 4);
    std::vector<std::wstring> triggered;
    QObject::connect(h.widget->Marks(), &InformationMime::TriggerIndex,
                     [&](std::wstring id, QVector<StockLandMineEntry>) { triggered.push_back(id); });
    h.Click(spout);
    EXPECT_TRUE(triggered.empty());
    EXPECT_EQ(nullptr, h.widget->Marks()->DetailWindow());
  }
  {
    SCOPED_TRACE("below the last row");
    OpenBubble h(2);
    std::vector<std::wstring> triggered;
    QObject::connect(h.widget->Marks(), &InformationMime::TriggerIndex,
                     [&](std::wstring id, QVector<StockLandMineEntry>) { triggered.push_back(id); });
    h.Click(h.In(8 + 2 * 20 - 1));
    // The later-built entry of a diamond comes first: row 1 is entry "0".
    EXPECT_EQ(std::vector<std::wstring>({L"0"}), triggered);
    ASSERT_NE(nullptr, h.widget->Marks()->DetailWindow());
    EXPECT_EQ(1, h.widget->Marks()->DetailWindow()->Content()->ListView()->currentIndex().row());
  }
}

TEST(AnnouncementMarks, TheBubbleListsDatedTitles) {
  OpenBubble h(2);
  const QImage image = h.plot->grab().toImage();
  const QRect bubble = h.widget->Marks()->Popup().boundingRect().toRect();
  // The bubble's fill and some text in the row colour.
  EXPECT_EQ(QColor(35, 39, 45), image.pixelColor(bubble.right() - 3, bubble.bottom() - 3));
  int text = 0;
  for (int y = bubble.top() + 8; y < bubble.bottom(); ++y)
    for (int x = bubble.left(); x < bubble.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 100 && c.green() > 120 && c.blue() > 130) ++text;
    }
  EXPECT_GT(text, 50);
}

}  // namespace
