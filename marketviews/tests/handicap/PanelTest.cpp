// The stock-detail panel: which sections each mode builds, which the kind of
// the current symbol shows, and where a double click in a ranking panel
// leads.  The panel stays hidden, so its sections fetch nothing.
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>

#include "shell/ServiceFactories.h"
#include "stockmarket/StockMarket.h"
#include "HandicapFixture.h"
#include "marketviews/chartside/CashFlow.h"
#include "marketviews/handicap/HandicapPanel.h"
#include "marketviews/tables/RightPanels.h"
#include "marketviews/handicap/StockFiveBuySellWidget.h"
#include "marketviews/handicap/StockHandicapWidget.h"
#include "marketviews/panes/KCustomPlot.h"
#include "marketviews/panes/KLineMiniWidget.h"
#include "marketviews/panes/TCustomPlot.h"
#include "testsupport/QtWait.h"
#include "../ScopedSkin.h"

namespace {

using handicaptest::RunHandicapPosts;

// Takes the first industry plate of the stock list, so no plate code is fixed in the tests. An
// empty string means the list holds no industry plate; a test that needs one must check for that
// first.
std::wstring APlate() {
  const std::vector<BaseInfoItem> plates = GetStockCommon()->GetPlates(stock::kIndustryPlate);
  return plates.empty() ? std::wstring() : plates[0].code;
}

// Picks the setter by the kind read from the symbol itself: sh000001 goes through SetCurrentIndex,
// a plate code through SetCurrentPlate, and whatever is neither takes the stock path. The posts
// run before it returns, so a panel that already exists can be checked straight away.
void MakeCurrent(const std::wstring& symbol) {
  switch (stock::CheckSymbol(symbol.c_str())) {
    case stock::kIndexSymbol: GetCurrentStock()->SetCurrentIndex(symbol, 0); break;
    case stock::kPlateSymbol: GetCurrentStock()->SetCurrentPlate(symbol, 0); break;
    default: GetCurrentStock()->SetCurrentStock(symbol, 0); break;
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller still runs
  // its own checks.
  ASSERT_EQ(symbol, GetCurrentStock()->GetCurrentItem().symbol);
  RunHandicapPosts();
}

// Shown sections, as the letters G(rid) I(ndex panel) P(late panel)
// C(ash flow) B(ook) S(mall chart).
QString Shown(const HandicapPanel& panel) {
  QString shown;
  // The order of this table is the order of the letters, so expected strings must be written in
  // it: "GPC", never "GCP".
  const std::pair<char, QWidget*> sections[] = {
      {'G', panel.QuoteGrid()}, {'I', panel.IndexPanel()}, {'P', panel.PlatePanel()},
      {'C', panel.CashFlowView()}, {'B', panel.OrderBook()}, {'S', panel.SmallChart()}};
  for (const auto& s : sections)
    if (s.second && !s.second->isHidden()) shown += s.first;
  return shown;
}

TEST(Panel, TheWatchListPageShowsTheSectionsOfTheCurrentKind) {
  const std::wstring plate = APlate();
  ASSERT_FALSE(plate.empty());
  // The current stock is set before the panel exists, so the first check covers what the
  // constructor picks up, without a change of symbol.
  MakeCurrent(L"sh600000");
  HandicapPanel panel(shell::DataServiceFactories(), HandicapPanel::kWatchListPage, true);
  EXPECT_EQ("Panel", panel.objectName());
  EXPECT_EQ(nullptr, panel.SmallChart());
  ASSERT_NE(nullptr, panel.IndexPanel());
  ASSERT_NE(nullptr, panel.PlatePanel());
  EXPECT_EQ("GCB", Shown(panel)) << "the current stock is handed over at once";
  // The steps leave a stock for an index and for a plate, and also go straight from plate to
  // index, so each ranking panel has to give way to the other as well as to the order book.
  const struct {
    std::wstring symbol;
    const char* shown;
  } steps[] = {{L"sh000001", "GIC"}, {L"sh600004", "GCB"}, {plate, "GPC"}, {L"sz399001", "GIC"}, {L"sh600000", "GCB"}};
  for (const auto& s : steps) {
    MakeCurrent(s.symbol);
    EXPECT_EQ(s.shown, Shown(panel)) << QString::fromStdWString(s.symbol).toStdString();
    EXPECT_EQ(stock::CheckSymbol(s.symbol.c_str()), panel.SymbolKind());
  }
}

TEST(Panel, MovingBetweenStocksTouchesNoVisibility) {
  MakeCurrent(L"sh600000");
  HandicapPanel panel(shell::DataServiceFactories(), HandicapPanel::kWatchListPage, true);
  // Sets up a state the panel would not choose for a stock: no book, but the index panel. Had the
  // move to another stock applied the sections again, the result would be "GCB"; "GIC" shows they
  // were left alone.
  panel.OrderBook()->hide();
  panel.IndexPanel()->show();
  MakeCurrent(L"sh600004");
  EXPECT_EQ("GIC", Shown(panel));
}

TEST(Panel, TheQuotationPageHasNoRankingPanels) {
  const std::wstring plate = APlate();
  HandicapPanel panel(shell::DataServiceFactories(), HandicapPanel::kQuotationPage, false);
  EXPECT_EQ(nullptr, panel.IndexPanel());
  EXPECT_EQ(nullptr, panel.PlatePanel());
  // The accessors could return null while the widgets still existed as children, so the object
  // tree is searched too.
  EXPECT_EQ(nullptr, panel.findChild<IndexRightPanelWidget*>());
  EXPECT_EQ(nullptr, panel.findChild<PlateStockRightPanelWidget*>());
  ASSERT_NE(nullptr, panel.SmallChart());
  // Here the small chart shows for every kind tried and the book for a stock alone. A plate adds
  // no section of its own, and the invalid kind shows the same as an index.
  const struct {
    int kind;
    const char* shown;
  } steps[] = {{stock::kPlateSymbol, "GCS"}, {stock::kStockSymbol, "GCBS"}, {stock::kIndexSymbol, "GCS"},
               {stock::kInvalidSymbol, "GCS"}};
  for (const auto& s : steps) {
    panel.SetStock(s.kind, QString());
    EXPECT_EQ(s.shown, Shown(panel)) << s.kind;
  }
}

TEST(Panel, SetStockHandsTheSymbolToEverySection) {
  HandicapPanel panel(shell::DataServiceFactories(), HandicapPanel::kQuotationPage, false);
  panel.SetStock(stock::kStockSymbol, "sh600004");
  std::wstring key;
  // The key is looked up by subscriber. The grid subscribes itself, while the book is found
  // through its model.
  ASSERT_TRUE(GetSingleStockMarket()->GetKey(panel.QuoteGrid(), &key));
  EXPECT_EQ(L"sh600004", key);
  ASSERT_TRUE(GetSingleStockMarket()->GetKey(panel.OrderBook()->Model(), &key));
  EXPECT_EQ(L"sh600004", key);
  EXPECT_EQ("sh600004", panel.CashFlowView()->Stock());
  // An empty symbol only changes the kind.
  panel.SetStock(stock::kIndexSymbol, QString());
  EXPECT_EQ("sh600004", panel.CashFlowView()->Stock());
  EXPECT_EQ("GCS", Shown(panel));
}

TEST(Panel, ADoubleClickInARankingPanelMakesTheSymbolCurrent) {
  const std::wstring plate = APlate();
  MakeCurrent(L"sh600000");
  HandicapPanel panel(shell::DataServiceFactories(), HandicapPanel::kWatchListPage, true);
  // The cases run in order on one panel, each starting from the symbol the last one left. That is
  // why "nonsense" expects the plate: a symbol that cannot be resolved leaves the current one in
  // place.
  const struct {
    std::wstring symbol;
    bool fromIndexPanel;
    std::wstring current;
  } cases[] = {{L"sh600004", true, L"sh600004"},
               {L"sh000001", false, L"sh000001"},
               {plate, true, plate},
               {L"nonsense", false, plate}};
  for (const auto& c : cases) {
    const QString symbol = QString::fromStdWString(c.symbol);
    if (c.fromIndexPanel)
      emit panel.IndexPanel()->DoubleClickStock(symbol);
    else
      emit panel.PlatePanel()->DoubleCilckStock(symbol);
    EXPECT_EQ(c.current, GetCurrentStock()->GetCurrentItem().symbol) << symbol.toStdString();
  }
  // The current symbol is checked right after each signal, but the sections are looked at only
  // once the posts have run. The plate is current by then, hence "GPC".
  RunHandicapPosts();
  EXPECT_EQ("GPC", Shown(panel));
}

TEST(Panel, AClickOnThePanelFocusesTheQuoteBlock) {
  HandicapPanel panel(shell::DataServiceFactories(), HandicapPanel::kQuotationPage, false);
  panel.resize(353, 800);
  panel.show();
  panel.activateWindow();
  // hasFocus() is true only inside the active window, so the test cannot judge anything before the
  // panel is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  // Focus starts on another section, so the last check cannot pass merely because the quote block
  // had it from the beginning.
  panel.CashFlowView()->setFocus();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The press is sent to the panel directly, so it does not matter which child lies under the
  // point.
  QCoreApplication::sendEvent(&panel, &press);
  EXPECT_TRUE(panel.QuoteGrid()->hasFocus());
}

// On the quotation page in the default window the panel is shorter than
// its sections, so its scroll bar shows: the small chart stays beside the
// bar, every right-axis label and the price tag whole, on both the
// time-share and the K-line page.
TEST(Panel, TheScrollBarCoversNoneOfTheSmallChartsRightAxis) {
  const charvellatest::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  HandicapPanel panel(shell::DataServiceFactories(), HandicapPanel::kQuotationPage, false);
  panel.resize(353, 520);  // beside the stock list of the default window
  panel.show();
  panel.SetStock(stock::kStockSymbol, "sh600040");
  auto* area = panel.findChild<QScrollArea*>("HandicapScrollArea");
  ASSERT_NE(area, nullptr);
  KLineMiniWidget* chart = panel.SmallChart();
  const struct {
    const char* name;
    QCustomPlot* plot;
    int tab;
  } pages[] = {{"time-share", chart->TPlot(), 1}, {"day K-line", chart->KPlot(), 3}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    const QList<QPushButton*> tabs = chart->findChildren<QPushButton*>("bar_btn");
    ASSERT_EQ(tabs.size(), 5);
    tabs[page.tab - 1]->click();
    QCPAxis* right = page.plot->axisRect(0)->axis(QCPAxis::atRight);
    // The labels arrive some time after the click, so the posts are run on each turn until there
    // are some. With no labels the loop below would check nothing.
    ASSERT_TRUE(testsupport::QtWaitFor([&] {
      RunHandicapPosts();
      return page.plot->isVisible() && !right->tickVectorLabels().isEmpty();
    }));
    page.plot->replot();
    // With no bar showing, the viewport would have the full width and the comparisons below would
    // prove nothing.
    ASSERT_TRUE(area->verticalScrollBar()->isVisible());
    const int view = area->viewport()->width();
    EXPECT_LE(page.plot->mapTo(area->viewport(), QPoint(page.plot->width(), 0)).x(), view) << "the plot's right edge";
    const QFontMetrics metrics(right->tickLabelFont());
    // Where the label text begins, in the plot's own coordinates: right edge of the axis rect,
    // plus the axis offset and the label padding. With a start of 300 and a label 40 wide the text
    // ends at 340, which is then mapped into the viewport.
    const int start = page.plot->axisRect(0)->right() + right->offset() + right->tickLabelPadding();
    for (const QString& label : right->tickVectorLabels()) {
      const int end = page.plot->mapTo(area->viewport(), QPoint(start + metrics.horizontalAdvance(label), 0)).x();
      EXPECT_LE(end, view) << label.toStdString() << " runs under the scroll bar";
    }
  }
}

}  // namespace
