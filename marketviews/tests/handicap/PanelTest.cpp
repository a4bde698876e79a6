// The stock-detail panel: which sections each mode builds, which the kind of
// the current symbol shows, and where a double click in a ranking panel
// leads.  The panel stays hidden, so its sections fetch nothing.
#include <QMouseEvent>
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
#include "marketviews/panes/KLineMiniWidget.h"

namespace {

using handicaptest::RunHandicapPosts;

std::wstring APlate() {
  const std::vector<BaseInfoItem> plates = GetStockCommon()->GetPlates(stock::kIndustryPlate);
  return plates.empty() ? std::wstring() : plates[0].code;
}

void MakeCurrent(const std::wstring& symbol) {
  switch (stock::CheckSymbol(symbol.c_str())) {
    case stock::kIndexSymbol: GetCurrentStock()->SetCurrentIndex(symbol, 0); break;
    case stock::kPlateSymbol: GetCurrentStock()->SetCurrentPlate(symbol, 0); break;
    default: GetCurrentStock()->SetCurrentStock(symbol, 0); break;
  }
  ASSERT_EQ(symbol, GetCurrentStock()->GetCurrentItem().symbol);
  RunHandicapPosts();
}

// Shown sections, as the letters G(rid) I(ndex panel) P(late panel)
// C(ash flow) B(ook) S(mall chart).
QString Shown(const HandicapPanel& panel) {
  QString shown;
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
  MakeCurrent(L"sh600000");
  HandicapPanel panel(shell::DataServiceFactories(), HandicapPanel::kWatchListPage, true);
  EXPECT_EQ("Panel", panel.objectName());
  EXPECT_EQ(nullptr, panel.SmallChart());
  ASSERT_NE(nullptr, panel.IndexPanel());
  ASSERT_NE(nullptr, panel.PlatePanel());
  EXPECT_EQ("GCB", Shown(panel)) << "the current stock is handed over at once";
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
  EXPECT_EQ(nullptr, panel.findChild<IndexRightPanelWidget*>());
  EXPECT_EQ(nullptr, panel.findChild<PlateStockRightPanelWidget*>());
  ASSERT_NE(nullptr, panel.SmallChart());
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
  RunHandicapPosts();
  EXPECT_EQ("GPC", Shown(panel));
}

TEST(Panel, AClickOnThePanelFocusesTheQuoteBlock) {
  HandicapPanel panel(shell::DataServiceFactories(), HandicapPanel::kQuotationPage, false);
  panel.resize(353, 800);
  panel.show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  panel.CashFlowView()->setFocus();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&panel, &press);
  EXPECT_TRUE(panel.QuoteGrid()->hasFocus());
}

}  // namespace
