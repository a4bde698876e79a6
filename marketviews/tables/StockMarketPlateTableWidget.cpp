/*
 * Runs a market table over one model, chosen by type, that supplies stocks, plates, a plate's
 * constituents or the watch-list. The model pointers double as the mode switch: row lookup,
 * opening, showing and hiding test which one is set. Clicks and model resets lead to
 * CilckItemSlots, which emits the row's symbol, while double clicks and the menu's details entry
 * lead to OpenSymbol. Showing the widget resumes its model at the quote subject and hiding pauses
 * it. Watch-list changes go through the account service, which is fetched at each use and may be
 * null.
 */
#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QScrollBar>
#include <QTimer>

#include "marketviews/tables/MarketTables.h"
#include "marketviews/quotes/OptionStockModel.h"
#include "marketviews/quotes/PlateDetailsStockModel.h"
#include "marketviews/quotes/QuoteListModels.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "widgets/table/CustomHeaderView.h"
#include "widgets/table/CustomTableDelegate.h"
#include "widgets/table/CustomTableView.h"

namespace {

// How long after a show the current row is reported: the table has laid out
// and selected its row by then.
constexpr int kShowReportMs = 40;
constexpr int kMarketFrozenColumns = 3;

// Reported in place of a stock when the watch-list has no row to select.
const char kPlateIndexSymbol[] = "sh000001";
const char kIndexName[] = "上证指数";

struct Width {
  int width;
  int minimum;
};

// Column widths of the stock, plate and watch-list tables; column 1 and 7
// depend on the table (see MarketWidth).
const Width kMarketWidths[] = {
    {64, 64}, {64, 64}, {110, 110}, {80, 80}, {70, 70}, {70, 70}, {80, 80}, {64, 64}, {64, 64}, {70, 70},
    {70, 70}, {64, 64}, {80, 80},   {80, 80}, {80, 80}, {80, 80}, {64, 64}, {64, 64}, {64, 64}, {64, 64},
};
// The second column starts at 215 but may shrink to 110; the loop in SetColumnWidths reads exactly
// these six entries.
const Width kConstituentWidths[] = {{90, 80}, {215, 110}, {90, 75}, {90, 75}, {90, 75}, {90, 75}};

}  // namespace

// Creates neither table nor model. A subclass using this constructor must set m_layout and m_table
// itself, as StockRankingTableWidget does.
StockMarketPlateTableWidget::StockMarketPlateTableWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {}

StockMarketPlateTableWidget::StockMarketPlateTableWidget(const shell::Services& services, int type, QWidget* parent)
    : QWidget(parent), m_services(services) {
  InitializeUI();
  InitModel(type);
}

StockMarketPlateTableWidget::~StockMarketPlateTableWidget() = default;

void StockMarketPlateTableWidget::InitializeUI() {
  setObjectName("StockMarketPlateTable");
  m_layout = new QHBoxLayout(this);
  m_layout->setContentsMargins(4, 0, 0, 0);
  m_layout->setSpacing(0);
  m_table = new CustomTableView(true, this);
  m_table->SetTableHeaderHegiht(30);
  m_table->SetDefaultRowHeight(32);
  m_table->horizontalHeader()->setSectionsMovable(true);
  connect(m_table, &CustomTableView::DoubleCilckItem, this, &StockMarketPlateTableWidget::DoubleCilckItemSlots);
  connect(m_table, &CustomTableView::ClickItem, this, &StockMarketPlateTableWidget::CilckItemSlots);
  connect(m_table, &CustomTableView::RightMenu, this, &StockMarketPlateTableWidget::CilckRightMenu);
  m_table->SetItemDelegate(new CustmoTableDelegate(m_table));
  m_layout->addWidget(m_table);
}

// Only the stock and plate models have InitFirstRow connected: theirs are the lists that
// SetStockType and SetPlateType switch, raising m_firstRowPending until MarkFirstRow clears it. An
// unknown type leaves the table without a model or widths.
void StockMarketPlateTableWidget::InitModel(int type) {
  // The models are children made after the table, so the table goes first.
  switch (type) {
    case kStockTable:
      m_stockModel = new HSStockMarketModel(m_services, this);
      connect(m_stockModel, &StockModel::InitFirstRow, this, &StockMarketPlateTableWidget::MarkFirstRow);
      connect(m_stockModel, &StockModel::ResetClickRow, this, &StockMarketPlateTableWidget::ReportCurrentRow);
      m_table->SetForbidColumnSort(0, true);
      m_table->SetCustomModel(m_stockModel, nullptr, kMarketFrozenColumns);
      break;
    case kPlateTable:
      m_plateModel = new PlateStockMarketModel(m_services, this);
      connect(m_plateModel, &StockModel::InitFirstRow, this, &StockMarketPlateTableWidget::MarkFirstRow);
      connect(m_plateModel, &StockModel::ResetClickRow, this, &StockMarketPlateTableWidget::ReportCurrentRow);
      m_table->SetForbidColumnSort(0, true);
      m_table->SetCustomModel(m_plateModel, nullptr, kMarketFrozenColumns);
      break;
    case kConstituentTable:
      m_table->setProperty("BackColor", "small");
      ReapplyStyle();
      m_layout->setContentsMargins(0, 0, 0, 0);
      m_detailsModel = new PlateDetailsStockModel(m_services, this);
      connect(m_detailsModel, &StockModel::ResetClickRow, this, &StockMarketPlateTableWidget::ReportCurrentRow);
      for (int c = 0; c < 3; ++c) m_table->SetForbidColumnSort(c, true);
      m_table->SetCustomModel(m_detailsModel, nullptr, 0);
      // Nothing is frozen here: the companion would only cover the corner.
      if (m_table->FrozenView()) m_table->FrozenView()->hide();
      break;
    case kOptionalTable:
      m_optionModel = new OptionStockModel(m_services, 1, this);
      connect(m_optionModel, &StockModel::ResetClickRow, this, &StockMarketPlateTableWidget::ReportCurrentRow);
      connect(m_optionModel, &OptionStockModel::ClickStock, this, &StockMarketPlateTableWidget::OnOptionalRow);
      m_table->SetForbidColumnSort(0, true);
      m_table->SetCustomModel(m_optionModel, nullptr, kMarketFrozenColumns);
      break;
    default:
      return;
  }
  // A header has no sections to size until the view has a model, and FollowContentsWidths gives up
  // without one, so both calls come after SetCustomModel.
  SetColumnWidths(type);
  FollowContentsWidths();
}

// Values are never cut: a column widens to what its cells in view show,
// once per turn of the event loop however many cells a refresh changed.
void StockMarketPlateTableWidget::FollowContentsWidths() {
  // The connections below belong to the model object the view holds now. Switching the list hands
  // the same object to the table again; a different model would need this call repeated.
  QAbstractItemModel* model = m_table->model();
  if (!model) return;
  auto* fit = new QTimer(this);
  fit->setSingleShot(true);
  // A zero interval fires when control returns to the event loop, and starting a running timer
  // only restarts it. Fifty dataChanged signals in one turn therefore cause one pass over the
  // columns.
  fit->setInterval(0);
  connect(fit, &QTimer::timeout, m_table, &CustomTableView::GrowColumnsToContents);
  auto later = [fit] { fit->start(); };
  connect(model, &QAbstractItemModel::dataChanged, fit, later);
  connect(model, &QAbstractItemModel::modelReset, fit, later);
  connect(model, &QAbstractItemModel::rowsInserted, fit, later);
  connect(model, &QAbstractItemModel::layoutChanged, fit, later);
  // Scrolling changes no data but brings other cells into view, and these may be wider.
  connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, fit, later);
}

void StockMarketPlateTableWidget::SetColumnWidths(int type) {
  auto set = [this](int column, Width w) {
    m_table->SetColumWidth(column, w.width);
    m_table->SetMinColumnWidth(column, w.minimum);
  };
  if (type == kConstituentTable) {
    for (int c = 0; c < 6; ++c) set(c, kConstituentWidths[c]);
    return;
  }
  // Worked through for the watch-list: column 1 is skipped and keeps its width, column 7 gets 84
  // instead of 64, and columns 20 and 21 are added below. For plates, column 1 gets 75 instead of
  // 64.
  for (int c = 0; c < 20; ++c) {
    Width w = kMarketWidths[c];
    if (c == 1) {
      if (type == kOptionalTable) continue;
      if (type == kPlateTable) w = {75, 75};
    }
    if (c == 7 && type == kOptionalTable) w = {84, 84};
    set(c, w);
  }
  if (type == kOptionalTable)
    for (int c = 20; c < 22; ++c) set(c, {64, 64});
}

// Changing a dynamic property such as BackColor does not restyle a widget that is already
// polished. Unpolishing and polishing again makes the style match its selectors against the new
// value.
void StockMarketPlateTableWidget::ReapplyStyle() {
  setStyleSheet(styleSheet());
  if (m_table) {
    m_table->style()->unpolish(m_table);
    m_table->style()->polish(m_table);
  }
}

// ---- rows ----

QString StockMarketPlateTableWidget::GetRowSymbol(const QModelIndex& index, int kind) {
  if (!index.isValid()) return QString();
  const int row = index.row();
  if (m_stockModel) return m_stockModel->GetRowSymbol(row, kind);
  if (m_plateModel) return m_plateModel->GetRowSymbol(row, kind);
  if (m_detailsModel) return m_detailsModel->GetRowSymbol(row, kind);
  if (m_optionModel) return m_optionModel->GetRowSymbol(row, kind);
  return QString();
}

void StockMarketPlateTableWidget::CilckItemSlots(const QModelIndex& index) {
  const QString code = GetRowSymbol(index, 0);
  // An invalid index has row -1, so the remembered watch-list row becomes -1 as well and the next
  // ShowHandling reports the index instead of a stock.
  if (m_optionModel) {
    m_optionalCurrentRow = index.row();
    m_optionModel->SetCurrentRow(index.row());
  }
  const QString name = GetRowSymbol(index, 1);
  if (!code.isEmpty()) emit ClickStock(code, name);
}

// Replays a click on the view's current row, so that listeners follow the row after a model reset
// or a show without the user clicking.
void StockMarketPlateTableWidget::ReportCurrentRow() {
  if (m_table) CilckItemSlots(m_table->currentIndex());
}

// Completes a list switch: once the flag is down, the show timer may report the current row again.
void StockMarketPlateTableWidget::MarkFirstRow() {
  m_table->SetInitSelectRow(0);
  m_firstRowPending = false;
}

void StockMarketPlateTableWidget::DoubleCilckItemSlots(const QModelIndex& index) { OpenSymbol(GetRowSymbol(index, 0)); }

// The first three signals carry the sort key and direction along with the symbol, and the stock
// and plate ones the list type too. Constituents have only the symbol to give.
void StockMarketPlateTableWidget::OpenSymbol(const QString& symbol) {
  if (symbol.isEmpty()) return;
  if (m_stockModel) {
    emit DoubleStockInfo(symbol, static_cast<stock::StockType>(m_stockModel->GetStockType()),
                         m_stockModel->GetCurrentSortKey(), m_stockModel->GetSortType());
  } else if (m_plateModel) {
    emit DoublePlateInfo(symbol, static_cast<stock::PlateType>(m_plateModel->GetPlateType()),
                         m_plateModel->GetCurrentSortKey(), m_plateModel->GetSortType());
  } else if (m_optionModel) {
    emit DoubleOptionalInfo(symbol, m_optionModel->GetCurrentSortKey(), m_optionModel->GetCurrentSortType());
  } else {
    emit DoubleClickStock(symbol);
  }
}

void StockMarketPlateTableWidget::OpenCurrentItem() {
  if (m_table) DoubleCilckItemSlots(m_table->currentIndex());
}

// ---- the watch-list ----

void StockMarketPlateTableWidget::CilckRightMenu(const QPoint& pos) {
  if (!m_table) return;
  const QModelIndex index = m_table->indexAt(pos);
  // While this flag is set, a right click also counts as a click and emits the stock; later ones
  // only move the selection. Over empty space the index is invalid, so row -1 is selected and no
  // menu opens.
  if (m_firstRightClick) {
    m_firstRightClick = false;
    CilckItemSlots(index);
  }
  m_table->SetInitSelectRow(index.row());
  const QString code = GetRowSymbol(index, 0);
  if (code.isEmpty()) return;
  IUserOptionalStock* account = m_services.watchList();
  // Without an account the test is false and the menu offers adding; ToggleOptional then finds no
  // account and does nothing.
  ShowRightMenu(account && account->IsOptionalStock(code.toStdWString()), code);
}

void StockMarketPlateTableWidget::ShowRightMenu(bool onOptional, const QString& symbol) {
  // The actions are connected once, when the menu is first built, so their handlers read the
  // symbol and the state from these members. Both must be set before exec, which runs until the
  // menu closes.
  m_menuSymbol = symbol;
  m_onOptional = onOptional;
  if (!m_menu) {
    m_menu = new QMenu(this);
    m_menu->setObjectName("StockMarketRightMenu");
    m_detailsAction = new QAction(QIcon(":/optional/Resources/optional/stock_details.png"), "查看详情报价", m_menu);
    connect(m_detailsAction, &QAction::triggered, this, [this] { OpenSymbol(m_menuSymbol); });
    m_optionalAction = new QAction("添加自选", m_menu);
    connect(m_optionalAction, &QAction::triggered, this, &StockMarketPlateTableWidget::ToggleOptional);
    m_menu->addAction(m_detailsAction);
    m_menu->addAction(m_optionalAction);
  }
  if (onOptional) {
    m_optionalAction->setText("删除自选");
    m_optionalAction->setIcon(QIcon(":/optional/Resources/optional/stock_delete.png"));
  } else {
    m_optionalAction->setText("添加自选");
    m_optionalAction->setIcon(QIcon(":/optional/Resources/optional/stock_add.png"));
  }
  m_menu->exec(QCursor::pos());
}

bool StockMarketPlateTableWidget::ConfirmRemoval(QWidget* anchor) {
  DeletePromptStruct prompt;
  prompt.title = "删除自选股";
  prompt.content = "确定将所选择的股票从全部的自选股分组中删除吗？";
  prompt.okText = "是";
  prompt.cancelText = "否";
  prompt.showCheck = true;
  prompt.key = "UserDeleteOptiaonalTag";
  DeletePromptMessage* dialog = DeletePromptMessage::Instance(anchor);
  dialog->SetPromptMessage(prompt);
  // Any result other than 1 counts as a refusal, and the callers then leave the watch-list as it
  // is.
  return dialog->PromptExec() == 1;
}

void StockMarketPlateTableWidget::ToggleOptional() {
  // Copied to a local because the member may change, or go with the widget, while the prompt runs.
  // Whether to add or remove follows the state stored when the menu opened.
  const std::wstring symbol = m_menuSymbol.toStdWString();
  if (symbol.empty()) return;
  if (!m_onOptional) {
    if (IUserOptionalStock* account = m_services.watchList()) account->AddStockSymbol(symbol);
    return;
  }
  // The prompt runs its own loop; the widget may be gone after it.
  const QPointer<StockMarketPlateTableWidget> alive(this);
  // The order matters: the prompt runs first and only then is the pointer tested, before
  // m_services, a member, is used again.
  if (!ConfirmRemoval(this) || !alive) return;
  if (IUserOptionalStock* account = m_services.watchList()) account->RemoveStockSymbol(symbol);
}

void StockMarketPlateTableWidget::AddOptionalStock() {
  if (!m_table) return;
  const std::wstring code = GetRowSymbol(m_table->currentIndex(), 0).toStdWString();
  IUserOptionalStock* account = m_services.watchList();
  // With no row selected, no account or a symbol already listed, nothing is added.
  if (code.empty() || !account || account->IsOptionalStock(code)) return;
  account->AddStockSymbol(code);
}

void StockMarketPlateTableWidget::DeleteOptionalStock(QWidget* parent) {
  if (!m_table) return;
  const QModelIndex current = m_table->currentIndex();
  if (m_optionModel) m_optionModel->SetCurrentRow(current.row());
  // The code is read before the prompt, since rows may move while it is open and the index could
  // then mean another stock.
  const std::wstring code = GetRowSymbol(current, 0).toStdWString();
  IUserOptionalStock* account = m_services.watchList();
  if (code.empty() || !account || !account->IsOptionalStock(code)) return;
  if (!ConfirmRemoval(parent)) return;
  // The user centre may have been torn down while the prompt was up.
  if (IUserOptionalStock* now = m_services.watchList()) now->RemoveStockSymbol(code);
}

void StockMarketPlateTableWidget::OnOptionalRow(int row) {
  // Stored before the visibility test, so a hidden table still learns its row and ShowHandling
  // selects it at the next show. A negative row means there is no stock to select.
  m_optionalCurrentRow = row;
  if (!isVisible() || !m_table) return;
  if (row < 0) {
    emit ClickStock(kPlateIndexSymbol, kIndexName);
    return;
  }
  m_table->SetInitSelectRow(row);
}

// ---- switching the list ----

void StockMarketPlateTableWidget::SetStockType(int stockType) {
  // Setting the present type again returns here, which keeps the selection and avoids reloading
  // the list.
  if (!m_stockModel || stockType == m_stockType) return;
  // Raised before the model switches, so a show timer firing in between does not report a row of
  // the list being left. MarkFirstRow lowers it.
  m_firstRowPending = true;
  m_stockType = stockType;
  m_table->ResetView();
  m_stockModel->SetStockType(stockType);
  m_table->SetCustomModel(m_stockModel, nullptr, kMarketFrozenColumns);
}

// Follows the same steps as SetStockType, in the same order: flag, stored type, view reset, model
// switch, model handed back to the table.
void StockMarketPlateTableWidget::SetPlateType(int plateType) {
  if (!m_plateModel || plateType == m_plateType) return;
  m_firstRowPending = true;
  m_plateType = plateType;
  m_table->ResetView();
  m_plateModel->SetPlateType(plateType);
  m_table->SetCustomModel(m_plateModel, nullptr, kMarketFrozenColumns);
}

// ---- showing and hiding ----

void StockMarketPlateTableWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_stockModel)
    if (IStockMarket* subject = m_services.stockTable()) subject->Resume(m_stockModel, true);
  if (m_plateModel)
    if (IPlateMarket* subject = m_services.plateTable()) subject->Resume(m_plateModel, true);
  if (m_detailsModel)
    if (IPlateStockMarket* subject = m_services.plateStocks()) subject->Resume(m_detailsModel, true);
  if (m_optionModel)
    if (IOptionalStockMarket* subject = m_services.watchListQuotes()) subject->Resume(m_optionModel, true);
  ShowHandling();
}

void StockMarketPlateTableWidget::ShowHandling() {
  if (!m_table) return;
  // Only a watch-list without a remembered row takes this way out, and it starts no timer because
  // there is no row to report.
  if (m_optionModel && m_optionalCurrentRow < 0) {
    emit ClickStock(kPlateIndexSymbol, kIndexName);
    return;
  }
  m_table->SetInitSelectRow(m_optionalCurrentRow);
  // Created once and restarted at each show, so hiding and showing within 40 ms gives one report.
  // The pending flag is read when the timer fires, not when it starts.
  if (!m_showTimer) {
    m_showTimer = new QTimer(this);
    m_showTimer->setObjectName("ShowReportTimer");
    m_showTimer->setSingleShot(true);
    connect(m_showTimer, &QTimer::timeout, this, [this] {
      if (!m_firstRowPending) ReportCurrentRow();
    });
  }
  m_showTimer->start(kShowReportMs);
}

// Must mirror showEvent model for model; one left out here would stay resumed while the widget is
// hidden.
void StockMarketPlateTableWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (m_stockModel)
    if (IStockMarket* subject = m_services.stockTable()) subject->Pause(m_stockModel);
  if (m_plateModel)
    if (IPlateMarket* subject = m_services.plateTable()) subject->Pause(m_plateModel);
  if (m_detailsModel)
    if (IPlateStockMarket* subject = m_services.plateStocks()) subject->Pause(m_detailsModel);
  if (m_optionModel)
    if (IOptionalStockMarket* subject = m_services.watchListQuotes()) subject->Pause(m_optionModel);
}
