/*
 * Builds two fixed-height panels that pair a toolbar with ranking tables as its pages. Each table
 * is created with the toolbar as parent, registered under a tab button, and has its double clicks
 * passed on as the panel's own signal. Key setup runs after UI setup because it needs the finished
 * tables.
 */
#include "marketviews/tables/RightPanels.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "marketviews/tables/MarketTables.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "widgets/settings/ShortCutKey.h"

namespace {

constexpr int kPanelHeight = 157;

enum PanelTab { kChangeTab = 18, kFiveMinuteTab = 19, kPlateTab = 20 };

// Insert, Delete, Enter and Return act on `table` while the focus is in it.
void AttachTableKeys(StockRankingTableWidget* table) {
  Fennimor::ShortCutKey& keys = Fennimor::ShortCutKeyInit();
  // The focus condition also lets two tables in one panel bind the same keys: an application-wide
  // or window-wide context would make them ambiguous to Qt.
  const Qt::ShortcutContext context = Qt::WidgetWithChildrenShortcut;
  keys.AttachShortKey(Fennimor::SHORTCUTKEY_INSERT, table, [table](bool) { table->AddOptionalStock(); }, context);
  keys.AttachShortKey(Fennimor::SHORTCUTKEY_DELETE, table, [table](bool) { table->DeleteOptionalStock(table); },
                      context);
  // Qt tells the keypad's Enter from the main Return key, so both are bound to the same action.
  keys.AttachShortKey(Fennimor::SHORTCUTKEY_ENTER, table, [table](bool) { table->OpenCurrentItem(); }, context);
  keys.AttachShortKey(Fennimor::SHORTCUTKEY_RETURN, table, [table](bool) { table->OpenCurrentItem(); }, context);
}

}  // namespace

// ---- IndexRightPanelWidget ----

IndexRightPanelWidget::IndexRightPanelWidget(const shell::Services& services, QWidget* parent) : QWidget(parent) {
  InitializeUI(services);
  InitializeShortKey(m_changeTable);
  InitializeShortKey(m_fiveMinuteTable);
}

IndexRightPanelWidget::~IndexRightPanelWidget() = default;

void IndexRightPanelWidget::InitializeUI(const shell::Services& services) {
  setObjectName("IndexRight");
  setFixedHeight(kPanelHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_toolbar = new ToolbarWidget;
  layout->addWidget(m_toolbar);
  // Type 0 means no list is chosen yet: showing the table resumes no subject until an index
  // becomes the current stock and SetCurrentSymbol sets a real type. The two tables differ only in
  // the five-minute flag.
  m_changeTable = new StockRankingTableWidget(services, 0, false, true, m_toolbar);
  m_fiveMinuteTable = new StockRankingTableWidget(services, 0, true, true, m_toolbar);
  ToolBarButton* change = m_toolbar->AddButton("涨跌排行", kChangeTab);
  m_toolbar->AddPage(m_changeTable, change);
  m_toolbar->AddPage(m_fiveMinuteTable, m_toolbar->AddButton("5分钟涨跌", kFiveMinuteTab));
  change->setChecked(true);
  connect(m_changeTable, &StockMarketPlateTableWidget::DoubleClickStock, this,
          &IndexRightPanelWidget::DoubleClickStock);
  connect(m_fiveMinuteTable, &StockMarketPlateTableWidget::DoubleClickStock, this,
          &IndexRightPanelWidget::DoubleClickStock);
}

void IndexRightPanelWidget::InitializeShortKey(StockRankingTableWidget* table) { AttachTableKeys(table); }

// ---- PlateStockRightPanelWidget ----

PlateStockRightPanelWidget::PlateStockRightPanelWidget(const shell::Services& services, bool follow, QWidget* parent)
    : QWidget(parent) {
  InitializeUI(services, follow);
  InitializeShortKey();
}

PlateStockRightPanelWidget::~PlateStockRightPanelWidget() = default;

void PlateStockRightPanelWidget::InitializeUI(const shell::Services& services, bool follow) {
  setObjectName("PanelWidget");
  setFixedHeight(kPanelHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* back = new QWidget(this);
  back->setObjectName("WidgetBack");
  back->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(back);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  layout->addWidget(back);
  m_toolbar = new ToolbarWidget;
  column->addWidget(m_toolbar);
  // The type of kNoPlate selects the plate constructor, where the first flag is the pool form, not
  // five-minute. The table is thus a five-row one in both cases, and follow only decides whether
  // it attaches to the current stock.
  m_plateTable = new StockRankingTableWidget(services, stock::kNoPlate, true, follow, m_toolbar);
  ToolBarButton* tab = m_toolbar->AddButton("板块涨幅榜", kPlateTab);
  m_toolbar->AddPage(m_plateTable, tab);
  tab->setChecked(true);
  connect(m_plateTable, &StockMarketPlateTableWidget::DoubleClickStock, this,
          &PlateStockRightPanelWidget::DoubleCilckStock);
}

void PlateStockRightPanelWidget::InitializeShortKey() { AttachTableKeys(m_plateTable); }
