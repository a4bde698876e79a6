// The panorama of the quotation page: a 3 x 3 grid of tab tiles, the
// launchers on their tabs and charts, the date of the statistics tiles and
// the grid's keys.
#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>

#include <QMouseEvent>

#include "marketviews/chartside/BarWidgetCallback.h"
#include "marketviews/chartside/DropBoxButton.h"
#include "marketviews/tiles/IndexTiles.h"
#include "marketviews/tiles/InformationEssenceTile.h"
#include "marketviews/tiles/MarginTradeTile.h"
#include "marketviews/tables/MarketTables.h"
#include "marketviews/tiles/PanoramaTelegraph.h"
#include "marketviews/tiles/ProfitableEffect.h"
#include "marketviews/tiles/StockPurchaseTile.h"
#include "marketviews/pages/StockQuotationWidget.h"
#include "marketviews/tiles/StocksUpdown.h"
#include "marketviews/tiles/StrengthGrade.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "marketviews/tiles/UnusualEventTile.h"
#include "widgets/settings/ShortCutKey.h"

namespace {

// Window scope lets the grid's keys work wherever the focus is in that window, so the handlers
// must find their own target table.
void AttachPanoramaKey(Fennimor::SHORTCUTKEY_EVENT event, QWidget* widget, std::function<void()> fn) {
  Fennimor::ShortCutKeyInit().AttachShortKey(event, widget, [fn](bool) { if (fn) fn(); }, Qt::WindowShortcut);
}

// Every cell opens on its first tab.
void CheckFirst(ToolBarButton* first) {
  // Called after the tile's pages are added, so the first tab has a page to show when it becomes
  // checked.
  if (first) first->setChecked(true);
}

// The essence tile builds on the first showing of its tab.
class EssencePage : public CInformationEssenceWidget, public DelayConstruct {
 public:
  EssencePage(QWidget* parent, const stock::InfoServices& services) : CInformationEssenceWidget(parent, services) {}
  // The base name is spelled out because an unqualified call would come back to this override and
  // recurse without end.
  void OnBarShow(bool shown) override { CInformationEssenceWidget::OnBarShow(shown); }
  void Construct() override { CInformationEssenceWidget::Construct(); }
  bool IsDelay() override { return true; }
};

}  // namespace

// Creates the nine tiles, places them in the grid, hands the grid to a scroll area and attaches
// the keys to that area. It also records each tile in m_tiles by row and column.
QScrollArea* StockQuotationWidget::CreatePanoramaWidget(QWidget* parent) {
  QScrollArea* area = new QScrollArea(parent);
  area->setObjectName("PanoramaWidgetScrollRect");
  area->setContentsMargins(0, 0, 0, 0);
  QWidget* grid = new QWidget(area);
  grid->setObjectName("PanoramaWidget");
  QGridLayout* layout = new QGridLayout(grid);
  layout->setContentsMargins(3, 0, 3, 0);
  layout->setSpacing(3);
  // Built in reading order, 11 to 33 (a braced list runs left to right).
  ToolbarWidget* const tiles[9] = {CreateWidget11(grid), CreateWidget12(grid), CreateWidget13(grid),
                                   CreateWidget21(grid), CreateWidget22(grid), CreateWidget23(grid),
                                   CreateWidget31(grid), CreateWidget32(grid), CreateWidget33(grid)};
  // The flat index becomes a cell: i = 5 gives row 5 / 3 = 1 and column 5 % 3 = 2, which is the
  // tile from CreateWidget23.
  for (int i = 0; i < 9; ++i) {
    const int row = i / 3;
    const int column = i % 3;
    m_tiles[row][column] = tiles[i];
    if (tiles[i]) layout->addWidget(tiles[i], row, column);
  }
  // Equal stretch shares spare height evenly between the three rows.
  for (int row = 0; row < 3; ++row) layout->setRowStretch(row, 1);
  // The scroll area takes ownership of the grid. The layout is filled before this point, as
  // QScrollArea expects when a widget is set.
  area->setWidget(grid);
  // Lets the grid grow with the area; without it the grid would keep its own size.
  area->setWidgetResizable(true);
  m_panorama = area;
  CratePanoramaShortKey(area);
  return area;
}

// A chart page's double click opens its tab's symbol, for the left button only.
template <class Chart>
void StockQuotationWidget::ConnectChart(Chart* chart, ToolBarButton* button) {
  // The lambda holds a guarded pointer rather than a raw one. If the button is deleted first it
  // reads as null, and SwitchTab returns on null.
  const QPointer<ToolBarButton> target(button);
  connect(chart, &Chart::mouseDoubleClick, this, [this, target](QMouseEvent* event) {
    if (event && event->button() == Qt::LeftButton) SwitchTab(target);
  });
}

// Builds a tile with one index chart. The id and the symbol stored on the button are all that
// SwitchTab later uses, so a new id needs a case there.
ToolbarWidget* StockQuotationWidget::CreateIndexTile(QWidget* parent, int id, const QString& text,
                                                     const QString& symbol) {
  ToolbarWidget* tile = new ToolbarWidget(parent);
  ToolBarButton* button = tile->AddButton(text, id);
  button->SetData(symbol);
  TLineWidget* chart = new TLineWidget(m_services, symbol.toStdWString(), tile);
  tile->AddPage(chart, button);
  ConnectChart(chart, button);
  // A double click on the tab and one on the chart both end in SwitchTab, so they open the same
  // thing.
  connect(tile, &ToolbarWidget::ButtonDbClicked, this, &StockQuotationWidget::SwitchTab);
  return tile;
}

ToolbarWidget* StockQuotationWidget::CreateWidget11(QWidget* parent) {
  ToolbarWidget* tile = CreateIndexTile(parent, 0, "上证指数", "sh000001");
  // Looked up while the tile has just one button, so the result is certain to be the index tab.
  ToolBarButton* first = tile->findChild<ToolBarButton*>();
  ToolBarButton* monitor = tile->AddButton("异动监控", 1);
  // Same symbol as the first tab but id 1, which makes SwitchTab open it with the unusual-event
  // flag set.
  monitor->SetData("sh000001");
  UnusualEventWidget* chart = new UnusualEventWidget(m_services.indexMarket(), UnusualEventSources::Of(m_services), tile);
  tile->AddPage(chart, monitor);
  ConnectChart(chart, monitor);
  CheckFirst(first);
  return tile;
}

ToolbarWidget* StockQuotationWidget::CreateWidget12(QWidget* parent) {
  ToolbarWidget* tile = CreateIndexTile(parent, 2, "深证指数", "sz399001");
  CheckFirst(tile->findChild<ToolBarButton*>());
  return tile;
}

ToolbarWidget* StockQuotationWidget::CreateWidget13(QWidget* parent) {
  ToolbarWidget* tile = CreateIndexTile(parent, 3, "创业板指数", "sz399006");
  CheckFirst(tile->findChild<ToolBarButton*>());
  return tile;
}

// Adds a table and connects its three double-click signals; which one fires depends on what the
// table lists. The page is added without naming a button, and callers do so straight after adding
// the tab it belongs to, so keep that order.
void StockQuotationWidget::AddRanking(ToolbarWidget* tile, StockRankingTableWidget* table, bool fiveMinute) {
  tile->AddPage(table);
  connect(table, &StockMarketPlateTableWidget::DoubleStockInfo, this,
          [this, fiveMinute](const QString& symbol, stock::StockType type, int sortKey, int sortType) {
            // Opens the symbol first, then asks for the whole list in the table's own order, so
            // that stepping from stock to stock follows what the user saw.
            Switch2Optional(symbol);
            // The five-minute rankings open the stock and keep the switch list.
            if (!fiveMinute) FetchStockList(type, sortKey, sortType);
          });
  connect(table, &StockMarketPlateTableWidget::DoublePlateInfo, this,
          [this](const QString& symbol, stock::PlateType type, int sortKey, int sortType) {
            Switch2Optional(symbol);
            FetchPlateList(type, sortKey, sortType);
          });
  connect(table, &StockMarketPlateTableWidget::DoubleOptionalInfo, this,
          [this](const QString& symbol, int sortKey, int sortType) {
            // The watch-list has no stock or plate type, so its list is fetched by sort key and
            // sort type alone.
            Switch2Optional(symbol);
            FetchOptionalList(sortKey, sortType);
          });
}

// Ids 4 and 5 mark the full ranking and the five-minute one. SwitchPage has a case for 4 but not
// for 5, so a double click on the five-minute tab opens nothing.
ToolbarWidget* StockQuotationWidget::CreateWidget21(QWidget* parent) {
  ToolbarWidget* tile = new ToolbarWidget(parent);
  ToolBarButton* first = tile->AddButton("上证", 4);
  AddRanking(tile, new StockRankingTableWidget(m_services, stock::kShanghaiAShares, false, false, tile));
  tile->AddButton("5分钟涨跌", 5);
  AddRanking(tile, new StockRankingTableWidget(m_services, stock::kShanghaiAShares, true, false, tile), true);
  connect(tile, &ToolbarWidget::ButtonDbClicked, this, &StockQuotationWidget::SwitchPage);
  CheckFirst(first);
  return tile;
}

// The Shenzhen twin of the tile before it: id 6 leads to a page and id 7, the five-minute tab,
// does not.
ToolbarWidget* StockQuotationWidget::CreateWidget22(QWidget* parent) {
  ToolbarWidget* tile = new ToolbarWidget(parent);
  ToolBarButton* first = tile->AddButton("深证", 6);
  AddRanking(tile, new StockRankingTableWidget(m_services, stock::kShenzhenAShares, false, false, tile));
  tile->AddButton("5分钟涨跌", 7);
  AddRanking(tile, new StockRankingTableWidget(m_services, stock::kShenzhenAShares, true, false, tile), true);
  connect(tile, &ToolbarWidget::ButtonDbClicked, this, &StockQuotationWidget::SwitchPage);
  CheckFirst(first);
  return tile;
}

// Both tabs lead somewhere here: ids 8 and 9 select entries 1 and 2 of the plate box.
ToolbarWidget* StockQuotationWidget::CreateWidget23(QWidget* parent) {
  ToolbarWidget* tile = new ToolbarWidget(parent);
  ToolBarButton* first = tile->AddButton("行业板块", 8);
  AddRanking(tile, new StockRankingTableWidget(m_services, stock::kIndustryPlate, false, false, tile));
  tile->AddButton("概念板块", 9);
  AddRanking(tile, new StockRankingTableWidget(m_services, stock::kConceptPlate, false, false, tile));
  connect(tile, &ToolbarWidget::ButtonDbClicked, this, &StockQuotationWidget::SwitchPage);
  CheckFirst(first);
  return tile;
}

ToolbarWidget* StockQuotationWidget::CreateWidget31(QWidget* parent) {
  ToolbarWidget* tile = new ToolbarWidget(parent);
  ToolBarButton* first = tile->AddButton("自选股", 10);
  // Uses the constructor without a list type, since the table shows the user's own watch-list.
  AddRanking(tile, new StockRankingTableWidget(m_services, tile));
  connect(tile, &ToolbarWidget::ButtonDbClicked, this, &StockQuotationWidget::SwitchPage);
  CheckFirst(first);
  return tile;
}

ToolbarWidget* StockQuotationWidget::CreateWidget32(QWidget* parent) {
  ToolbarWidget* tile = new ToolbarWidget(parent);
  ToolBarButton* first = tile->AddButton("涨跌停家数", 11);
  // Kept in a member, like the two tiles below, because OnDateChosen has to reach all three when
  // the day changes.
  m_strength = new StrengthGrade(tile, stock::StatisticsServicesOf(m_services));
  tile->AddPage(m_strength);
  // Adding a page and registering it for callbacks are separate steps; the statistics tiles need
  // both.
  tile->AddCallbackPage(m_strength);
  tile->AddButton("涨停股表现", 12);
  m_effect = new ProfitableEffect(m_services.moneyEffect(), tile);
  tile->AddPage(m_effect);
  tile->AddCallbackPage(m_effect);
  tile->AddButton("涨跌分布", 13);
  m_updown = new StocksUpdown(tile, stock::StatisticsServicesOf(m_services));
  tile->AddPage(m_updown);
  tile->AddCallbackPage(m_updown);
  // One date control serves the whole tile, so a chosen day applies to all three tabs and not just
  // the visible one.
  tile->ShowDateControl(true, [this](ushort year, ushort month, ushort day) { OnDateChosen(year, month, day); });
  m_dateTile = tile;
  CheckFirst(first);
  return tile;
}

// Double clicks on these tabs are not connected, so ids 14 to 17 need no case in SwitchTab or
// SwitchPage.
ToolbarWidget* StockQuotationWidget::CreateWidget33(QWidget* parent) {
  ToolbarWidget* tile = new ToolbarWidget(parent);
  ToolBarButton* first = tile->AddButton("快讯", 14);
  tile->AddPage(new CPanoramaTelegraphWidget(tile, stock::InfoServicesOf(m_services)));
  tile->AddButton("精选资讯", 15);
  // Registered as a callback page below, and its IsDelay returns true so that its content can be
  // built late.
  EssencePage* essence = new EssencePage(tile, stock::InfoServicesOf(m_services));
  tile->AddPage(essence);
  tile->AddCallbackPage(essence);
  tile->AddButton("融资融券", 16);
  auto* margin = new CMarginTradeWidget(tile, stock::StatisticsServicesOf(m_services));
  tile->AddPage(margin);
  tile->AddCallbackPage(margin);
  tile->AddButton("新股申购", 17);
  auto* purchase = new CStockPurchaseWidget(tile, stock::StatisticsServicesOf(m_services));
  tile->AddPage(purchase);
  tile->AddCallbackPage(purchase);
  CheckFirst(first);
  return tile;
}

void StockQuotationWidget::OnDateChosen(ushort year, ushort month, ushort day) {
  // The statistics tiles of the date tile move to this day.
  m_statisticsDate = QDate(year, month, day);
  // Tested because the date may be set while a tile does not exist; the day itself is stored
  // either way.
  if (m_strength) m_strength->SetDate(m_statisticsDate);
  if (m_effect) m_effect->SetDate(m_statisticsDate);
  if (m_updown) m_updown->SetDate(m_statisticsDate);
}

// Turns a tab id into the type and flag the other page needs. Ids 0 and 1 share a type and differ
// in the last argument, which asks for the unusual-event view. Ids outside 0 to 3 do nothing.
void StockQuotationWidget::SwitchTab(ToolBarButton* toolButton) {
  if (!toolButton) return;
  const QString symbol = toolButton->GetData();
  switch (toolButton->GetId()) {
    case 0:
      emit ButtonDbClicked(stock::kOptionalEventIndex, symbol, false);
      break;
    case 1:
      emit ButtonDbClicked(stock::kOptionalEventIndex, symbol, true);
      break;
    case 2:
      emit ButtonDbClicked(stock::kOptionalIndex, symbol, false);
      break;
    case 3:
      emit ButtonDbClicked(stock::kOptionalChiNext, symbol, false);
      break;
    default:
      break;
  }
}

// Ranking tabs open the matching full table by selecting an entry in a drop box. For example, id 6
// selects entry 3 of m_stockBox. The numbers are tied to the order of the entries, so reordering a
// box means changing them here.
void StockQuotationWidget::SwitchPage(ToolBarButton* toolButton) {
  if (!toolButton) return;
  switch (toolButton->GetId()) {
    case 4:
      m_stockBox->Select(2);
      break;
    case 6:
      m_stockBox->Select(3);
      break;
    case 8:
      m_plateBox->Select(1);
      break;
    case 9:
      m_plateBox->Select(2);
      break;
    case 10:
      // Clicks the real button so that its usual handlers run, as the F6 key does below.
      if (m_optionalButton) m_optionalButton->click();
      break;
    default:
      break;
  }
}

void StockQuotationWidget::CratePanoramaShortKey(QWidget* widget) {
  // The table is looked up when the key is pressed, not when it is attached, so the key follows
  // the user's last selection. With no table selected it does nothing.
  AttachPanoramaKey(Fennimor::SHORTCUTKEY_INSERT, widget, [] {
    if (StockRankingTableWidget* table = StockRankingTableWidget::GetSelectedTable()) table->AddOptionalStock();
  });
  AttachPanoramaKey(Fennimor::SHORTCUTKEY_DELETE, widget, [] {
    if (StockRankingTableWidget* table = StockRankingTableWidget::GetSelectedTable()) table->DeleteOptionalStock(table);
  });
  // Enter and Return are separate events, so both are attached to the same action.
  AttachPanoramaKey(Fennimor::SHORTCUTKEY_ENTER, widget, [] {
    if (StockRankingTableWidget* table = StockRankingTableWidget::GetSelectedTable()) table->OpenCurrentItem();
  });
  AttachPanoramaKey(Fennimor::SHORTCUTKEY_RETURN, widget, [] {
    if (StockRankingTableWidget* table = StockRankingTableWidget::GetSelectedTable()) table->OpenCurrentItem();
  });
  // F3 and F4 open the same two indexes as the first two tiles of the top row, through
  // Switch2Optional instead of the tab signal.
  AttachPanoramaKey(Fennimor::SHORTCUTKEY_F3, widget, [this] { Switch2Optional("sh000001"); });
  AttachPanoramaKey(Fennimor::SHORTCUTKEY_F4, widget, [this] { Switch2Optional("sz399001"); });
  AttachPanoramaKey(Fennimor::SHORTCUTKEY_F10, widget, [] {});
  AttachPanoramaKey(Fennimor::SHORTCUTKEY_F6_QUOTE, widget, [this] {
    if (m_optionalButton) m_optionalButton->click();
  });
}
