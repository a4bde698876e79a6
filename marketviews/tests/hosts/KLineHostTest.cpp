/*
 * Checks the K-line host through simulated use: a test builds a KHost, drags, scrolls or triggers
 * menu entries, and reads back the host's state, selection and tools. State() is 1 at rest with
 * the selection rectangle armed, 2 while the range statistics are open and 0 while panning. A drag
 * that opens the selection menu returns only after the menu closes, so its MenuAnswer is made
 * first. Two shorter tests cover the time-share host, with and without a controller.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "HostFakes.h"
#include "marketviews/TLineController.h"
#include "marketviews/hosts/AreaMark.h"
#include "marketviews/hosts/InformationMime.h"
#include "marketviews/hosts/KLineHosts.h"
#include "marketviews/hosts/RangeDataStatistics.h"
#include "marketviews/panes/QuotaWidgets.h"
#include "marketviews/panes/TCustomPlot.h"
#include "testsupport/QtWait.h"

namespace {

using namespace hosttest;
using testsupport::QtWaitFor;

// Drags over the plot from key `from` to key `to` with the left button.
void Drag(KHost& h, double from, double to) {
  // Pixels are computed from the current view, so both keys should lie in the visible range. The
  // stop halfway gives the plot a move with the button held before the final one.
  Press(h.plot, QPoint(h.X(from), h.Y()));
  Move(h.plot, QPoint((h.X(from) + h.X(to)) / 2, h.Y()));
  Move(h.plot, QPoint(h.X(to), h.Y()));
  Release(h.plot, QPoint(h.X(to), h.Y()));
}

// Selects keys `from`..`to` and opens the range statistics.
void OpenStatistics(KHost& h, double from, double to) {
  MenuAnswer answer(QStringLiteral("区域统计"));
  Drag(h, from, to);
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_TRUE(answer.shown);
}

TEST(KLineHost, BuildsItsBarAboveThePlot) {
  KHost h;
  EXPECT_EQ("k_k_widget", h.widget->objectName());
  auto* bar = h.widget->findChild<QWidget*>("k_bar_bk");
  ASSERT_NE(nullptr, bar);
  EXPECT_EQ(25, bar->height());
  // QRect::bottom() is the last row inside the rectangle: a bar at 0 with height 25 has bottom 24,
  // and the plot starts at 25.
  EXPECT_EQ(bar->geometry().bottom() + 1, h.plot->geometry().top());
  EXPECT_EQ(1, h.widget->State());
  EXPECT_EQ(QCP::srmCustom, h.plot->selectionRectMode());
  // The main-chart legend reaches the bar; flag 0 hides its texts.
  h.widget->SetQuota(stock::kQuotaMA);
  EXPECT_EQ(stock::kQuotaMA, h.widget->GetQuota());
  ASSERT_NE(nullptr, h.widget->Bar()->TitleLabel());
  EXPECT_EQ("MA(5,10,20,30)", h.widget->Bar()->TitleLabel()->text());
  h.widget->SetQuota(0);
  EXPECT_FALSE(h.widget->Bar()->TitleLabel()->isVisible());
}

TEST(KLineHost, ZoomToASelectionShowsItsBars) {
  KHost h;
  MenuAnswer answer(QStringLiteral("区域放大"));
  Drag(h, -30, -10);
  ASSERT_TRUE(answer.shown);
  EXPECT_EQ(QStringList({"区域放大", "区域统计"}), answer.entries);
  // The view takes in half a bar on either side, so keys -30 to -10 give -30.5 to -9.5 and both
  // end candles show whole.
  EXPECT_DOUBLE_EQ(-30.5, h.Range().lower);
  EXPECT_DOUBLE_EQ(-9.5, h.Range().upper);
  // The zoom has to switch the automatic range off, or the chosen view would not be the plot's own
  // to keep.
  EXPECT_FALSE(h.plot->AutoRange());
  // The menu's closing took the rectangle away.
  EXPECT_FALSE(h.widget->Selector()->isActive());
}

TEST(KLineHost, SelectionsOfLessThanTwoBarsOrRightOfTheNewestShowNoMenu) {
  // From -20.2 to -19.8 both ends are nearest to key -20, so only one bar is covered, in either
  // direction. The middle case starts beyond key 0, the newest bar, and covers none.
  const struct {
    const char* name;
    double from, to;
  } cases[] = {
      {"one bar", -20.2, -19.8},
      {"a whole key right of the newest bar", 1.2, 3.0},
      {"right to left over one bar", -19.8, -20.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KHost h;
    MenuAnswer answer;
    Drag(h, c.from, c.to);
    EXPECT_FALSE(answer.shown);
    EXPECT_FALSE(h.widget->Selector()->isActive());
  }
}

TEST(KLineHost, ASelectionEndingRightOfTheNewestBarIsCutThere) {
  KHost h;
  // Without this room the drag's end at key 3 could fall outside the visible keys.
  h.plot->xAxis->setRange(-50.5, 4.5);  // room right of the newest bar
  MenuAnswer answer;
  Drag(h, -5, 3);
  ASSERT_TRUE(answer.shown);
  EXPECT_EQ(-5, h.widget->LeftKey());
  EXPECT_EQ(0, h.widget->RightKey());
  // The rectangle is cut along with the keys: it ends at the pixel of key 0, not where the mouse
  // was released.
  EXPECT_EQ(h.X(0), h.widget->Selection().right());
}

TEST(KLineHost, StatisticsOpenBesideTheRangeAndSuppressTheContextMenu) {
  KHost h;
  OpenStatistics(h, -30, -10);
  RangeDataStatistics* stats = h.widget->Statistics();
  ASSERT_NE(nullptr, stats);
  EXPECT_TRUE(stats->isVisible());
  EXPECT_EQ(QSize(420, 140), stats->size());
  EXPECT_TRUE(stats->windowFlags() & Qt::Tool);
  EXPECT_TRUE(stats->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(stats->windowFlags() & Qt::WindowStaysOnTopHint);
  // Three pixels right of the selection and centred in height: in a host 400 high, a window of 140
  // starts at (400 - 140) / 2 = 130.
  const QPoint at = h.widget->mapToGlobal(
      QPoint(h.widget->Selection().right() + 3, (h.widget->height() - stats->height()) / 2));
  EXPECT_EQ(at, stats->pos());
  EXPECT_TRUE(h.widget->Mark()->IsMarkVisible());
  EXPECT_EQ(2, h.widget->State());
  // Both ends count: -10 - (-30) + 1 = 21 bars.
  EXPECT_EQ("21", stats->CountLabel()->text());
  EXPECT_EQ(nullptr, h.widget->OnContextMenu(QPoint(100, 100), false));

  // Its close button hides the mark and arms the selection again.
  stats->findChild<QPushButton*>("RDSCloseButton")->click();
  EXPECT_FALSE(stats->isVisible());
  EXPECT_FALSE(h.widget->Mark()->IsMarkVisible());
  EXPECT_EQ(1, h.widget->State());
  EXPECT_NE(nullptr, h.widget->OnContextMenu(QPoint(100, 100), false));
}

// The modifiers are compared as a whole: Ctrl with Shift contains Ctrl but still closes the tools,
// as a plain wheel does. Each case gets a new host because closing changes its state.
TEST(KLineHost, OnlyAWheelWithExactlyCtrlKeepsTheRangeTools) {
  const struct {
    Qt::KeyboardModifiers modifiers;
    bool kept;
  } cases[] = {
      {Qt::ControlModifier, true},
      {Qt::NoModifier, false},
      {Qt::ControlModifier | Qt::ShiftModifier, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.modifiers));
    KHost h;
    OpenStatistics(h, -30, -10);
    Wheel(h.plot, QPoint(h.X(-20), h.Y()), c.modifiers);
    EXPECT_EQ(c.kept, h.widget->Statistics()->IsWindowWanted());
    EXPECT_EQ(c.kept, h.widget->Mark()->IsMarkVisible());
    EXPECT_EQ(c.kept ? 2 : 1, h.widget->State());
  }
}

TEST(KLineHost, HidingThePageClosesTheRangeTools) {
  KHost h;
  OpenStatistics(h, -30, -10);
  // Showing the page must leave open tools alone; only hiding it closes them.
  h.widget->OnPageShow(true);
  EXPECT_TRUE(h.widget->IsRangeToolShown());
  h.widget->OnPageShow(false);
  EXPECT_FALSE(h.widget->IsRangeToolShown());
  EXPECT_FALSE(h.widget->Statistics()->isVisible());
  EXPECT_EQ(1, h.widget->State());
}

TEST(KLineHost, ThePanEntryIsSharedByEveryKLineHost) {
  KHost a, b;
  // The flag belongs to the class and outlives each host, so the test needs it clear at the start
  // and clears it again through the second host's menu.
  ASSERT_FALSE(KKWidget::PanFlag());
  EXPECT_EQ(QStringList({"添加自选", "曲线平移"}), Entries(a.widget->OnContextMenu(QPoint(50, 50), false)));
  a.widget->TogglePan();
  // Panning takes over the left drag: the selection rectangle is switched off and QCustomPlot's
  // own range drag is switched on.
  EXPECT_EQ(0, a.widget->State());
  EXPECT_EQ(QCP::srmNone, a.plot->selectionRectMode());
  EXPECT_TRUE(a.plot->interactions().testFlag(QCP::iRangeDrag));
  EXPECT_EQ(QStringList({"添加自选", "取消平移"}), Entries(b.widget->OnContextMenu(QPoint(50, 50), false)));
  // Chosen from the menu as the user does.
  for (QAction* action : b.widget->OnContextMenu(QPoint(50, 50), false)->actions())
    if (action->text() == "取消平移") action->trigger();
  EXPECT_FALSE(KKWidget::PanFlag());
  EXPECT_EQ(1, b.widget->State());
  EXPECT_EQ(QCP::srmCustom, b.plot->selectionRectMode());
}

TEST(KLineHost, TheWatchListEntryAddsOrRemovesAfterConfirmation) {
  KHost h;
  QMenu* menu = h.widget->OnContextMenu(QPoint(50, 50), false);
  ASSERT_EQ("添加自选", menu->actions().first()->text());
  menu->actions().first()->trigger();
  EXPECT_EQ(std::vector<std::wstring>({L"sh600000"}), h.fakes.watch.added);

  // The menu is fetched again because its entry depends on whether the stock is in the watch list
  // at that moment.
  menu = h.widget->OnContextMenu(QPoint(50, 50), false);
  ASSERT_EQ("删除自选", menu->actions().first()->text());
  // The answer is arranged before the trigger, since the confirmation opens while the action runs.
  AnswerPrompt("BtnCancel");
  menu->actions().first()->trigger();
  EXPECT_TRUE(h.fakes.watch.removed.empty());
  AnswerPrompt("BtnOk");
  // Cancelling removed nothing, so the same entry can be triggered again, this time with consent.
  menu->actions().first()->trigger();
  EXPECT_EQ(std::vector<std::wstring>({L"sh600000"}), h.fakes.watch.removed);
}

TEST(KLineHost, APeriodSwitchReloadsTheMarksOnlyWithCandles) {
  KHost h;
  // Building the host already made requests, so the test counts from here.
  const std::size_t asked = h.fakes.mines.requests.size();
  // A period with no bars yet: no request.
  h.controller.container.Clear();
  // The container now names another period but holds no bars. The host must put off its request
  // until bars arrive, and then ask exactly once.
  h.controller.container.SetPeriod(2);
  h.widget->OnUpdate(&h.controller.container);
  EXPECT_EQ(asked, h.fakes.mines.requests.size());
  // These are daily bars labelled as period 2; the test depends on the period number and on there
  // being candles.
  StockKLineData weeks = charttest::DailyBars(50);
  weeks.period = 2;
  h.controller.container.Update(weeks);
  h.widget->OnUpdate(&h.controller.container);
  EXPECT_EQ(asked + 1, h.fakes.mines.requests.size());
  // The same period again asks nothing.
  h.widget->OnUpdate(&h.controller.container);
  EXPECT_EQ(asked + 1, h.fakes.mines.requests.size());
}

TEST(KLineHost, TheHostLeavesItsControllerWhenItGoes) {
  KHost h;
  const std::size_t attached = h.controller.Observers();
  // The widget takes itself out of its parent page, so the page will not delete it again. From
  // here h.widget and h.plot dangle, and only the controller and the fakes may be used.
  delete h.widget;
  // The plot's own observers and the host's two (itself and the marks).
  EXPECT_EQ(0u, h.controller.Observers());
  // Shows that the zero above means observers were really removed, not that none were ever
  // attached.
  EXPECT_GT(attached, 2u);
  EXPECT_EQ(0u, h.fakes.mines.Observers());
  EXPECT_TRUE(h.fakes.current.observers.empty());
}

TEST(TimeShareHost, BarPlotAndWatchListMenu) {
  // The fakes and the controller are declared before the host, so they are still alive when it is
  // destroyed.
  HostsFakes fakes;
  charttest::FakeTController controller;
  KTWidget host(&controller, nullptr, fakes.Services());
  host.resize(800, 400);
  host.show();
  ASSERT_TRUE(QtWaitFor([&] { return host.Plot()->isVisible(); }));
  EXPECT_EQ("kt_widget", host.objectName());
  EXPECT_EQ(0, host.GetChartSync()->Mode());
  // The plot found the host's hub while it was built.
  EXPECT_EQ(1, host.GetChartSync()->LayerCount());
  EXPECT_EQ(25, host.Bar()->height());
  EXPECT_EQ(host.Bar()->geometry().bottom() + 1, host.Plot()->geometry().top());
  for (const char* name : {"KKBarWidget_button_plus", "KKBarWidget_button_minus", "KKBarWidget_button_refresh"}) {
    auto* button = host.Bar()->findChild<QPushButton*>(name);
    ASSERT_NE(nullptr, button) << name;
    EXPECT_EQ(QSize(14, 14), button->size());
  }
  EXPECT_NE(nullptr, host.Plot()->VolumeRect());
  EXPECT_NE(nullptr, host.Plot()->RatioRect());
  EXPECT_EQ(QStringList({"添加自选"}), Entries(host.OnContextMenu(QPoint(10, 10), false)));
  // Changes the set directly, leaving the log of added symbols alone; the next menu shows the
  // entry for removal.
  fakes.watch.symbols.insert(L"sh600000");
  EXPECT_EQ(QStringList({"删除自选"}), Entries(host.OnContextMenu(QPoint(10, 10), false)));
}

TEST(TimeShareHost, WithoutAControllerThereIsNoWatchListEntryButTheButtonsStillStep) {
  HostsFakes fakes;
  KTWidget host(nullptr, nullptr, fakes.Services());
  EXPECT_TRUE(Entries(host.OnContextMenu(QPoint(10, 10), false)).isEmpty());
  // Given no controller, the plot supplies one itself, which is what the steps below act on.
  ASSERT_NE(nullptr, host.Plot()->Controller());
  // The plot's own controller takes the steps without a crash.
  host.OnTabClicked(2, true);
  host.OnTabClicked(4, true);
}

}  // namespace
