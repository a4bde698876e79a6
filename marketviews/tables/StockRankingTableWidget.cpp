/*
 * Runs compact ranking tables of stocks, plates or the watch-list, either as a tile showing the
 * rows that fit or in a pool form of five rows. The constructor used decides which of three models
 * exists, and row lookup, opening and subscription branch on that pointer. A pool table can attach
 * to the current stock: OnUpdate carries the symbol to the GUI thread, where SetCurrentSymbol
 * switches the list if the kind of index or plate changed. Live tables are kept in a static list,
 * so that a click in one clears the selection in the others.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "common/MarketStatus.h"
#include "marketviews/tables/MarketTables.h"
#include "marketviews/quotes/OptionStockModel.h"
#include "marketviews/quotes/RankingModels.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"
#include "widgets/table/CustomHeaderView.h"
#include "widgets/table/CustomTableDelegate.h"
#include "widgets/table/CustomTableView.h"

namespace {

constexpr int kRankingRowHeight = 22;
// Set once when a pool model is created; FirstPaint leaves pool tables alone, so their height does
// not change it.
constexpr int kPoolRows = 5;

// Exists for its side effect: the pointer type is registered by name during static initialisation,
// before any table is made.
const int kRankingMetaType = qRegisterMetaType<StockRankingTableWidget*>("StockRankingTableWidget*");

}  // namespace

// Holds raw pointers with no lock, so tables must be created, clicked and destroyed on the GUI
// thread. InitializeUI adds an entry and the destructor removes it.
QList<StockRankingTableWidget*> StockRankingTableWidget::s_tables;
StockRankingTableWidget* StockRankingTableWidget::s_selected = nullptr;

StockRankingTableWidget::StockRankingTableWidget(const shell::Services& services, QWidget* parent)
    : StockMarketPlateTableWidget(services, parent), m_guard(this) {
  InitializeUI(false);
  InitOptionalRanking();
}

StockRankingTableWidget::StockRankingTableWidget(const shell::Services& services, int stockType, bool fiveMinute,
                                                 bool pool, QWidget* parent)
    : StockMarketPlateTableWidget(services, parent), m_pool(pool), m_fiveMinute(fiveMinute), m_guard(this) {
  // Attaches before InitStockRanking makes the model; a symbol handled before then meets a null
  // model in SetCurrentSymbol and is dropped.
  if (pool) FollowCurrentStock();
  InitializeUI(pool);
  InitStockRanking(stockType);
}

StockRankingTableWidget::StockRankingTableWidget(const shell::Services& services, stock::PlateType plateType,
                                                 bool pool, bool follow, QWidget* parent)
    : StockMarketPlateTableWidget(services, parent), m_pool(pool), m_follow(follow), m_guard(this) {
  // A pool table that does not follow gets neither the attachment nor the right-panel styling, yet
  // still has five rows because m_pool is set.
  if (pool && follow) FollowCurrentStock();
  InitializeUI(pool && follow);
  InitPlateRanking(plateType);
}

StockRankingTableWidget::~StockRankingTableWidget() {
  // Detaching comes first, so that the subject no longer holds this observer while it is torn
  // down. An entry left in s_tables would have ClearSectionList use a dead table.
  if (m_attached)
    if (ICurrentStock* current = m_services.currentStock()) current->Detach(this);
  s_tables.removeAll(this);
  if (s_selected == this) s_selected = nullptr;
}

void StockRankingTableWidget::FollowCurrentStock() {
  ICurrentStock* current = m_services.currentStock();
  if (!current) return;
  current->Attach(this);
  m_attached = true;
  current->Init();
}

void StockRankingTableWidget::InitializeUI(bool pool) {
  s_tables.append(this);
  setObjectName("StockRankingTable");
  m_layout = new QHBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  m_table = new CustomTableView(false, this);
  m_layout->addWidget(m_table);
  // Qt sends paint events for the rows to the viewport and not to the table, so the filter goes on
  // the viewport and, separately, on the header.
  m_table->viewport()->installEventFilter(this);
  m_table->horizontalHeader()->installEventFilter(this);
  connect(m_table, &CustomTableView::DoubleCilckItem, this, &StockMarketPlateTableWidget::DoubleCilckItemSlots);
  connect(m_table, &CustomTableView::RightMenu, this, &StockMarketPlateTableWidget::CilckRightMenu);
  // Unlike in the base class, a click here is not connected to CilckItemSlots: it clears the other
  // tables and marks this one as selected, without emitting ClickStock.
  connect(m_table, &CustomTableView::ClickItem, this, [this] { ClearSectionList(this); });
  m_table->horizontalHeader()->setStretchLastSection(false);
  m_table->horizontalHeader()->SetColumnLine(QColor("#000000"));
  m_table->SetItemDelegate(new CustmoTableDelegate(m_table));
  m_table->SetTableHeaderHegiht(kRankingRowHeight);
  m_table->SetDefaultRowHeight(kRankingRowHeight);
  m_table->SetHorizontalResizeMode(QHeaderView::Stretch);
  if (pool) {
    m_table->setProperty("BackColor", "right");
    ReapplyStyle();
  }
}

void StockRankingTableWidget::InitStockRanking(int stockType) {
  m_stockRanking = new HSStockRankingModel(m_services, stockType, m_fiveMinute, m_pool, this);
  if (m_pool) m_stockRanking->SetShowCount(kPoolRows);
  m_table->SetCustomModel(m_stockRanking, nullptr, 0);
  m_table->SetVerticalBar(false);
  m_table->SetHorizontalBar(ScrollsSideways());
  if (m_fiveMinute) {
    // The columns that cannot be sorted are the leading ones: 0 and 1 in the pool form, 0 to 2 in
    // a tile.
    const int forbidden = m_pool ? 2 : 3;
    for (int c = 0; c < forbidden; ++c) m_table->SetForbidColumnSort(c, true);
  }
  SetColumnWidths();
}

void StockRankingTableWidget::InitPlateRanking(int plateType) {
  // A second call would create another model and leave the first one as an unused child.
  if (m_plateRanking) return;
  m_plateRanking = new PlateStockRankingModel(m_services, plateType, m_pool, this);
  m_table->SetVerticalBar(false);
  m_table->SetHorizontalBar(ScrollsSideways());
  if (m_pool) {
    m_plateRanking->SetShowCount(kPoolRows);
    m_table->SetForbidColumnSort(2, true);
    m_table->SetForbidColumnSort(3, true);
  } else {
    m_table->SetForbidColumnSort(4, true);
    m_table->SetForbidColumnSort(5, true);
  }
  m_table->SetCustomModel(m_plateRanking, nullptr, 0);
  SetColumnWidths();
}

void StockRankingTableWidget::InitOptionalRanking() {
  m_table->SetHorizontalBar(false);
  m_optionRanking = new OptionStockModel(m_services, 2, this);
  m_table->SetCustomModel(m_optionRanking, nullptr, 0);
  // The watch-list tile sets no widths: names and values take what they
  // need, and the tile's room left is shared (evenly stretched columns cut
  // names in the third of a default window).
  m_table->SetColumnsFillWidth(true);
  FollowContentsWidths();
  // An empty watch-list would leave a bare body: a notice says so once the
  // service has answered with no stock.
  m_emptyNotice = new QLabel(QString::fromUtf8("暂无自选股"), m_table->viewport());
  m_emptyNotice->setObjectName("OptionalRankingEmptyNotice");
  m_emptyNotice->setAlignment(Qt::AlignCenter);
  m_emptyNotice->hide();
  // A layout on the viewport keeps the label centred over the table body when the tile is resized.
  auto* centre = new QVBoxLayout(m_table->viewport());
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(m_emptyNotice);
  // The row passed with the signal is ignored; only the row count decides. The label is the
  // context object, so the connection ends with it.
  connect(m_optionRanking, &OptionStockModel::ClickStock, m_emptyNotice,
          [this](int) { m_emptyNotice->setVisible(m_optionRanking->rowCount() == 0); });
  // A reset only ever hides the notice: an empty model after a reset does not yet mean that the
  // service has answered.
  connect(m_optionRanking, &QAbstractItemModel::modelReset, m_emptyNotice, [this] {
    if (m_optionRanking->rowCount() > 0) m_emptyNotice->hide();
  });
}

// A panorama tile is a third of the window, narrower than its six columns
// in the default one: the columns keep their widths and the tile scrolls
// sideways to the last of them.  The right panels' five-row forms fit.
bool StockRankingTableWidget::ScrollsSideways() const { return !m_pool; }

void StockRankingTableWidget::SetColumnWidths() {
  for (int c = 0; c < 6; ++c) {
    // Six stock columns come to 6 * 67 = 402, while a plate ranking has 5 * 67 + 88 = 423. This
    // tests m_plateRanking, so the model must be assigned before the call. The minimum equals the
    // width, so columns are not made narrower.
    const int width = (c == 2 && m_plateRanking) ? 88 : 67;
    m_table->SetColumWidth(c, width);
    m_table->SetMinColumnWidth(c, width);
  }
}

void StockRankingTableWidget::paintEvent(QPaintEvent* event) {
  StockMarketPlateTableWidget::paintEvent(event);
  FirstPaint();
}

// The table covers the whole widget, so Qt seldom paints the widget itself:
// the first paint of the table's rows or header (all a tile shorter than its
// header shows) counts as the widget's.
bool StockRankingTableWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && m_table &&
      (watched == m_table->viewport() || watched == m_table->horizontalHeader()))
    FirstPaint();
  return StockMarketPlateTableWidget::eventFilter(watched, event);
}

void StockRankingTableWidget::FirstPaint() {
  // Runs once per table; a later resize does not recompute the row count.
  if (!m_firstPaint) return;
  m_firstPaint = false;
  if (m_pool) return;
  // A tile shorter than its header shows no row rather than a negative count.
  const int rowHeight = std::max(1, m_table->GetDefaultRowHeight());
  // With a height of 250 and header and rows of 22, (250 - 22) / 22 gives 10 whole rows. A height
  // of 0 gives -1, which is raised to 0. The row height is at least 1, which rules out a division
  // by zero.
  m_visibleRows = std::max(0, (height() - m_table->GetTableHeaderHegiht()) / rowHeight);
  if (m_stockRanking) m_stockRanking->SetShowCount(m_visibleRows);
  if (m_plateRanking) m_plateRanking->SetShowCount(m_visibleRows);
  // The view reports no rows of an empty model, so the first request for
  // the rows that fit is made here.
  if (m_visibleRows == 0) return;
  if (m_stockRanking) m_stockRanking->UpdateSectionModel(0, m_visibleRows);
  if (m_plateRanking) m_plateRanking->UpdateSectionModel(0, m_visibleRows);
}

template <class F>
void StockRankingTableWidget::WithSubject(F f) {
  if (m_stockRanking) {
    if (m_stockRanking->GetStockType() != 0)
      if (IStockRanking* s = m_services.stockRanking(m_stockRanking->GetStockType(), m_fiveMinute, m_pool))
        f(s, static_cast<IUpdate1<StockMarketSummaries>*>(m_stockRanking));
  } else if (m_plateRanking) {
    if (m_plateRanking->GetPlateType() != 0)
      if (IPlateRanking* s = m_services.plateRanking(m_plateRanking->GetPlateType(), m_pool))
        f(s, static_cast<IUpdate1<PlateMarketSummaries>*>(m_plateRanking));
  } else if (m_optionRanking) {
    if (IOptionalStockMarket* s = m_services.watchListQuotes())
      f(s, static_cast<IOptionalMarketObserver*>(m_optionRanking));
  }
}

void StockRankingTableWidget::showEvent(QShowEvent* event) {
  // Calls QWidget directly and skips the base class's handler, which would run ShowHandling a
  // second time.
  QWidget::showEvent(event);
  WithSubject([](auto* subject, auto* observer) { subject->Resume(observer, true); });
  ShowHandling();
}

void StockRankingTableWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  WithSubject([](auto* subject, auto* observer) { subject->Pause(observer); });
}

// The kind is ignored, so a caller asking for the name also gets the code.
QString StockRankingTableWidget::GetRowSymbol(const QModelIndex& index, int) {
  if (!index.isValid()) return QString();
  if (m_stockRanking) return m_stockRanking->GetRowCode(index.row());
  if (m_plateRanking) return m_plateRanking->GetRowCode(index.row());
  if (m_optionRanking) return m_optionRanking->GetRowSymbol(index.row(), 0);
  return QString();
}

void StockRankingTableWidget::OpenSymbol(const QString& symbol) {
  if (symbol.isEmpty()) return;
  if (m_stockRanking) {
    emit DoubleStockInfo(symbol, static_cast<stock::StockType>(m_stockRanking->GetStockType()),
                         m_stockRanking->GetCurrentSortKey(), m_stockRanking->GetSortType());
  } else if (m_plateRanking) {
    emit DoublePlateInfo(symbol, static_cast<stock::PlateType>(m_plateRanking->GetPlateType()),
                         m_plateRanking->GetCurrentSortKey(), m_plateRanking->GetSortType());
  } else if (m_optionRanking) {
    emit DoubleOptionalInfo(symbol, m_optionRanking->GetCurrentSortKey(), m_optionRanking->GetCurrentSortType());
  }
  // Emitted in addition to the list's own signal, where the base class sends one or the other. The
  // right panels listen to this one.
  emit DoubleClickStock(symbol);
}

// Passing null clears the selection in every table and leaves none marked as selected.
void StockRankingTableWidget::ClearSectionList(StockRankingTableWidget* widget) {
  for (StockRankingTableWidget* table : s_tables)
    if (table != widget && table->m_table) table->m_table->clearSelection();
  s_selected = widget;
}

StockRankingTableWidget* StockRankingTableWidget::GetSelectedTable() { return s_selected; }

void StockRankingTableWidget::OnUpdate(const CurrentStockItem& item) {
  // The symbol is copied into the closure, since the item is only a reference and may be gone when
  // the closure runs.
  lumisk::PostToGui(m_guard, [this, symbol = item.symbol] { SetCurrentSymbol(symbol); });
}

void StockRankingTableWidget::SetCurrentSymbol(const std::wstring& symbol) {
  if (!m_pool || symbol.empty()) return;
  switch (stock::CheckSymbol(symbol.c_str())) {
    case stock::kIndexSymbol: {
      if (!m_stockRanking) return;
      const int indexType = stock::CheckIndexType(symbol.c_str());
      // Moving from one Shanghai index to another of the same type stops here, so the list is not
      // reloaded. Ordinary stocks reach the default case and leave the ranking as it was.
      if (indexType == m_appliedIndexType) return;
      if (indexType == stock::kShanghaiIndex) {
        m_stockRanking->SetStockType(stock::kShanghaiAShares);
      } else if (indexType == stock::kShenzhenIndex) {
        m_stockRanking->SetStockType(stock::kShenzhenAShares);
      } else {
        // Other index types are not recorded. Going from a Shanghai index to such a one and back
        // therefore changes nothing, as the Shanghai list is still the applied one.
        return;
      }
      m_appliedIndexType = indexType;
      return;
    }
    case stock::kPlateSymbol: {
      if (!m_plateRanking) return;
      const int plateType = stock::CheckPlateType(symbol.c_str());
      // Plates of other kinds keep the present list and the applied type, just as unsupported
      // indexes do above.
      if ((plateType != stock::kIndustryPlate && plateType != stock::kConceptPlate) || plateType == m_appliedPlateType)
        return;
      m_plateRanking->SetPlateType(plateType);
      m_appliedPlateType = plateType;
      return;
    }
    default:
      return;
  }
}
