/*
 * Assembles the side panel of quote widgets and shows the sections that suit the kind of symbol
 * and the page mode. The kind arrives either through OnUpdate, from the current stock the panel
 * observes, or through SetStock, from its owner; both store it in m_kind and let ApplySections
 * look up the matching table. The mode is fixed at construction and decides which widgets are
 * created at all. Double clicks in the plate and index panels go back to the current stock service
 * as a new selection.
 */
#include "marketviews/handicap/HandicapPanel.h"

#include <QMap>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/MarketStatus.h"
#include "marketviews/chartside/CashFlow.h"
#include "marketviews/tables/RightPanels.h"
#include "marketviews/handicap/StockFiveBuySellWidget.h"
#include "marketviews/handicap/StockHandicapWidget.h"
#include "marketviews/panes/KLineMiniWidget.h"
#include "stockmarket/StockMarket.h"

namespace {

typedef QMap<int, bool> Sections;

// The visible sections per (symbol kind, mode); null where none applies.
const Sections* SectionsFor(int kind, int mode) {
  using P = HandicapPanel;
  // An index uses the same table in both modes; entries for widgets that the mode did not create
  // are skipped in ApplySections. The tables are static, so the returned pointers stay valid.
  static const Sections index{{P::kQuoteGrid, true}, {P::kIndexPanel, true},  {P::kPlatePanel, false},
                              {P::kCashFlow, true},  {P::kOrderBook, false},  {P::kSmallChart, true}};
  static const Sections stockWatch{{P::kQuoteGrid, true}, {P::kIndexPanel, false}, {P::kPlatePanel, false},
                                   {P::kCashFlow, true},  {P::kOrderBook, true},   {P::kSmallChart, false}};
  static const Sections stockQuote{{P::kQuoteGrid, true}, {P::kIndexPanel, false}, {P::kPlatePanel, false},
                                   {P::kCashFlow, true},  {P::kOrderBook, true},   {P::kSmallChart, true}};
  static const Sections plateWatch{{P::kQuoteGrid, true}, {P::kIndexPanel, false}, {P::kPlatePanel, true},
                                   {P::kCashFlow, true},  {P::kOrderBook, false},  {P::kSmallChart, false}};
  static const Sections plateQuote{{P::kQuoteGrid, true}, {P::kIndexPanel, false}, {P::kPlatePanel, false},
                                   {P::kCashFlow, true},  {P::kOrderBook, false},  {P::kSmallChart, true}};
  switch (kind) {
    case stock::kIndexSymbol: return &index;
    case stock::kStockSymbol:
      // On the watch list page a stock goes without the small chart, on the quotation page it has
      // one. Any other mode yields null.
      return mode == P::kWatchListPage ? &stockWatch : mode == P::kQuotationPage ? &stockQuote : nullptr;
    case stock::kPlateSymbol:
      return mode == P::kWatchListPage ? &plateWatch : mode == P::kQuotationPage ? &plateQuote : nullptr;
    default: return nullptr;
  }
}

}  // namespace

HandicapPanel::HandicapPanel(const shell::Services& services, int mode, bool followCurrentStock, QWidget* parent)
    : QWidget(parent), m_services(services), m_follow(followCurrentStock), m_mode(mode) {
  setObjectName("Panel");
  // The widgets are built before Attach, so they exist by the time an update reaches OnUpdate.
  // m_mode is already set, which InitializeUI needs.
  InitializeUI();
  if (ICurrentStock* current = m_services.currentStock()) current->Attach(this);
}

HandicapPanel::~HandicapPanel() {
  // The subject holds a pointer to this panel, so it has to be detached before the panel goes
  // away.
  if (ICurrentStock* current = m_services.currentStock()) current->Detach(this);
}

void HandicapPanel::InitializeUI() {
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("HandicapScrollArea");
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);

  auto* content = new QWidget;
  content->setObjectName("HandicapWidget");
  auto* column = new QVBoxLayout(content);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  // The column takes the view's width, also where the vertical scroll bar
  // narrows it: the order book keeps its fixed width and ends at the bar
  // as before, while the small chart's right axis now ends beside it.
  column->setSizeConstraint(QLayout::SetNoConstraint);
  content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  m_grid = new StockHandicapWidget(m_services, m_follow);
  m_grid->setFocusPolicy(Qt::ClickFocus);

  // The small chart exists on the quotation page, the plate and index panels on the watch list
  // page. Code that uses these pointers has to test them first.
  if (m_mode == kQuotationPage) {
    m_smallChart = new KLineMiniWidget(m_services, this);
    column->addWidget(m_smallChart);
  }
  if (m_mode == kWatchListPage) {
    m_platePanel = new PlateStockRightPanelWidget(m_services, m_follow);
    connect(m_platePanel, &PlateStockRightPanelWidget::DoubleCilckStock, this, &HandicapPanel::DoubleClckStockDetails);
    column->addWidget(m_platePanel);
    m_indexPanel = new IndexRightPanelWidget(m_services);
    connect(m_indexPanel, &IndexRightPanelWidget::DoubleClickStock, this, &HandicapPanel::DoubleClckStockDetails);
    column->addWidget(m_indexPanel);
  }
  m_book = new StockFiveBuySellWidget(m_services, m_follow);
  column->addWidget(m_book);
  m_cashFlow = new CashFlow(m_follow, m_services.cashFlow(), m_services.currentStock(), nullptr);
  m_cashFlow->setFocusPolicy(Qt::ClickFocus);
  column->addWidget(m_cashFlow);
  auto* spacing = new QWidget;
  spacing->setObjectName("WidgetSpacing");
  spacing->setFixedHeight(1);
  column->addWidget(spacing);
  column->addStretch(1);

  scroll->setWidget(content);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  // The grid sits outside the scroll area and stays in view while the sections below it scroll.
  layout->addWidget(m_grid, 0);
  layout->addWidget(scroll, 1);
}

void HandicapPanel::OnUpdate(const CurrentStockItem& item) {
  const int kind = stock::CheckSymbol(item.symbol.c_str());
  // Only a change of kind matters here, since going from one stock to another keeps the same
  // sections. The symbol is not passed on: with m_follow set, the order book observes the current
  // stock itself.
  if (kind == m_kind) return;
  m_kind = kind;
  ApplySections();
}

// The caller states the kind, and it is applied even when the symbol is empty, so the sections can
// be switched before a symbol is known.
void HandicapPanel::SetStock(int symbolType, const QString& symbol) {
  if (symbolType != m_kind) {
    m_kind = symbolType;
    ApplySections();
  }
  if (symbol.isEmpty()) return;
  const std::wstring wide = symbol.toStdWString();
  // The symbol is passed on even if the kind stayed the same. An order book that follows the
  // current stock ignores it.
  m_grid->SetStock(wide);
  m_book->SetStock(wide);
  m_cashFlow->SetStock(symbol);
  if (m_smallChart) m_smallChart->SetStock(wide);
}

void HandicapPanel::ApplySections() {
  const Sections* sections = SectionsFor(m_kind, m_mode);
  // A combination without a table leaves the sections as they were instead of hiding them.
  if (!sections) return;
  m_grid->setVisible(sections->value(kQuoteGrid, false));
  m_book->setVisible(sections->value(kOrderBook, false));
  if (m_platePanel) m_platePanel->setVisible(sections->value(kPlatePanel, false));
  if (m_indexPanel) m_indexPanel->setVisible(sections->value(kIndexPanel, false));
  m_cashFlow->setVisible(sections->value(kCashFlow, false));
  if (m_smallChart) m_smallChart->setVisible(sections->value(kSmallChart, false));
}

void HandicapPanel::DoubleClckStockDetails(QString symbol) {
  ICurrentStock* current = m_services.currentStock();
  if (!current) return;
  const std::wstring wide = symbol.toStdWString();
  // The kind is worked out from the symbol itself, because both panels share this slot and may
  // list different kinds. A symbol of another kind is dropped.
  switch (stock::CheckSymbol(wide.c_str())) {
    case stock::kIndexSymbol: current->SetCurrentIndex(wide, 0); break;
    case stock::kStockSymbol: current->SetCurrentStock(wide, 0); break;
    case stock::kPlateSymbol: current->SetCurrentPlate(wide, 0); break;
    default: break;
  }
}

void HandicapPanel::mousePressEvent(QMouseEvent* event) {
  // Presses that no child widget accepts end up here and give the grid the keyboard focus.
  if (m_grid) m_grid->setFocus();
  QWidget::mousePressEvent(event);
}
