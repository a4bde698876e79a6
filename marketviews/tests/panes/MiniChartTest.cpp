/*
 * Tests the small chart widget with its minute page and its K-line page, fed by fake subjects that
 * record requests and deliver replies from another thread. A symbol set on the widget reaches both
 * controllers after a delay, and the tabs choose the page, its hub and the request. Tests
 * therefore wait until a request or a symbol arrives before they deliver data or check the result.
 * The empty reply, the teardown with data and the look under the skin are covered as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QFile>
#include <QPushButton>

#include "ChartFakes.h"
#include "ChartHosts.h"
#include "marketviews/panes/KCustomPlot.h"
#include "marketviews/panes/KLineMiniWidget.h"
#include "marketviews/panes/TCustomPlot.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/QtWait.h"
#include "widgets/controls/TabBar.h"

namespace {

using namespace charttest;

// The fake subjects as the chart's services; the current stock is the
// market data service's.
shell::Services MiniServices(FakeKLine* kline, FakeMLine* mline) {
  // The services hand out plain pointers to the fakes and do not own them, so the fakes have to
  // outlive the widget built on them.
  shell::Services services;
  services.kline = [kline] { return kline; };
  services.mline = [mline] { return mline; };
  services.currentStock = [] { return GetCurrentStock(); };
  return services;
}

// The widget is declared last: it is built after the fakes whose addresses it receives and
// destroyed before them.
struct Mini {
  Mini() : widget(std::make_unique<KLineMiniWidget>(MiniServices(&kline, &mline))) { widget->resize(400, 300); }
  // Compares the symbol exactly, including upper and lower case. The test that sets SH600000 after
  // sh600000 depends on this.
  bool Asked(const std::wstring& symbol) {
    for (const KLineRequest& r : kline.Requests())
      if (r.symbol == symbol) return true;
    return false;
  }
  int Count(const std::wstring& symbol) {
    int n = 0;
    // Adds the result of the comparison, 1 for a match and 0 otherwise.
    for (const KLineRequest& r : kline.Requests()) n += r.symbol == symbol;
    return n;
  }
  FakeKLine kline;
  FakeMLine mline;
  std::unique_ptr<KLineMiniWidget> widget;
};

TEST(MiniChart, StartsOnTheTimeShareTabWithNothingFetched) {
  Mini mini;
  ShowAndSettle(mini.widget.get());
  EXPECT_EQ(mini.widget->CurrentTab(), 1);
  EXPECT_EQ(mini.widget->CurrentPage(), 0);
  // Mode 0 belongs to the hub of the minute page and mode 1 to that of the K-line page.
  EXPECT_EQ(mini.widget->GetChartSync()->Mode(), 0);
  EXPECT_EQ(mini.widget->objectName(), QStringLiteral("KLineMini"));
  // Showing the widget asks for nothing while no symbol is set.
  EXPECT_TRUE(mini.kline.Requests().empty());
  EXPECT_TRUE(mini.mline.Requests().empty());
  EXPECT_EQ(Grab(mini.widget->TPlot()).pixelColor(1, 1), QColor(QStringLiteral("#141617")));
  EXPECT_EQ(Grab(mini.widget->KPlot()).pixelColor(1, 1), QColor(QStringLiteral("#141617")));
  EXPECT_NE(mini.widget->TPlot()->VolumeRect(), nullptr);
  EXPECT_EQ(mini.widget->TPlot()->RatioRect(), nullptr);
  EXPECT_EQ(KLineMiniWidget::PeriodText(4), QStringLiteral("周K"));
  // A tab number without a period of its own gives a fixed text and not an empty one.
  EXPECT_EQ(KLineMiniWidget::PeriodText(9), QStringLiteral("unknow"));
}

TEST(MiniChart, SetStockIgnoresTheSameSymbolAndKeepsTheLast) {
  Mini mini;
  mini.widget->SetStock(L"sh600000");
  // The request does not have to be out when SetStock returns, so the test waits for it.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return mini.Asked(L"sh600000"); }));
  const KLineRequest first = mini.kline.Requests().back();
  EXPECT_EQ(first.period, 1);
  EXPECT_EQ(first.rights, 2);
  EXPECT_EQ(first.count, 360);

  // The same symbol in capitals and the empty symbol must both be dropped. The two that follow are
  // real changes, set without a pause between them.
  mini.widget->SetStock(L"SH600000");
  mini.widget->SetStock(L"");
  mini.widget->SetStock(L"sh600002");
  mini.widget->SetStock(L"sh600003");
  // Once the last symbol has been asked for, the earlier calls have had their turn, and the checks
  // for what was not requested mean something.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return mini.Asked(L"sh600003"); }));
  EXPECT_FALSE(mini.Asked(L"SH600000"));
  EXPECT_EQ(mini.Count(L"sh600000"), 1);
  EXPECT_TRUE(mini.Asked(L"sh600002"));
  // Both of the new symbols were requested, but the last request and both controllers have to end
  // on the later one.
  EXPECT_EQ(mini.kline.Requests().back().symbol, L"sh600003");
  EXPECT_EQ(mini.widget->KController()->GetSymbol(), L"sh600003");
  EXPECT_EQ(mini.widget->TController()->GetSymbol(), L"sh600003");
  EXPECT_EQ(mini.mline.Requests().back().symbol, L"sh600003");
}

TEST(MiniChart, TabsSwitchPageHubAndRequest) {
  Mini mini;
  ShowAndSettle(mini.widget.get());
  // Kept to check that going back to a minute tab returns to the same hub object and does not make
  // a new one.
  ChartSync* minute_hub = mini.widget->GetChartSync();
  mini.widget->SetStock(L"sh600000");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return mini.Asked(L"sh600000"); }));

  mini.widget->PeriodBar()->ClickButton(4);
  EXPECT_EQ(mini.widget->CurrentPage(), 1);
  EXPECT_EQ(mini.widget->GetChartSync()->Mode(), 1);
  const KLineRequest week = mini.kline.Requests().back();
  EXPECT_EQ(week.symbol, L"sh600000");
  // The tab number is not the period of the request: tab 4 asks for period 2, and tab 3 below asks
  // for 1.
  EXPECT_EQ(week.period, 2);
  EXPECT_EQ(week.rights, 2);
  EXPECT_EQ(week.count, 360);

  mini.widget->PeriodBar()->ClickButton(2);
  EXPECT_EQ(mini.widget->CurrentPage(), 0);
  EXPECT_EQ(mini.widget->GetChartSync(), minute_hub);
  EXPECT_EQ(mini.mline.Requests().back().days, 10);
  const int days = mini.widget->TController()->Days();
  mini.widget->OnZoomTab(1, false);
  // On a minute tab the same zoom call changes the number of days, here by one less, where on the
  // K-line page it acts on the plot.
  EXPECT_EQ(mini.widget->TController()->Days(), days - 1);

  mini.widget->PeriodBar()->ClickButton(3);
  EXPECT_EQ(mini.kline.Requests().back().period, 1);
  // Puts the plot in the state that a zoom by the user leaves, so that the change of period below
  // has something to reset.
  mini.widget->KPlot()->SetAutoRange(false);
  mini.widget->OnZoomTab(1, false);  // zooms the K-line plot
  EXPECT_FALSE(mini.widget->KPlot()->AutoRange());
  mini.widget->PeriodBar()->ClickButton(5);
  EXPECT_TRUE(mini.widget->KPlot()->AutoRange()) << "a new period jumps to the newest bars";
}

// The price axis of the minute chart: range and whether it is labelled.
QCPAxis* MinutePriceAxis(KLineMiniWidget* w) { return w->TPlot()->MainRect()->axis(QCPAxis::atLeft); }
// Taken from the candles themselves, so it is the axis their prices are drawn against.
QCPAxis* KLinePriceAxis(KLineMiniWidget* w) { return w->KPlot()->Candles()->valueAxis(); }

TEST(MiniChart, AnotherSymbolWithAnEmptyReplyKeepsNothingOfThePreviousOne) {
  Mini mini;
  ShowAndSettle(mini.widget.get());
  mini.widget->SetStock(L"sh600000");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !mini.mline.Requests().empty(); }));
  mini.mline.DeliverFromThread(StockMLineData{L"sh600000", {MinuteDay(20261216, 120, 47.8)}});
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return mini.widget->TPlot()->PriceGraph()->data()->size() == 120; }));
  // Makes sure that the old price really is on the scale first; otherwise its absence later would
  // prove nothing.
  ASSERT_TRUE(MinutePriceAxis(mini.widget.get())->range().contains(47.8));

  // A plate whose minutes do not come (an empty reply), then a late
  // delivery of the stock before: an empty chart, unlabelled, not the
  // stock's scale.
  mini.widget->SetStock(L"BK100010");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return mini.mline.Requests().back().symbol == L"BK100010"; }));
  mini.mline.DeliverFromThread(StockMLineData{L"BK100010", {}});
  // This late reply has 121 points where the first had 120, and it belongs to the symbol before.
  // It must be ignored even though it comes after the reply for the current one.
  mini.mline.DeliverFromThread(StockMLineData{L"sh600000", {MinuteDay(20261216, 121, 47.8)}});
  // The right outcome is that the chart stays empty, which gives no condition to wait for, so the
  // posted deliveries are run through instead.
  RunPosted();
  QCPAxis* minute = MinutePriceAxis(mini.widget.get());
  EXPECT_TRUE(mini.widget->TPlot()->PriceGraph()->data()->isEmpty());
  EXPECT_FALSE(minute->range().contains(47.8)) << minute->range().lower << " " << minute->range().upper;
  EXPECT_FALSE(minute->tickLabels());
  // Its own minutes: the scale follows its own price.
  mini.mline.DeliverFromThread(StockMLineData{L"BK100010", {MinuteDay(20261216, 60, 1233)}});
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return mini.widget->TPlot()->PriceGraph()->data()->size() == 60; }));
  EXPECT_TRUE(minute->range().contains(1233));
  // The scale must not be stretched over both symbols: with prices around 1233 it has to leave
  // 47.8 out.
  EXPECT_FALSE(minute->range().contains(47.8));
  EXPECT_TRUE(minute->tickLabels());

  // The K-line page: the stock's bars, then the plate's empty reply.
  mini.widget->SetStock(L"sh600000");
  // The change of symbol is not immediate. Bars delivered before the controller has switched would
  // meet the wrong symbol.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return mini.widget->KController()->GetSymbol() == L"sh600000"; }));
  mini.widget->PeriodBar()->ClickButton(3);
  StockKLineData bars = DailyBars(200);
  // Set to the same rights value that the widget sends with its K-line requests.
  bars.rights = 2;
  mini.kline.DeliverFromThread(bars);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return mini.widget->KPlot()->Candles()->data()->size() == 200; }));
  QCPAxis* kline = KLinePriceAxis(mini.widget.get());
  ASSERT_TRUE(kline->range().contains(29.5));
  EXPECT_TRUE(kline->tickLabels());
  mini.widget->SetStock(L"BK100010");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return mini.widget->KController()->GetSymbol() == L"BK100010"; }));
  // No bars are delivered for the new symbol here. The change of symbol alone has to empty the
  // candles and take the labels off the axis.
  RunPosted();
  EXPECT_TRUE(mini.widget->KPlot()->Candles()->data()->isEmpty());
  EXPECT_FALSE(kline->range().contains(29.5)) << kline->range().lower << " " << kline->range().upper;
  EXPECT_FALSE(kline->tickLabels());
}

TEST(MiniChart, GoesWithItsControllersWhileShownWithData) {
  auto mini = std::make_unique<Mini>();
  ShowAndSettle(mini->widget.get());
  mini->widget->SetStock(L"sh600000");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return mini->Asked(L"sh600000"); }));
  mini->widget->PeriodBar()->ClickButton(3);
  // The lambda is called on the spot and only builds the bars for the delivery.
  mini->kline.DeliverFromThread([] {
    StockKLineData bars = DailyBars(200);
    bars.rights = 2;
    return bars;
  }());
  ASSERT_TRUE(testsupport::QtWaitFor(
      [&] { return mini->widget->KController()->Container()->GetCandles()->size() == 200; }));
  // Moves the window off the newest bars, so the widget is destroyed with data loaded and a range
  // that is not the default.
  mini->widget->KPlot()->KeyAxis()->MoveRange(-20);
  // Only the widget goes here. The fakes in Mini stay alive until the end of the test, so
  // controllers can still sign off from them.
  mini->widget.reset();  // plots before controllers and hubs: a clean run under ASan
}

TEST(MiniChart, PeriodTabsTakeTheChartBarLookUnderTheSkin) {
  QFile skin(":/skins/Resources/classic_skin.qss");
  ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
  // The style sheet applies to the whole application. The inner block destroys the widget before
  // the sheet is taken away again at the end.
  qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  {
    Mini mini;
    ShowAndSettle(mini.widget.get());
    QWidget* bar = mini.widget->findChild<QWidget*>(QStringLiteral("KLineMiniWidgetBar"));
    ASSERT_NE(bar, nullptr);
    const QImage image = bar->grab().toImage();
    // Taken three pixels from the right end at half height, where the bar itself shows, as the
    // colour the unchecked tabs must match.
    const QColor background = image.pixelColor(bar->width() - 3, bar->height() / 2);
    QList<QPushButton*> tabs = bar->findChildren<QPushButton*>(QStringLiteral("bar_btn"));
    ASSERT_EQ(tabs.size(), 5);
    // findChildren follows the object tree and not the screen. Sorting by x makes index 0 the
    // leftmost tab, the one that is checked at the start.
    std::sort(tabs.begin(), tabs.end(), [bar](QPushButton* a, QPushButton* b) {
      return a->mapTo(bar, QPoint()).x() < b->mapTo(bar, QPoint()).x();
    });
    for (int i = 0; i < tabs.size(); ++i) {
      // The left edge, clear of the text: the checked tab ("分时") is filled
      // blue, the others are flat on the bar (no bordered push-button frame).
      const QPoint edge = tabs[i]->mapTo(bar, QPoint(1, tabs[i]->height() / 2));
      EXPECT_EQ(image.pixelColor(edge), i == 0 ? QColor(QStringLiteral("#156dff")) : background) << i;
    }
  }
  qApp->setStyleSheet(QString());
}

}  // namespace
