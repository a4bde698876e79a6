#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "ChartFakes.h"
#include "ChartHosts.h"
#include "PageFakes.h"
#include "common/SerializeManager.h"
#include "common/TestHooks.h"
#include "marketviews/kline/KLineWidget.h"
#include "marketviews/kline/UnusualEventPlot.h"
#include "marketviews/charts/CustomLayer.h"
#include "marketviews/hosts/KLineHosts.h"
#include "marketviews/panes/KCustomPlot.h"
#include "marketviews/panes/QuotaWidgets.h"
#include "marketviews/panes/TCustomPlot.h"
#include "testsupport/HostileMarkup.h"
#include "testsupport/QtWait.h"
#include "widgets/controls/TabBar.h"
#include "../ClientLook.h"
#include "../ScopedSkin.h"

namespace {

using namespace klinetest;
using charttest::RunPosted;

constexpr int kPageToday = 20261217;
// The last day with a session that the pages' monitor is told; a test sets
// it before it makes its page.
int page_traded_day = kPageToday;

int StoredInt(const wchar_t* key, int fallback = -100) {
  return common::SinglePersistentInstance().GetValue<int>(L"USER_LAST_STATE", key, fallback);
}
void StoreInt(const wchar_t* key, int value) {
  common::SinglePersistentInstance().SaveValue<int>(L"USER_LAST_STATE", key, value);
}

struct Page {
  explicit Page(unsigned int user = 0) : Page(user, QSize(900, 640), nullptr) {}
  // As the client's detail page holds it: a child of the window, given its
  // size by the page around it (less than its layout's minimum height in
  // the default window).
  Page(unsigned int user, QSize size, QWidget* window) : uid(user) {
    KLinePageServices s;
    s.currentStock = [this] { return static_cast<ICurrentStock*>(&current); };
    s.uid = [this] { return uid; };
    s.kline = &kline;
    s.mline = &mline;
    s.monitor = UnusualEventSources{&monitor_line, &events, [] { return kPageToday; }, [] { return page_traded_day; }};
    s.hosts.latestTradingDate = [] { return static_cast<unsigned long>(kPageToday); };
    page = std::make_unique<KLineWidget>(s, window);
    page->resize(size);
    if (window) window->show();
    page->show();
    RunPosted();
  }
  // The subject makes `symbol` current; the page hears it on the GUI thread.
  void Current(const wchar_t* symbol, const wchar_t* name = L"name") {
    current.Set(symbol, name);
    RunPosted();
  }
  void Click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    RunPosted();
  }
  std::vector<int> ShownPanes() const {
    std::vector<int> flags;
    for (KQuotaWidget* pane : page->Panes())
      if (pane->isVisible()) flags.push_back(pane->GetQuota());
    return flags;
  }
  void Wheel(QPoint angle, Qt::KeyboardModifiers modifiers) {
    QWheelEvent e(QPointF(50, 50), page->mapToGlobal(QPoint(50, 50)), QPoint(), angle, Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.get(), &e);
  }

  unsigned int uid;
  PageCurrentStock current;
  charttest::FakeKLine kline;
  charttest::FakeMLine mline;
  MonitorMLine monitor_line;
  MonitorEvents events;
  std::unique_ptr<KLineWidget> page;
};

// The settings store is one per process: every case starts without the
// page's tables.
class KLinePage : public ::testing::Test {
 protected:
  void SetUp() override {
    page_traded_day = kPageToday;
    common::testing::ClearSettingsForTest();
  }
};

bool LayerHas(CustomPlotBase* plot, int flag) {
  return plot && plot->GetItemLayer() && (plot->GetItemLayer()->GetFlags() & flag);
}

TEST_F(KLinePage, FirstStartShowsTheIndexTimeShareWithDefaults) {
  Page p;
  KLineWidget& w = *p.page;
  EXPECT_EQ(w.objectName(), "k_line_widget");
  EXPECT_EQ(w.CurrentTab(), 1);
  EXPECT_EQ(w.CurrentPage(), 0);
  EXPECT_TRUE(w.PeriodButton(1)->isChecked());
  EXPECT_EQ(w.PeriodButton(1)->text(), QStringLiteral("分时"));
  EXPECT_TRUE(LayerHas(w.THost()->Plot(), kItemTCrossLine));
  EXPECT_TRUE(LayerHas(w.KHost()->Plot(), kItemKCrossLine));
  EXPECT_FALSE(LayerHas(w.THost()->Plot(), kItemTCurrentLine));
  EXPECT_FALSE(LayerHas(w.KHost()->Plot(), kItemKCurrentLine));
  EXPECT_TRUE(w.ShowMenu()->actions().front()->isChecked());
  EXPECT_FALSE(w.ShowMenu()->actions().back()->isChecked());
  EXPECT_TRUE(w.MaButton()->isChecked());
  EXPECT_EQ(w.KHost()->GetQuota(), 2048);
  for (KQuotaWidget* pane : w.Panes()) EXPECT_TRUE(pane->isHidden());
  EXPECT_TRUE(w.TQuotaButton(4)->isChecked());
  EXPECT_TRUE(w.TQuotaButton(8)->isChecked());
  EXPECT_NE(w.THost()->Plot()->VolumeRect(), nullptr);
  EXPECT_EQ(w.RightsButton()->text(), QStringLiteral("前复权"));
  EXPECT_EQ(w.Rights(), 2);
  EXPECT_EQ(w.GetSymbol(), L"sh000001");
  ASSERT_EQ(p.current.selections.size(), 1u);
  EXPECT_EQ(p.current.selections[0].kind, "index");
  EXPECT_EQ(p.current.selections[0].symbol, L"sh000001");
  EXPECT_EQ(p.current.selections[0].list, 0);
  EXPECT_EQ(StoredInt(L"KLINE_PAGE"), 1);
}

TEST_F(KLinePage, AStoredPageOutsideTheChartTabsStartsOnTimeShare) {
  const struct {
    int stored, tab, page;
  } cases[] = {{6, 1, 0}, {0, 1, 0}, {9, 1, 0}, {-3, 1, 0}, {2, 2, 0}, {4, 4, 1}, {5, 5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    StoreInt(L"KLINE_PAGE", c.stored);
    Page p;
    EXPECT_EQ(p.page->CurrentTab(), c.tab);
    EXPECT_EQ(p.page->CurrentPage(), c.page);
    EXPECT_TRUE(p.page->PeriodButton(c.tab)->isChecked());
  }
}

// The stock's name is the server's text, upper case or not.
TEST_F(KLinePage, TheStockNameShowsAsItReadsAndReadsNoFile) {
  testsupport::HostileMarkup hostile;
  Page p;
  p.page->resize(900, 600);
  p.page->show();
  for (const testsupport::HostileText& h : hostile.Texts()) {
    SCOPED_TRACE(h.what);
    const std::wstring name = h.text.toStdWString();
    p.Current(L"sz000002", name.c_str());
    EXPECT_TRUE(testsupport::ShowsAsText(p.page->StockLabel(), h.text.toUpper()));
    EXPECT_FALSE(testsupport::ShowsRed(p.page->StockLabel()));
  }
}

TEST_F(KLinePage, TabsSelectPagesAndAskTheControllers) {
  Page p;
  p.Current(L"sz000002", L"wanke a");
  EXPECT_EQ(p.page->StockLabel()->text(), "WANKE A");
  ASSERT_FALSE(p.mline.Requests().empty());
  EXPECT_EQ(p.mline.Requests().back().symbol, L"sz000002");

  p.Click(p.page->PeriodButton(3));
  ASSERT_FALSE(p.kline.Requests().empty());
  EXPECT_EQ(p.kline.Requests().back().symbol, L"sz000002");
  EXPECT_EQ(p.kline.Requests().back().period, 1);
  EXPECT_EQ(p.kline.Requests().back().rights, 2);

  p.Click(p.page->PeriodButton(4));
  EXPECT_EQ(p.page->CurrentPage(), 1);
  EXPECT_EQ(p.kline.Requests().back().period, 2);
  EXPECT_EQ(StoredInt(L"KLINE_PAGE"), 4);

  p.Click(p.page->PeriodButton(2));
  EXPECT_EQ(p.page->CurrentPage(), 0);
  ASSERT_FALSE(p.mline.Requests().empty());
  const size_t tline = p.mline.Requests().size();
  const size_t kline = p.kline.Requests().size();

  // The selected tab again: no request, but the page is written again.
  StoreInt(L"KLINE_PAGE", 5);
  p.Click(p.page->PeriodButton(2));
  EXPECT_EQ(p.mline.Requests().size(), tline);
  EXPECT_EQ(p.kline.Requests().size(), kline);
  EXPECT_EQ(StoredInt(L"KLINE_PAGE"), 2);
}

TEST_F(KLinePage, DoubleClickOnTheMinuteLineSwitchesToTheLastKLinePeriod) {
  Page p;
  auto double_click = [&] {
    TCustomPlot* plot = p.page->THost()->Plot();
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    RunPosted();
  };
  double_click();  // before any K-line tab: day
  EXPECT_EQ(p.page->CurrentTab(), 3);
  p.page->SwitchTLineKLine();  // from a K-line tab: time-share
  EXPECT_EQ(p.page->CurrentTab(), 1);
  p.Click(p.page->PeriodButton(4));
  p.Click(p.page->PeriodButton(2));
  double_click();
  EXPECT_EQ(p.page->CurrentTab(), 4);
  EXPECT_TRUE(p.page->PeriodButton(4)->isChecked());
  // The right button does nothing.
  p.page->SwitchTLineKLine();
  QTest::mouseDClick(p.page->THost()->Plot(), Qt::RightButton, Qt::NoModifier, QPoint(200, 100));
  EXPECT_EQ(p.page->CurrentTab(), 1);
}

TEST_F(KLinePage, IndicatorPanesKeepTheirPlaceAndOnlyTheLowestShowsDates) {
  Page p;
  p.Click(p.page->PeriodButton(3));
  KLineWidget& w = *p.page;
  auto dates = [&] {
    std::vector<bool> shown;
    for (KQuotaWidget* pane : w.Panes())
      if (pane->isVisible()) shown.push_back(pane->Plot()->Rect()->axis(QCPAxis::atBottom)->tickLabels());
    return shown;
  };
  auto host_dates = [&] { return w.KHost()->Plot()->KeyAxis()->tickLabels(); };
  EXPECT_TRUE(host_dates());

  p.Click(w.KQuotaButton(2));     // KDJ
  p.Click(w.KQuotaButton(1024));  // MAVOL
  p.Click(w.KQuotaButton(1));     // MACD
  EXPECT_EQ(p.ShownPanes(), (std::vector<int>{2, 1024, 1}));
  EXPECT_EQ(dates(), (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(host_dates());

  // A fourth: the oldest (KDJ) gives way; the first two shown stay in place.
  p.Click(w.KQuotaButton(512));
  EXPECT_FALSE(w.KQuotaButton(2)->isChecked());
  EXPECT_EQ(p.ShownPanes(), (std::vector<int>{1024, 1, 512}));

  // Closing a pane unchecks its button; the rest move up.
  QTest::mouseClick(w.Panes()[0]->Bar()->findChild<QAbstractButton*>("quota_close"), Qt::LeftButton);
  RunPosted();
  EXPECT_FALSE(w.KQuotaButton(1024)->isChecked());
  EXPECT_EQ(p.ShownPanes(), (std::vector<int>{1, 512}));
  EXPECT_EQ(dates(), (std::vector<bool>{false, true}));

  p.Click(w.KQuotaButton(1));
  p.Click(w.KQuotaButton(512));
  EXPECT_TRUE(p.ShownPanes().empty());
  EXPECT_TRUE(host_dates());
}

TEST_F(KLinePage, IndicatorsChosenWhileHiddenAreLaidOutInButtonOrder) {
  Page p;
  p.Click(p.page->PeriodButton(3));
  p.Click(p.page->KQuotaButton(4));
  p.Click(p.page->KQuotaButton(1024));
  p.page->hide();
  p.page->KQuotaBar()->ClickButton(1);
  p.page->show();
  EXPECT_EQ(p.ShownPanes(), (std::vector<int>{1024, 1, 4}));
}

TEST_F(KLinePage, TheMaButtonTurnsTheOverlayOffAndOn) {
  Page p;
  p.Click(p.page->MaButton());
  EXPECT_EQ(p.page->KHost()->GetQuota(), 0);
  p.Click(p.page->MaButton());
  EXPECT_EQ(p.page->KHost()->GetQuota(), 2048);
}

TEST_F(KLinePage, TheDisplayMenuTogglesAndStoresItsBits) {
  Page p;
  KLineWidget& w = *p.page;
  QAction* cross = w.ShowMenu()->actions().front();
  QAction* price = w.ShowMenu()->actions().back();
  EXPECT_EQ(cross->text(), QStringLiteral("十字线"));
  EXPECT_EQ(price->text(), QStringLiteral("现价线"));

  price->trigger();
  EXPECT_EQ(StoredInt(L"KLINE_SHOW_FLAG"), 3);
  EXPECT_TRUE(LayerHas(w.THost()->Plot(), kItemTCurrentLine));
  EXPECT_TRUE(LayerHas(w.KHost()->Plot(), kItemKCurrentLine));

  cross->trigger();
  EXPECT_EQ(StoredInt(L"KLINE_SHOW_FLAG"), 2);
  EXPECT_FALSE(LayerHas(w.THost()->Plot(), kItemTCrossLine));
  EXPECT_FALSE(LayerHas(w.KHost()->Plot(), kItemKCrossLine));
  for (KQuotaWidget* pane : w.Panes()) EXPECT_FALSE(LayerHas(pane->Plot(), kItemCrossLine));

  // The next page starts with what was stored.
  p.page.reset();
  Page again;
  EXPECT_FALSE(again.page->ShowMenu()->actions().front()->isChecked());
  EXPECT_TRUE(again.page->ShowMenu()->actions().back()->isChecked());
  EXPECT_TRUE(LayerHas(again.page->KHost()->Plot(), kItemKCurrentLine));
  EXPECT_FALSE(LayerHas(again.page->THost()->Plot(), kItemTCrossLine));
}

TEST_F(KLinePage, TheAdjustmentMenuSetsTheRights) {
  Page p;
  p.Current(L"sz000002");
  p.Click(p.page->PeriodButton(3));
  const QList<QAction*> actions = p.page->RightsMenu()->actions();
  QAction* back = nullptr;
  for (QAction* a : actions)
    if (a->text() == QStringLiteral("后复权")) back = a;
  ASSERT_NE(back, nullptr);
  back->trigger();
  EXPECT_EQ(p.page->Rights(), 3);
  EXPECT_EQ(p.page->RightsButton()->text(), QStringLiteral("后复权"));
  EXPECT_EQ(p.kline.Requests().back().rights, 3);
}

TEST_F(KLinePage, TheMonitorTabBelongsToTheShanghaiIndexOnly) {
  Page p;
  KLineWidget& w = *p.page;
  QSignalSpy states(&w, &KLineWidget::ClickUnusualEventState);
  p.Current(L"sh000001", L"上证指数");
  EXPECT_TRUE(w.UnusualEventButton()->isVisible());

  p.Click(w.UnusualEventButton());
  EXPECT_EQ(w.CurrentPage(), 2);
  EXPECT_EQ(w.CurrentTab(), 1);  // the chart tab is kept
  ASSERT_EQ(states.count(), 1);
  EXPECT_TRUE(states.takeFirst().at(0).toBool());

  // A stock: back to the chart tab, no signal.
  p.Current(L"sz000002");
  EXPECT_FALSE(w.UnusualEventButton()->isVisible());
  EXPECT_EQ(w.CurrentPage(), 0);
  EXPECT_EQ(states.count(), 0);

  // The index again: the tab comes back, the page stays on the chart.
  p.Current(L"SH000001");
  EXPECT_TRUE(w.UnusualEventButton()->isVisible());
  EXPECT_EQ(w.CurrentPage(), 0);

  // In unusual-event mode the index brings the monitor back, with the signal.
  w.SetUnusualEventMode(true, false);
  EXPECT_EQ(w.CurrentPage(), 2);
  EXPECT_EQ(states.count(), 0);
  p.Current(L"sz000002");
  EXPECT_FALSE(w.UnusualEventMode());
  w.SetUnusualEventMode(true, false);
  p.Current(L"sh000001");
  EXPECT_EQ(w.CurrentPage(), 2);
  ASSERT_EQ(states.count(), 1);
  EXPECT_TRUE(states.takeFirst().at(0).toBool());

  // Leaving the monitor by a tab says so.
  p.Click(w.PeriodButton(3));
  ASSERT_EQ(states.count(), 1);
  EXPECT_FALSE(states.takeFirst().at(0).toBool());
}

TEST_F(KLinePage, UnusualEventModeActsOnceUnlessForced) {
  Page p;
  QSignalSpy states(p.page.get(), &KLineWidget::ClickUnusualEventState);
  p.page->SetUnusualEventMode(true, false);
  EXPECT_EQ(p.page->CurrentPage(), 2);
  EXPECT_TRUE(p.page->UnusualEventButton()->isChecked());
  EXPECT_EQ(StoredInt(L"KLINE_PAGE"), 6);

  StoreInt(L"KLINE_PAGE", 1);
  p.page->SetUnusualEventMode(true, false);
  EXPECT_EQ(StoredInt(L"KLINE_PAGE"), 1);  // nothing done
  p.page->SetUnusualEventMode(true, true);
  EXPECT_EQ(StoredInt(L"KLINE_PAGE"), 6);

  p.page->SetUnusualEventMode(false, false);
  EXPECT_EQ(p.page->CurrentPage(), 0);
  EXPECT_TRUE(p.page->PeriodButton(1)->isChecked());
  EXPECT_EQ(states.count(), 0);
}

TEST_F(KLinePage, TheMonitorShowsTheLatestTradingDay) {
  Page p;
  EXPECT_EQ(p.page->UnusualEventPlot()->Date(), kPageToday);
  EXPECT_EQ(p.page->UnusualEventPlot()->Mode(), 1);
  p.page->SetUnusualEventDate(20261216);
  EXPECT_EQ(p.page->UnusualEventPlot()->Date(), 20261216);
}

// Before today's open the monitor shows the last session's line, its price
// labels red above the previous close and green below, and moves on to
// today, live, when the session opens; a day picked meanwhile stays.
TEST_F(KLinePage, BeforeTheOpenTheMonitorShowsTheLastSession) {
  {
    // A live day whose line has not come yet shows no figures of a
    // placeholder scale.
    Page live;
    CustomUnusualEventPlot* plot = live.page->UnusualEventPlot();
    ASSERT_EQ(plot->Date(), kPageToday);
    live.page->SetUnusualEventMode(true, false);
    ASSERT_TRUE(plot->isVisible());
    for (auto side : {QCPAxis::atLeft, QCPAxis::atRight}) EXPECT_FALSE(plot->axisRect()->axis(side)->tickLabels());
  }
  page_traded_day = 20261216;
  Page p;
  CustomUnusualEventPlot* plot = p.page->UnusualEventPlot();
  EXPECT_EQ(plot->Date(), 20261216);
  p.page->SetUnusualEventMode(true, false);
  ASSERT_TRUE(plot->isVisible());
  ASSERT_TRUE(p.monitor_line.AnswerDay(20261216, charttest::MinuteDay(20261216, 242, 10)));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return plot->Graph()->dataCount() == 242; }));
  const QImage image = plot->grab().toImage();
  const QRect rect = plot->axisRect()->rect();
  const int middle = static_cast<int>(plot->Graph()->valueAxis()->coordToPixel(10));
  auto count = [&](QRect box, int r, int g, int b) {
    int n = 0;
    box = box.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += std::abs(c.red() - r) + std::abs(c.green() - g) + std::abs(c.blue() - b) < 60;
      }
    return n;
  };
  for (const QRect& labels : {QRect(0, 0, rect.left(), image.height()),
                              QRect(rect.right() + 1, 0, image.width() - rect.right() - 1, image.height())}) {
    SCOPED_TRACE(labels.x());
    const QRect above(labels.left(), 0, labels.width(), middle - 6);
    const QRect below(labels.left(), middle + 6, labels.width(), image.height() - middle - 6);
    EXPECT_GT(count(above, 255, 55, 88), 0);
    EXPECT_EQ(count(above, 8, 243, 179), 0);
    EXPECT_GT(count(below, 8, 243, 179), 0);
    EXPECT_EQ(count(below, 255, 55, 88), 0);
  }

  // The session opens: today, live, and the page's host hears of it.
  QSignalSpy followed(p.page.get(), &KLineWidget::UnusualEventDayFollowed);
  auto* timer = plot->findChild<QTimer*>(QStringLiteral("LatestTradedDayTimer"));
  ASSERT_NE(timer, nullptr);
  page_traded_day = kPageToday;
  timer->start(0);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return plot->Date() == kPageToday; }));
  ASSERT_EQ(followed.count(), 1);
  EXPECT_EQ(followed[0][0].toInt(), kPageToday);

  // A day picked in the date control stays when the next session opens.
  p.page->SetUnusualEventDate(20261210);
  page_traded_day = 20261218;
  timer->start(0);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(plot->Date(), 20261210);
  EXPECT_EQ(followed.count(), 1);
}

TEST_F(KLinePage, TheWheelPagesThroughStocks) {
  const struct {
    const char* name;
    std::vector<std::pair<QPoint, Qt::KeyboardModifiers>> turns;
    std::vector<int> switches;
  } cases[] = {
      {"down", {{{0, -120}, Qt::NoModifier}}, {1}},
      {"up", {{{0, 120}, Qt::NoModifier}}, {-1}},
      {"two notches at once switch once", {{{0, 240}, Qt::NoModifier}}, {-1}},
      {"Ctrl alone does nothing", {{{0, 120}, Qt::ControlModifier}}, {}},
      {"Ctrl and Shift switch", {{{0, -120}, Qt::ControlModifier | Qt::ShiftModifier}}, {1}},
      {"part of a notch does nothing", {{{0, 60}, Qt::NoModifier}}, {}},
      {"sideways does nothing", {{{120, 0}, Qt::NoModifier}}, {}},
      {"parts add up to a notch", {{{0, -40}, Qt::NoModifier}, {{0, -40}, Qt::NoModifier}, {{0, -40}, Qt::NoModifier}}, {1}},
      {"a turn back starts anew", {{{0, 60}, Qt::NoModifier}, {{0, -60}, Qt::NoModifier}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    for (const auto& turn : c.turns) p.Wheel(turn.first, turn.second);
    EXPECT_EQ(p.current.switches, c.switches);
  }
}

TEST_F(KLinePage, EachUserComesBackToTheirLastStock) {
  {
    Page p(100001);
    p.Current(L"sz000002");
  }
  {
    Page p(100002);
    p.Current(L"bk100475");
  }
  const struct {
    unsigned int uid;
    const char* kind;
    const wchar_t* symbol;
  } cases[] = {{100001, "stock", L"sz000002"}, {100002, "plate", L"bk100475"}, {0, "index", L"sh000001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    Page p(c.uid);
    ASSERT_EQ(p.current.selections.size(), 1u);
    EXPECT_EQ(p.current.selections[0].kind, c.kind);
    EXPECT_EQ(p.current.selections[0].symbol, c.symbol);
    EXPECT_EQ(p.page->GetSymbol(), c.symbol);
  }
  // A stored text of no known kind selects nothing.
  common::SinglePersistentInstance().SaveValue(L"7", L"OptionalCurrentsymbol", L"zz\"x");
  Page odd(7);
  EXPECT_TRUE(odd.current.selections.empty());
}

TEST_F(KLinePage, SignalsOfTheBarButtons) {
  Page p;
  QSignalSpy left(p.page.get(), &KLineWidget::ClickLeftButton);
  QSignalSpy right(p.page.get(), &KLineWidget::ClickRightButton);
  QSignalSpy max(p.page.get(), &KLineWidget::ClickMaxButton);
  p.Click(p.page->findChild<QPushButton*>("left_spread"));
  p.Click(p.page->findChild<QPushButton*>("right_spread"));
  p.Click(p.page->findChild<QPushButton*>("kmax"));
  ASSERT_EQ(left.count(), 1);
  EXPECT_FALSE(left.at(0).at(0).toBool());
  ASSERT_EQ(right.count(), 1);
  EXPECT_FALSE(right.at(0).at(0).toBool());
  ASSERT_EQ(max.count(), 1);
  EXPECT_FALSE(max.at(0).at(0).toBool());
  p.page->SetLeftSpreadChecked(true);
  EXPECT_TRUE(p.page->findChild<QPushButton*>("left_spread")->isChecked());
  EXPECT_EQ(left.count(), 1);
}

TEST_F(KLinePage, ZoomChangesDaysOnTheMinuteLineOnly) {
  Page p;
  p.Current(L"sz000002");
  auto* controller = static_cast<stock::TLineController*>(p.page->TController());
  const int days = controller->Days();
  p.page->ZoomIn();
  EXPECT_EQ(controller->Days(), days + 1);
  p.page->ZoomOut();
  EXPECT_EQ(controller->Days(), days);
  p.page->SetUnusualEventMode(true, false);
  p.page->ZoomIn();
  EXPECT_EQ(controller->Days(), days);
}

TEST_F(KLinePage, TheKeyboardMovesTheCrosshairOfTheShownChart) {
  Page p;
  KLineWidget& w = *p.page;
  // The K-line host and the panes use the page's hub; the time-share plot
  // its host's own.
  EXPECT_EQ(w.KHost()->Plot()->FindChartSync(), w.GetChartSync());
  EXPECT_EQ(w.Panes()[0]->Plot()->FindChartSync(), w.GetChartSync());
  EXPECT_EQ(w.THost()->Plot()->FindChartSync(), w.THost()->GetChartSync());

  p.Current(L"sh600000");
  p.Click(w.PeriodButton(3));
  StockKLineData bars = charttest::DailyBars(60);
  bars.rights = 2;
  p.kline.DeliverFromThread(bars);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return w.KController() && w.KHost()->Container() &&
                                                  w.GetChartSync()->GetRange().size() > 0; }));
  w.MoveCrossLineLeft();
  EXPECT_EQ(w.GetChartSync()->CurrentKey(), 0);  // the newest bar first
  w.MoveCrossLineLeft();
  EXPECT_EQ(w.GetChartSync()->CurrentKey(), -1);
  w.MoveCrossLineRight();
  EXPECT_EQ(w.GetChartSync()->CurrentKey(), 0);

  // The monitor has no crosshair: nothing moves.
  w.SetUnusualEventMode(true, false);
  w.MoveCrossLineLeft();
  EXPECT_EQ(w.GetChartSync()->CurrentKey(), 0);
}

TEST_F(KLinePage, AfterACtrlWheelZoomTheLegendsShowTheBarOfTheInfoBlock) {
  Page p;
  KLineWidget& w = *p.page;
  p.Current(L"sh600000");
  p.Click(w.PeriodButton(3));
  p.Click(w.KQuotaButton(1024));  // VOL
  p.Click(w.KQuotaButton(1));     // MACD
  p.Click(w.KQuotaButton(2));     // KDJ
  StockKLineData bars = charttest::DailyBars(200);
  bars.rights = 2;
  p.kline.DeliverFromThread(bars);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return w.KHost()->Container() &&
                                                  w.GetChartSync()->GetRange().size() > 0; }));
  KCustomPlot* plot = w.KHost()->Plot();
  ASSERT_NE(plot->GetItemLayer(), nullptr);
  auto* info = dynamic_cast<UpdateLayerableBase*>(plot->GetItemLayer()->Items(kItemKInfoBlock).value(0));
  ASSERT_NE(info, nullptr);
  std::vector<KQuotaPlot*> panes;
  for (KQuotaWidget* pane : w.Panes())
    if (pane->isVisible() && pane->GetQuota() != 0) panes.push_back(pane->Plot());
  ASSERT_EQ(panes.size(), 3u);

  const QRect rect = plot->axisRect()->rect();
  struct Case {
    double x;  // across the axis rect
    int notches;  // + in, - out
  } cases[] = {{0.3, 1}, {0.3, 2}, {0.8, -1}, {0.1, 3}, {0.5, -3}};
  for (const Case& c : cases) {
    const QPoint at(rect.left() + static_cast<int>(rect.width() * c.x), rect.center().y());
    SCOPED_TRACE(testing::Message() << c.x << " " << c.notches);
    QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    RunPosted();
    ASSERT_NE(info->Key(), kNoPositionKey);
    ASSERT_EQ(plot->LegendKey(), info->Key());
    const QCPRange before = w.GetChartSync()->GetRange();
    QWheelEvent wheel(QPointF(at), QPointF(plot->mapToGlobal(at)), QPoint(), QPoint(0, 120 * c.notches),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    RunPosted();
    ASSERT_NE(w.GetChartSync()->GetRange(), before) << "the wheel zoomed";
    // Legends, info block and crosshair agree on one bar, inside the view.
    const double key = info->Key();
    EXPECT_EQ(w.GetChartSync()->CurrentKey(), key);
    EXPECT_TRUE(w.GetChartSync()->GetRange().contains(key));
    EXPECT_EQ(plot->LegendKey(), key);
    for (KQuotaPlot* pane : panes) EXPECT_EQ(pane->LegendKey(), key);
  }
}

// Under the client's skin the chosen tab and indicator are lit and the
// stock's name is blue.
TEST_F(KLinePage, TheSkinMarksTheChosenTabs) {
  QFile skin(":/skins/Resources/classic_skin.qss");
  ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
  qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  {
    Page p;
    p.Current(L"sh000001", L"上证指数");
    p.Click(p.page->PeriodButton(3));
    auto lit = [](QWidget* w, QColor color) {
      const QImage image = w->grab().toImage();
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixelColor(x, y) == color) ++n;
      return n;
    };
    const QColor blue(0x15, 0x6d, 0xff);
    EXPECT_GT(lit(p.page->PeriodButton(3), blue), p.page->PeriodButton(3)->width());
    EXPECT_EQ(lit(p.page->PeriodButton(1), blue), 0);
    EXPECT_GT(lit(p.page->MaButton(), blue), 0);
    EXPECT_EQ(lit(p.page->KQuotaButton(1), blue), 0);
    EXPECT_EQ(p.page->StockLabel()->palette().color(QPalette::WindowText), blue);
  }
  qApp->setStyleSheet(QString());
}

// Under the skin the page's bar and zoom buttons draw their pictures, the
// spread switches the one of their state: every solid pixel of the picture
// shows on the button.
TEST_F(KLinePage, TheSkinDrawsTheBarButtonsPictures) {
  QFile skin(":/skins/Resources/classic_skin.qss");
  ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
  qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  {
    Page p;
    auto shows = [&p](const char* name, const QString& picture) {
      const auto buttons = p.page->findChildren<QPushButton*>(QString::fromLatin1(name));
      if (buttons.isEmpty()) return ::testing::AssertionFailure() << "no button " << name;
      const QImage want(QStringLiteral(":/chartbuttons/%1.png").arg(picture));
      if (want.isNull()) return ::testing::AssertionFailure() << "no picture " << picture.toStdString();
      for (QPushButton* button : buttons) {
        const QImage got = button->grab().toImage();
        if (got.size() != want.size()) return ::testing::AssertionFailure() << name << " is not the picture's size";
        int solid = 0;
        for (int y = 0; y < want.height(); ++y)
          for (int x = 0; x < want.width(); ++x) {
            const QColor w = want.pixelColor(x, y);
            if (w.alpha() != 255) continue;
            ++solid;
            if (got.pixelColor(x, y).rgb() != w.rgb())
              return ::testing::AssertionFailure() << name << " differs from " << picture.toStdString() << " at "
                                                   << x << "," << y;
          }
        if (solid == 0) return ::testing::AssertionFailure() << picture.toStdString() << " has no solid pixel";
      }
      return ::testing::AssertionSuccess();
    };
    const struct {
      const char* name;
      const char* picture;
    } cases[] = {{"left_spread", "left_spread_checked"},
                 {"right_spread", "right_spread_checked"},
                 {"kmax", "kmax_normal"},
                 {"KKBarWidget_button_plus", "plus_normal"},
                 {"KKBarWidget_button_minus", "minus_normal"},
                 {"KKBarWidget_button_refresh", "refresh_normal"},
                 {"quota_close", "quota_close_normal"}};
    for (const auto& c : cases) EXPECT_TRUE(shows(c.name, QString::fromLatin1(c.picture)));
    p.page->SetLeftSpreadChecked(false);
    p.page->SetRightSpreadChecked(false);
    EXPECT_TRUE(shows("left_spread", "left_spread_normal"));
    EXPECT_TRUE(shows("right_spread", "right_spread_normal"));
  }
  qApp->setStyleSheet(QString());
}

// Under the skin the indicator row never cuts a tab.  At the K-line page's
// width in the default 1000 x 600 window (about 400 px; about 590 with the
// watch-list column folded) and at any other, a tab that shows lies whole in
// the row with room for its whole text; a roomy row shows every tab at its
// 46 px.  Where the row has no room, the wheel over it brings the other tabs
// in, one per notch, without switching the stock.
TEST_F(KLinePage, TheIndicatorRowNeverCutsATab) {
  const charvellatest::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  const struct {
    int width;
    bool all;  // every tab shows
  } cases[] = {{260, false}, {402, false}, {587, true}, {900, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Page p;
    KLineWidget& w = *p.page;
    p.Click(w.PeriodButton(3));
    w.resize(c.width, 640);
    QScrollArea* area = w.KQuotaArea();
    ASSERT_NE(area, nullptr);
    QWidget* view = area->viewport();
    // The row's view leaves room for "更多" while a tab is left out.
    auto* more = w.findChild<QPushButton*>(QStringLiteral("bar_btn_more"));
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(testsupport::QtWaitFor([&] {
      return area->parentWidget()->width() == c.width &&
             view->width() + (more->isVisible() ? more->width() : 0) == c.width;
    })) << area->parentWidget()->width() << " " << view->width() << " " << more->isVisible() << " " << more->width();
    EXPECT_EQ(more->isVisible(), !c.all);
    std::vector<QAbstractButton*> tabs;
    for (int flag : {1024, 1, 2, 4, 8, 16, 32, 64, 256, 512}) tabs.push_back(w.KQuotaButton(flag));
    tabs.push_back(w.MaButton());
    for (QAbstractButton* tab : tabs) ASSERT_NE(tab, nullptr);
    // Every tab that shows is whole; how many show.
    auto shown = [&]() -> int {
      int n = 0;
      for (QAbstractButton* tab : tabs) {
        if (!tab->isVisible()) continue;
        ++n;
        const QRect at(tab->mapTo(view, QPoint()), tab->size());
        EXPECT_TRUE(view->rect().contains(at)) << tab->text().toStdString() << " cut at " << at.left() << ".."
                                               << at.right() << " of " << view->width();
        EXPECT_GE(tab->width(), tab->fontMetrics().horizontalAdvance(tab->text())) << tab->text().toStdString();
      }
      const QRect rights(w.RightsButton()->mapTo(view, QPoint()), w.RightsButton()->size());
      if (w.RightsButton()->isVisible()) {
        EXPECT_TRUE(view->rect().contains(rights)) << "rights button cut";
      }
      return n;
    };
    const int first = shown();
    if (c.all) {
      EXPECT_EQ(first, static_cast<int>(tabs.size()));
      if (c.width >= 900) {
        for (QAbstractButton* tab : tabs) EXPECT_GE(tab->width(), 46) << tab->text().toStdString();
      }
      continue;
    }
    EXPECT_GT(first, 0);
    EXPECT_LT(first, static_cast<int>(tabs.size()));
    EXPECT_FALSE(w.MaButton()->isVisible());
    auto wheel = [&](int delta) {
      QWidget* under = tabs.front()->isVisible() ? static_cast<QWidget*>(tabs.front()) : view;
      for (QAbstractButton* tab : tabs)
        if (tab->isVisible()) under = tab;
      const QPointF at(under->width() / 2.0, under->height() / 2.0);
      QWheelEvent e(at, QPointF(under->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      // As from the window system: a wheel over a tab goes on to its parents.
      QSpontaneKeyEvent::setSpontaneous(&e);
      qApp->notify(under, &e);
      RunPosted();
    };
    // Down brings the last tab in, one notch at a time, every step whole.
    int notches = 0;
    while (!w.MaButton()->isVisible() && notches <= static_cast<int>(tabs.size())) {
      wheel(-120);
      ++notches;
      shown();
    }
    EXPECT_TRUE(w.MaButton()->isVisible()) << "after " << notches << " notches";
    EXPECT_GT(notches, 0);
    while (!tabs.front()->isVisible() && notches > -static_cast<int>(tabs.size())) {
      wheel(120);
      --notches;
      shown();
    }
    EXPECT_TRUE(tabs.front()->isVisible());
    EXPECT_TRUE(p.current.switches.empty()) << "the wheel over the row scrolls it, not the stocks";
  }
}

// The Shanghai index on period tab `tab` of a page of `size`, the child of
// a window of `window_size`.
struct IndexPage {
  IndexPage(QSize size, QSize window_size, int tab) : page(0, size, &window) {
    window.resize(window_size);
    page.Current(L"sh000001", L"上证指数");
    page.Click(page.page->PeriodButton(tab));
  }
  QWidget window;
  Page page;
};

// Every indicator the row offers can be picked at the size the client's
// default window gives the page: a tab that shows takes a click at its
// middle, and "更多" beside the row offers every tab, checked as the tab
// is; picking one the row leaves out turns it on or off as a click on the
// tab does.  Maximised, every tab shows and "更多" does not.
TEST_F(KLinePage, EveryIndicatorCanBePickedAtTheDefaultSize) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  const struct {
    const char* name;
    QSize size;
    bool all;  // every tab shows
  } cases[] = {{"default window", charvellatest::kKLinePageInDefaultWindow, false},
               {"maximised", charvellatest::kKLinePageMaximised, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexPage shown(c.size, charvellatest::kKLinePageMaximised, 3);
    Page& p = shown.page;
    QWidget& window = shown.window;
    KLineWidget& w = *p.page;
    QScrollArea* area = w.KQuotaArea();
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return area->parentWidget()->width() == c.size.width(); }));
    RunPosted();
    auto* more = w.findChild<QPushButton*>(QStringLiteral("bar_btn_more"));
    std::vector<QAbstractButton*> tabs;
    for (int flag : {1024, 1, 2, 4, 8, 16, 32, 64, 256, 512}) tabs.push_back(w.KQuotaButton(flag));
    tabs.push_back(w.MaButton());
    int hidden = 0;
    for (QAbstractButton* tab : tabs) {
      ASSERT_NE(tab, nullptr);
      hidden += tab->isHidden();
    }
    EXPECT_EQ(hidden == 0, c.all) << hidden << " tabs left out";
    if (hidden == 0) {
      EXPECT_TRUE(more == nullptr || more->isHidden());
    } else {
      ASSERT_NE(more, nullptr) << "nothing offers the tabs the row leaves out";
      ASSERT_TRUE(more->isVisible());
      EXPECT_EQ(window.childAt(more->mapTo(&window, more->rect().center())), more);
      EXPECT_TRUE(window.rect().contains(QRect(more->mapTo(&window, QPoint()), more->size())));
      EXPECT_GE(more->width(), more->fontMetrics().horizontalAdvance(more->text()));
    }
    // What the menu offers now, by text.
    auto offered = [&]() -> std::map<QString, QAction*> {
      std::map<QString, QAction*> actions;
      if (!more || !more->menu()) return actions;
      emit more->menu()->aboutToShow();
      for (QAction* action : more->menu()->actions()) actions[action->text()] = action;
      return actions;
    };
    if (hidden > 0) {
      EXPECT_EQ(offered().size(), tabs.size());
    }
    for (QAbstractButton* tab : tabs) {
      SCOPED_TRACE(tab->text().toStdString());
      if (tab->isVisible()) {
        EXPECT_EQ(window.childAt(tab->mapTo(&window, tab->rect().center())), tab);
        continue;
      }
      const bool was = tab->isChecked();
      std::map<QString, QAction*> actions = offered();
      ASSERT_EQ(actions.count(tab->text()), 1u) << "not offered";
      EXPECT_EQ(actions[tab->text()]->isChecked(), was);
      actions[tab->text()]->trigger();
      RunPosted();
      EXPECT_NE(tab->isChecked(), was) << "picking it did nothing";
      const std::vector<int> panes = p.ShownPanes();
      if (tab == w.MaButton())
        EXPECT_EQ(w.KHost()->GetQuota(), was ? 0 : 2048);
      else
        EXPECT_EQ(std::count(panes.begin(), panes.end(), tab->property("tab_id").toInt()), was ? 0 : 1);
      actions = offered();
      ASSERT_EQ(actions.count(tab->text()), 1u);
      EXPECT_NE(actions[tab->text()]->isChecked(), was);
      actions[tab->text()]->trigger();  // back as it was, so no more than three panes ask
      RunPosted();
      EXPECT_EQ(tab->isChecked(), was);
    }
  }
}

// The top bar's controls, left to right, as the page shows them now.
std::vector<QWidget*> TopBarControls(KLineWidget& w) {
  std::vector<QWidget*> controls{w.findChild<QPushButton*>("left_spread"), w.StockLabel()};
  for (int id = 1; id <= 6; ++id)
    if (QAbstractButton* tab = w.PeriodButton(id); tab && !tab->isHidden()) controls.push_back(tab);
  for (const char* name : {"kmax", "bar_btn_show", "right_spread"}) controls.push_back(w.findChild<QPushButton*>(name));
  return controls;
}

QScrollArea* TopBarArea(KLineWidget& w) {
  for (QWidget* up = w.StockLabel(); up; up = up->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
  return nullptr;
}

// A wheel turn over `under` as the window system gives it: it goes on to
// the widget's parents when the widget leaves it.
void WheelOver(QWidget* under, int delta) {
  const QPointF at(under->width() / 2.0, under->height() / 2.0);
  QWheelEvent e(at, QPointF(under->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&e);
  qApp->notify(under, &e);
  RunPosted();
}

// The top bar at the page's width in the client's default window, under its
// skin and type: for a stock, an index (with its monitor tab) and a plate,
// every control lies whole in the bar's view, a click at its middle lands
// on it, and each text shows whole.
TEST_F(KLinePage, EveryTopBarControlIsReachableAtTheDefaultSize) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  const struct {
    const wchar_t* symbol;
    const wchar_t* name;
    size_t controls;
  } cases[] = {
      {L"sh600000", L"华兴银行", 10},
      {L"sh000001", L"上证指数", 11},
      {L"BK100007", L"食品饮料", 10},
      {L"BK300005", L"电力设备新能源", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromWCharArray(c.name).toStdString());
    QWidget window;
    window.resize(charvellatest::kKLinePageInDefaultWindow);
    Page p(0, charvellatest::kKLinePageInDefaultWindow, &window);
    p.Current(c.symbol, c.name);
    QScrollArea* area = TopBarArea(*p.page);
    ASSERT_NE(area, nullptr);
    QWidget* view = area->viewport();
    const int width = charvellatest::kKLinePageInDefaultWindow.width();
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return view->width() == width; }));
    area->widget()->layout()->activate();
    const std::vector<QWidget*> controls = TopBarControls(*p.page);
    EXPECT_EQ(controls.size(), c.controls);
    for (QWidget* control : controls) {
      ASSERT_NE(control, nullptr);
      const QString name = control->objectName() + QLatin1Char(' ') +
                           (qobject_cast<QAbstractButton*>(control) ? qobject_cast<QAbstractButton*>(control)->text()
                                                                    : QString());
      SCOPED_TRACE(name.toStdString());
      EXPECT_TRUE(control->isVisible());
      const QRect at(control->mapTo(view, QPoint()), control->size());
      EXPECT_TRUE(view->rect().contains(at)) << at.left() << ".." << at.right() << " of " << view->width();
      const QPoint middle = control->mapTo(&window, control->rect().center());
      EXPECT_EQ(window.childAt(middle), control);
      if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
      }
    }
    // The stock's name shows whole.
    QLabel* label = p.page->StockLabel();
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
  }
}

// The wheel over the top bar never switches the stock.  Where the bar is
// wider than its view (a page narrower than in the default window), it
// moves the bar instead and brings the far controls in.
TEST_F(KLinePage, TheWheelOverTheTopBarKeepsTheStock) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  const struct {
    const wchar_t* symbol;
    const wchar_t* name;
    int width;
  } cases[] = {
      {L"sh600000", L"华兴银行", charvellatest::kKLinePageInDefaultWindow.width()},
      {L"sh000001", L"上证指数", charvellatest::kKLinePageInDefaultWindow.width()},
      {L"BK100007", L"食品饮料", charvellatest::kKLinePageInDefaultWindow.width()},
      {L"sh000001", L"上证指数", 260},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    SCOPED_TRACE(QString::fromWCharArray(c.name).toStdString());
    QWidget window;
    window.resize(charvellatest::kKLinePageMaximised);
    Page p(0, QSize(c.width, charvellatest::kKLinePageInDefaultWindow.height()), &window);
    p.Current(c.symbol, c.name);
    QScrollArea* area = TopBarArea(*p.page);
    ASSERT_NE(area, nullptr);
    QWidget* view = area->viewport();
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return view->width() == c.width; }));
    auto* right = p.page->findChild<QPushButton*>("right_spread");
    ASSERT_NE(right, nullptr);
    auto inView = [&](QWidget* control) {
      return view->rect().contains(QRect(control->mapTo(view, QPoint()), control->size()));
    };
    const bool fits = inView(right);
    for (QWidget* control : TopBarControls(*p.page)) {
      ASSERT_NE(control, nullptr);
      if (!inView(control)) continue;
      for (int delta : {-120, 120}) WheelOver(control, delta);
    }
    WheelOver(area->widget(), -120);
    EXPECT_TRUE(p.current.switches.empty()) << "the wheel over the bar switched the stock";
    if (fits) continue;
    // Down brings the right-hand end in, one notch at a time.
    int notches = 0;
    while (!inView(right) && notches < 12) {
      WheelOver(view, -120);
      ++notches;
    }
    EXPECT_TRUE(inView(right)) << "after " << notches << " notches";
    EXPECT_TRUE(p.current.switches.empty());
  }
}

// Daily bars of an index: prices about 3000 with two decimals, volumes
// about 96 million lots, so every legend value takes its six digits.
StockKLineData IndexBars(int count) {
  StockKLineData data = charttest::DailyBars(count);
  data.symbol = L"sh000001";
  data.rights = 2;
  for (int i = 0; i < count; ++i) {
    KLineItem& bar = data.bars[static_cast<size_t>(i)];
    const double mid = 3000 + 180 * std::sin(i / 11.0) + 0.37 * i;
    bar.preclose = mid - 3.21;
    bar.open = mid - 7.13 * std::cos(i / 3.0);
    bar.last = mid + 9.47 * std::sin(i / 2.0);
    bar.high = std::max(bar.open, bar.last) + 6.29;
    bar.low = std::min(bar.open, bar.last) - 5.83;
    bar.vol = static_cast<uint64_t>(9626450000.0 + 371230000.0 * std::sin(i / 5.0));
    bar.amt = 27659781000.0 + 1e9 * std::cos(i / 7.0);
  }
  return data;
}

// Daily bars of a low-priced stock, about 5.55 to 6.15, closing at `close`.
StockKLineData LowPricedBars(int count, double close) {
  StockKLineData data = charttest::DailyBars(count);
  data.symbol = L"sh600040";
  data.rights = 2;
  for (int i = 0; i < count; ++i) {
    KLineItem& bar = data.bars[static_cast<size_t>(i)];
    const double mid = 5.85 + 0.27 * std::sin(i / 9.0);
    bar.preclose = mid - 0.02;
    bar.open = mid - 0.03 * std::cos(i / 3.0);
    bar.last = i == count - 1 ? close : mid + 0.04 * std::sin(i / 2.0);
    bar.high = std::max(bar.open, bar.last) + 0.03;
    bar.low = std::min(bar.open, bar.last) - 0.03;
  }
  return data;
}

// The day K-line of `symbol` on a page of `size`, with its bars drawn.
void ShowDayChart(Page& p, QSize size, const wchar_t* symbol, const wchar_t* name, const StockKLineData& bars) {
  p.page->resize(size);
  p.Current(symbol, name);
  p.Click(p.page->PeriodButton(3));
  p.kline.DeliverFromThread(bars);
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return p.page->KHost()->Container() && p.page->GetChartSync()->GetRange().size() > 0;
  }));
}

void ShowIndexDayChart(Page& p, QSize size) { ShowDayChart(p, size, L"sh000001", L"上证指数", IndexBars(240)); }

// The pointer rests on the chart while the stock changes (F3, a search):
// the VOL pane's legend and the MA legend show the new stock's figures at
// the crosshair's bar as soon as they arrive, not at the next mouse move.
TEST_F(KLinePage, TheLegendsKeepTheirFiguresAcrossAStockChange) {
  Page p;
  KLineWidget& w = *p.page;
  ShowDayChart(p, QSize(900, 640), L"sh600040", L"华盛银行", LowPricedBars(200, 5.9));
  p.Click(w.KQuotaButton(1024));
  ASSERT_EQ(p.ShownPanes(), std::vector<int>{1024});
  KQuotaWidget* pane = w.Panes()[0];
  auto values = [](LegendLine* line) {
    int n = 0;
    for (const auto& item : line->Legend().items) n += item.has_value;
    return n;
  };
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return values(pane->Bar()) == 4; }));
  KCustomPlot* plot = w.KHost()->Plot();
  const QRect rect = plot->axisRect()->rect();
  const QPoint at(rect.left() + rect.width() / 2, rect.center().y());
  QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(plot, &move);
  RunPosted();
  const double key = w.GetChartSync()->CurrentKey();
  ASSERT_NE(key, kNoPositionKey);
  ASSERT_EQ(pane->Plot()->LegendKey(), key);
  ASSERT_EQ(values(pane->Bar()), 4);
  ASSERT_EQ(values(w.KHost()->Bar()), 4);

  StockKLineData next = LowPricedBars(200, 6.1);
  next.symbol = L"sz000002";
  p.Current(L"sz000002", L"万科A");
  p.kline.DeliverFromThread(next);
  ASSERT_TRUE(testsupport::QtWaitFor(
      [&] { return w.KHost()->Container() && w.KHost()->Container()->GetSymbol() == L"sz000002"; }));
  RunPosted();
  EXPECT_EQ(w.GetChartSync()->CurrentKey(), key) << "the crosshair stays on its bar";
  EXPECT_EQ(pane->Plot()->LegendKey(), key);
  EXPECT_EQ(values(pane->Bar()), 4) << "VOL, MAVOL5, MAVOL10 and MAVOL20 at the crosshair";
  EXPECT_EQ(plot->LegendKey(), key);
  EXPECT_EQ(values(w.KHost()->Bar()), 4) << "MA5 to MA30 at the crosshair";
}

// The K-line price axis spaces its labels for the size the chart has now:
// after the window is maximised and given back, after F7 and after the
// information area folds, with no data coming in between (a closed market),
// the labels stand 26 px apart, never closer than their type's height and
// never further apart than the step.
TEST_F(KLinePage, PriceLabelsAreSpacedForTheChartsSizeAfterEveryResize) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  QWidget window;
  window.resize(charvellatest::kKLinePageMaximised);
  Page p(0, charvellatest::kKLinePageInDefaultWindow, &window);
  ShowIndexDayChart(p, charvellatest::kKLinePageInDefaultWindow);
  KCustomPlot* plot = p.page->KHost()->Plot();
  QCPAxis* axis = plot->Rect()->axis(QCPAxis::atLeft);
  const int type = QFontMetrics(axis->tickLabelFont()).height();
  const struct {
    const char* name;
    QSize size;
  } steps[] = {
      {"default window", charvellatest::kKLinePageInDefaultWindow},
      {"maximised", charvellatest::kKLinePageMaximised},
      {"given back", charvellatest::kKLinePageInDefaultWindow},
      {"information area folded", QSize(403, 520)},
      {"unfolded", charvellatest::kKLinePageInDefaultWindow},
      {"F7", QSize(780, 540)},
      {"F7 again", charvellatest::kKLinePageInDefaultWindow},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const int requests = static_cast<int>(p.kline.Requests().size());
    p.page->resize(step.size);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return plot->Rect()->height() > 0 && p.page->size() == step.size; }));
    RunPosted();
    EXPECT_EQ(static_cast<int>(p.kline.Requests().size()), requests) << "no new data";
    QVector<double> pixels;
    for (double v : axis->tickVector()) pixels.append(axis->coordToPixel(v));
    std::sort(pixels.begin(), pixels.end());
    const int height = plot->Rect()->height();
    ASSERT_GE(pixels.size(), 2) << "rect " << height;
    EXPECT_GE(pixels.size(), height / 26) << "rect " << height;
    double closest = height, widest = 0;
    for (int i = 1; i < pixels.size(); ++i) {
      closest = std::min(closest, pixels[i] - pixels[i - 1]);
      widest = std::max(widest, pixels[i] - pixels[i - 1]);
    }
    EXPECT_GE(closest, type) << "labels overlap in a rect of " << height;
    EXPECT_LE(widest, 27) << "labels too far apart in a rect of " << height;
  }
}

// At the size the client's default window gives the page, every legend
// text of the chart and of each indicator pane shows whole, values
// included, under the client's skin and type.
TEST_F(KLinePage, EveryLegendValueIsWholeAtTheDefaultSize) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  QWidget window;
  window.resize(charvellatest::kKLinePageInDefaultWindow);
  Page p(0, charvellatest::kKLinePageInDefaultWindow, &window);
  ShowIndexDayChart(p, charvellatest::kKLinePageInDefaultWindow);
  KLineWidget& w = *p.page;
  auto whole = [](LegendLine* line) {
    line->layout()->activate();
    const QRect buttons(line->findChild<TabBar*>()->geometry());
    int values = 0;
    QList<QLabel*> texts{line->TitleLabel()};
    texts += line->ItemLabels();
    for (QLabel* text : texts) {
      if (!text || !text->isVisible()) continue;
      const QString shown = text->text();
      EXPECT_GE(text->contentsRect().width(), text->fontMetrics().horizontalAdvance(shown))
          << shown.toStdString() << " is cut";
      EXPECT_FALSE(text->geometry().intersects(buttons)) << shown.toStdString() << " under the buttons";
      EXPECT_GE(text->geometry().left(), 0) << shown.toStdString();
      if (text != line->TitleLabel()) ++values;
    }
    return values;
  };
  const int ma = whole(w.KHost()->Bar());
  EXPECT_EQ(ma, static_cast<int>(w.KHost()->Bar()->Legend().items.size()));
  EXPECT_EQ(ma, 4);
  for (int flag : {1024, 1, 2, 4, 8, 16, 32, 64, 256, 512}) {
    SCOPED_TRACE(KLineWidget::KQuotaText(flag).toStdString());
    p.Click(w.KQuotaButton(flag));
    ASSERT_EQ(p.ShownPanes(), std::vector<int>{flag});
    KQuotaWidget* pane = w.Panes()[0];
    ASSERT_TRUE(testsupport::QtWaitFor([&] {
      const QuotaLegend& legend = pane->Bar()->Legend();
      return !legend.items.empty() && legend.items.front().has_value;
    }));
    RunPosted();
    EXPECT_EQ(whole(pane->Bar()), static_cast<int>(pane->Bar()->Legend().items.size())) << "every value shows";
    p.Click(w.KQuotaButton(flag));
  }
}

// With an indicator pane below the chart, at the size the default window
// gives the page, the crosshair's info block shows every row whole (it
// runs on over the pane); maximised it stays inside the chart.  A hidden
// crosshair leaves no block anywhere.
TEST_F(KLinePage, TheInfoBlockShowsEveryRowWholeWithAPaneBelow) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  const struct {
    const char* name;
    QSize size;
    const wchar_t* symbol;
    int period_button;
  } cases[] = {
      {"stock day K, default window", charvellatest::kKLinePageInDefaultWindow, L"sh600000", 3},
      {"index month K, default window", charvellatest::kKLinePageInDefaultWindow, L"sh000001", 5},
      {"stock day K, maximised", charvellatest::kKLinePageMaximised, L"sh600000", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(charvellatest::kKLinePageMaximised);
    Page p(0, c.size, &window);
    KLineWidget& w = *p.page;
    p.Current(c.symbol, L"name");
    p.Click(w.PeriodButton(c.period_button));
    p.Click(w.KQuotaButton(1024));  // MAVOL
    ASSERT_EQ(p.ShownPanes(), std::vector<int>{1024});
    ASSERT_FALSE(p.kline.Requests().empty());
    const charttest::KLineRequest asked = p.kline.Requests().back();
    StockKLineData bars = IndexBars(120);
    bars.symbol = c.symbol;
    bars.period = asked.period;
    bars.rights = asked.rights;
    p.kline.DeliverFromThread(bars);
    ASSERT_TRUE(testsupport::QtWaitFor(
        [&] { return w.KHost()->Container() && w.GetChartSync()->GetRange().size() > 0; }));
    RunPosted();
    w.MoveCrossLineLeft();  // the newest bar: the block at the rect's left
    RunPosted();

    KCustomPlot* plot = w.KHost()->Plot();
    QFont caption = plot->font();
    caption.setPixelSize(12);
    const int h = QFontMetrics(caption).height();
    const QPoint at = plot->mapTo(&w, QPoint(plot->axisRect()->rect().left(), 1));
    QImage image = w.grab().toImage();
    ASSERT_LE(at.y() + 181, image.height());
    // The frame, 115 x 180: both sides and the bottom edge.
    for (int x : {at.x(), at.x() + 115})
      EXPECT_GE(charttest::CountColour(image, QRect(x, at.y() + 1, 1, 179), 83, 83, 83), 175) << "side at " << x;
    EXPECT_GE(charttest::CountColour(image, QRect(at.x() + 8, at.y() + 180, 100, 1), 83, 83, 83), 98) << "bottom edge";
    // Every caption, the last three (换手率, 成交额, 成交量) included.
    for (int row = 1; row <= 9; ++row) {
      const QRect text(at.x() + 8, at.y() + 7 + row * h, 40, h);
      EXPECT_GT(charttest::CountColour(image, text, 0x8f, 0xa2, 0xad, 40), 0) << "caption of row " << row;
    }

    w.GetChartSync()->ShowCrossLine(false);
    RunPosted();
    image = w.grab().toImage();
    EXPECT_EQ(charttest::CountColour(image, QRect(at.x(), at.y() + 1, 1, 179), 83, 83, 83), 0) << "a block is left";
  }
}

// The crosshair's info block lies over the cross lines: on the time share
// and on the day K-line, at the size the default window gives the page, the
// dashed horizontal line stops at the block's frame and goes on beside it,
// also after the display menu turned the crosshair off and on again.
TEST_F(KLinePage, TheInfoBlockLiesOverTheCrossLines) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  const struct {
    const char* name;
    int tab;
    bool shown_again;
  } cases[] = {{"time share", 1, false},
               {"time share, crosshair shown again", 1, true},
               {"day K", 3, false},
               {"day K, crosshair shown again", 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(charvellatest::kKLinePageInDefaultWindow);
    Page p(0, charvellatest::kKLinePageInDefaultWindow, &window);
    KLineWidget& w = *p.page;
    CustomPlotBase* plot = nullptr;
    if (c.tab == 1) {
      p.Current(L"sh000001", L"上证指数");
      p.mline.DeliverFromThread(StockMLineData{L"sh000001", {charttest::MinuteDay(kPageToday, 242, 3000)}});
      TCustomPlot* tplot = w.THost()->Plot();
      ASSERT_TRUE(testsupport::QtWaitFor([&] { return tplot->graph(0) && tplot->graph(0)->dataCount() == 242; }));
      plot = tplot;
    } else {
      ShowIndexDayChart(p, charvellatest::kKLinePageInDefaultWindow);
      plot = w.KHost()->Plot();
    }
    if (c.shown_again) {
      QAction* cross = w.ShowMenu()->actions().front();  // 十字线
      ASSERT_TRUE(cross->isChecked());
      cross->trigger();
      cross->trigger();
      ASSERT_TRUE(cross->isChecked());
    }
    RunPosted();
    // The pointer over the right half, at two heights of the block's rows:
    // the block stands at the rect's left both times and shows the same bar.
    const QRect rect = plot->axisRect()->rect();
    const int x = rect.left() + rect.width() * 3 / 4;
    auto grabAt = [&](int y) {
      const QPoint at(x, y);
      QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(plot, &move);
      RunPosted();
      return w.grab().toImage();
    };
    const int y = rect.top() + 40;
    const QImage line_here = grabAt(y);
    const QImage line_lower = grabAt(y + 30);
    // Pixels of rows y - 1 .. y + 1 between x0 and x1 that differ between the grabs.
    const QPoint origin = plot->mapTo(&w, QPoint());
    auto differing = [&](int x0, int x1) {
      int n = 0;
      for (int row = y - 1; row <= y + 1; ++row)
        for (int col = x0; col <= x1; ++col)
          n += line_here.pixel(origin + QPoint(col, row)) != line_lower.pixel(origin + QPoint(col, row));
      return n;
    };
    ASSERT_GT(differing(rect.left() + 130, x - 4) + differing(x + 4, rect.right() - 2), 20)
        << "no line beside the block";
    EXPECT_EQ(differing(rect.left() + 1, rect.left() + 114), 0) << "the line runs over the block";
  }
}

// Monthly bars of the index since 2019/02, fewer than a maximised chart
// holds at its default spacing: at every size the window ends at the newest
// bar, at the chart's right edge, and starts at the oldest.
TEST_F(KLinePage, TheMonthChartFillsItsWidthAtEverySize) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  constexpr int kMonths = 95;
  const struct {
    const char* name;
    QSize size;
  } cases[] = {{"default window", charvellatest::kKLinePageInDefaultWindow},
               {"maximised", charvellatest::kKLinePageMaximised},
               {"maximised on 1920 x 1080", charvellatest::kKLinePageMaximisedFullHd}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexPage shown(c.size, charvellatest::kKLinePageMaximisedFullHd, 5);
    Page& p = shown.page;
    KLineWidget& w = *p.page;
    ASSERT_FALSE(p.kline.Requests().empty());
    const charttest::KLineRequest asked = p.kline.Requests().back();
    StockKLineData bars = IndexBars(kMonths);
    bars.period = asked.period;
    bars.rights = asked.rights;
    p.kline.DeliverFromThread(bars);
    ASSERT_TRUE(testsupport::QtWaitFor(
        [&] { return w.KHost()->Container() && w.GetChartSync()->GetRange().size() > 0; }));
    RunPosted();
    KCustomPlot* plot = w.KHost()->Plot();
    plot->replot();
    const QRect rect = plot->Rect()->rect();
    const QCPRange range = plot->KeyAxis()->range();
    EXPECT_DOUBLE_EQ(range.upper, 0.5) << "the newest bar is the last";
    if (plot->DefaultBarCount() > kMonths) {
      EXPECT_DOUBLE_EQ(range.lower, 0.5 - kMonths) << "the oldest is the first";
    }
    const QImage image = plot->grab().toImage();
    // Candle pixels (rising red, falling green) in the last 3 % of the rect.
    const int strip = std::max(6, rect.width() / 33);
    const QRect edge(rect.right() - strip, rect.top(), strip, rect.height());
    const int candles = charttest::CountColour(image, edge, 255, 55, 88, 10) +
                        charttest::CountColour(image, edge, 8, 243, 179, 10);
    EXPECT_GT(candles, 0) << "no bar within " << strip << " px of the right edge, " << plot->DefaultBarCount()
                          << " bars wide";
  }
}

// Pixels of `image` inside `area` close to one of the value axes' label
// colours (grey, rising red, falling green).
int LabelPixels(const QImage& image, const QRect& area) {
  const QColor colours[] = {QColor(204, 204, 204), QColor(255, 55, 88), QColor(8, 243, 179)};
  int n = 0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      for (const QColor& label : colours)
        if (std::abs(c.red() - label.red()) < 40 && std::abs(c.green() - label.green()) < 40 &&
            std::abs(c.blue() - label.blue()) < 40)
          ++n;
    }
  return n;
}

// The current-price tags at row `tag` on the left and right axes of `pane`
// leave out the labels they would cover: no half-hidden label shows above
// or below a tag, and the labels clear of the tags stay.
void ExpectTagsHideTheLabelsTheyCover(QCustomPlot* plot, QCPAxisRect* pane, int tag) {
  const QImage image = plot->grab().toImage();
  const QRect rect = pane->rect();
  QCPAxis* left = pane->axis(QCPAxis::atLeft);
  int covered = 0, shown = 0;
  for (QCPAxis* axis : {left, pane->axis(QCPAxis::atRight)}) {
    const bool on_left = axis == left;
    const int half = QFontMetrics(axis->tickLabelFont()).height() / 2;
    for (double v : axis->tickVector()) {
      const int at = static_cast<int>(axis->coordToPixel(v));
      auto band = [&](int top, int bottom) {
        return on_left ? QRect(QPoint(0, top), QPoint(rect.left() - 1, bottom))
                       : QRect(QPoint(rect.right() + 1, top), QPoint(image.width() - 1, bottom));
      };
      if (at + half <= tag - 8 || at - half >= tag + 8) {
        if (LabelPixels(image, band(at - half, at + half)) > 0) ++shown;
        continue;
      }
      ++covered;
      SCOPED_TRACE(testing::Message() << (on_left ? "left " : "right ") << v << " at " << at << ", tag at " << tag);
      EXPECT_EQ(LabelPixels(image, band(at - half - 1, tag - 9)), 0) << "a label shows above the tag";
      EXPECT_EQ(LabelPixels(image, band(tag + 9, at + half + 1)), 0) << "a label shows below the tag";
    }
  }
  EXPECT_GT(covered, 0) << "the fixture puts the tags over labels";
  EXPECT_GE(shown, 4) << "the labels clear of the tags are drawn";
}

// With the current-price line on, the minute chart's tags on the price and
// percent axes leave out the labels they would cover: no half-hidden label
// shows above or below a tag, and the other labels stay.
TEST_F(KLinePage, TheMinuteChartsPriceTagsHideTheLabelsTheyWouldCover) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  QWidget window;
  window.resize(charvellatest::kKLinePageInDefaultWindow);
  Page p(0, charvellatest::kKLinePageInDefaultWindow, &window);
  p.page->ShowMenu()->actions().back()->trigger();  // 现价线
  p.Current(L"sh000001", L"上证指数");
  // The index's day: about its previous close, ending 10.36 below it.
  MLineDay day = charttest::MinuteDay(kPageToday, 242, 2878.49);
  for (size_t i = 0; i < day.minutes.size(); ++i) {
    MLineItem& minute = day.minutes[i];
    minute.price = 2878.49 + 35.81 * std::sin(i / 19.0) - 10.36 * i / 241.0;
    minute.average = 2878.49 - 3.0 * i / 241.0;
  }
  day.minutes.back().price = 2868.13;
  p.mline.DeliverFromThread(StockMLineData{L"sh000001", {day}});
  TCustomPlot* plot = p.page->THost()->Plot();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return plot->graph(0) && plot->graph(0)->dataCount() == 242; }));
  RunPosted();
  plot->replot();
  QCPAxis* left = plot->MainRect()->axis(QCPAxis::atLeft);
  ExpectTagsHideTheLabelsTheyCover(plot, plot->MainRect(), static_cast<int>(left->coordToPixel(2868.13)));
}

// The K-line chart's tags do the same, on both price axes, at the size the
// default window gives the page and maximised.
TEST_F(KLinePage, TheKLineChartsPriceTagsHideTheLabelsTheyWouldCover) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  struct Case {
    std::string name;
    QSize size;
    double close;  // of the low-priced stock; 0 for the index
  };
  std::vector<Case> cases{{"index, default window", charvellatest::kKLinePageInDefaultWindow, 0},
                          {"index, maximised", charvellatest::kKLinePageMaximised, 0}};
  // Closes a cent or two apart put the tag at every height between labels.
  for (double close : {5.59, 5.60, 5.61, 5.62, 5.63, 5.64, 5.65}) {
    const std::string at = "stock at " + QString::number(close, 'f', 2).toStdString();
    cases.push_back({at + ", default window", charvellatest::kKLinePageInDefaultWindow, close});
    cases.push_back({at + ", maximised", charvellatest::kKLinePageMaximised, close});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(c.size);
    Page p(0, c.size, &window);
    QAction* price = p.page->ShowMenu()->actions().back();  // 现价线, kept on from the case before
    if (!price->isChecked()) price->trigger();
    if (c.close > 0)
      ShowDayChart(p, c.size, L"sh600040", L"华盛银行", LowPricedBars(240, c.close));
    else
      ShowIndexDayChart(p, c.size);
    KCustomPlot* plot = p.page->KHost()->Plot();
    ASSERT_TRUE(LayerHas(plot, kItemKCurrentLine));
    RunPosted();
    plot->replot();
    QCPAxis* left = plot->Rect()->axis(QCPAxis::atLeft);
    const double last = p.page->KHost()->Container()->GetLastClose();
    ExpectTagsHideTheLabelsTheyCover(plot, plot->Rect(), static_cast<int>(left->coordToPixel(last)));
  }
}

TEST_F(KLinePage, AnUpdateQueuedForADeadPageIsDropped) {
  auto p = std::make_unique<Page>();
  PageCurrentStock* current = &p->current;
  auto observers = current->observers;
  ASSERT_EQ(observers.size(), 1u);
  // Delivered, not yet run, when the page goes.
  FromThread([&] { observers[0]->OnUpdate(CurrentStockItem{L"sz000002", L"x"}); });
  p->page.reset();
  EXPECT_TRUE(p->current.observers.empty());
  RunPosted();
}

}  // namespace
