/*
 * Shows the user's stock list under a search line and offers matches in a floating preview. Typing
 * runs through TextChanged, which filters the search rows and shows either the preview or the "no
 * result" label at the bar's lower edge. A click in the list or the preview makes that symbol
 * current and then emits a signal. The two floating windows are separate top-level windows, so
 * this widget itself has to move and hide them, partly through an event filter on the whole
 * application.
 */
#include "marketviews/search/SelfStocksWidget.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

#include "common/MarketStatus.h"
#include "marketviews/search/StockList.h"
#include "marketviews/search/StockSearch.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"

namespace {

const Qt::WindowFlags kFloating = Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint;
constexpr int kPreviewWidth = 230;
constexpr int kPreviewMaxHeight = 210;

// Presses on a window's frame or title bar arrive as non-client events and count too.
bool IsPress(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::NonClientAreaMouseButtonPress;
}

// Compares in screen coordinates, since the widgets tested lie in different windows. A null widget
// contains nothing.
bool Contains(const QWidget* widget, const QPoint& global) {
  return widget && QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(global);
}

}  // namespace

SelfStocksWidget::SelfStocksWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  // Has to come before the filter and the state handler below, which use the edit, the table and
  // both floating windows without null checks.
  InitializeUI();
  setObjectName("SelfStocksWidget");
  // Presses elsewhere, the window's moves and the application's
  // deactivation reach the preview whichever window they come to.
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) return;
    const QPoint cursor = QCursor::pos();
    // A floating window under the cursor stays open when the application loses activation; the
    // other one is hidden.
    if (!Contains(m_preview.get(), cursor)) m_preview->hide();
    if (!Contains(m_noResult.get(), cursor)) m_noResult->hide();
  });
}

// The filter goes first, as the floating windows it uses are destroyed right after this body.
SelfStocksWidget::~SelfStocksWidget() { qApp->removeEventFilter(this); }

void SelfStocksWidget::InitializeUI() {
  auto* own = new QVBoxLayout(this);
  own->setSpacing(0);
  own->setContentsMargins(0, 0, 0, 0);
  auto* background = new QWidget(this);
  background->setObjectName("StockListBg");
  auto* column = new QVBoxLayout(background);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  own->addWidget(background);

  m_bar = new QWidget(background);
  m_bar->setObjectName("StockListTitle");
  m_bar->setFixedHeight(25);
  auto* row = new QHBoxLayout(m_bar);
  row->setSpacing(0);
  row->setContentsMargins(10, 3, 10, 0);
  auto* button = new QPushButton(m_bar);
  button->setObjectName("StockListSearchButton");
  button->setFixedSize(18, 18);
  m_edit = new SearchEdit(m_bar);
  m_edit->setObjectName("StockListSearchEdit");
  m_edit->setFixedHeight(18);
  m_edit->setContentsMargins(0, 0, 0, 0);
  m_edit->setPlaceholderText("搜索代码/名称");
  // The action starts without an icon; TextChanged gives it one while there is text to clear.
  m_clear = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
  connect(m_clear, &QAction::triggered, m_edit, &QLineEdit::clear);
  connect(m_edit, &QLineEdit::textChanged, this, &SelfStocksWidget::TextChanged);
  row->addWidget(button);
  row->addWidget(m_edit, 1);

  m_list = new StockList(m_services, background);
  column->addWidget(m_bar, 0);
  column->addWidget(m_list, 1);
  connect(m_list, &StockList::RowClicked, this, [this](const QString& code) {
    // The symbol is made current before the signal, so receivers already find the new one.
    MakeCurrent(code);
    emit RowClicked(code);
  });

  // Without a parent widget Qt does not delete this window, so the unique_ptr owns it. It also
  // takes the table with it, before the models, which are children of this widget.
  m_preview = std::make_unique<QWidget>(nullptr, kFloating);
  m_preview->setObjectName("StockPreviewWidget");
  m_preview->setStyleSheet("QTableView{border:0;}");
  m_preview->setFixedWidth(kPreviewWidth);
  auto* previewLayout = new QVBoxLayout(m_preview.get());
  previewLayout->setSpacing(0);
  previewLayout->setContentsMargins(0, 0, 0, 0);

  m_source = new QStandardItemModel(this);
  m_proxy = new StockSortFilterProxyModel(this);
  m_table = new StockTableView(m_source, m_preview.get());
  m_table->horizontalHeader()->hide();
  m_table->verticalHeader()->hide();
  m_table->setShowGrid(false);
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setMouseTracking(true);
  previewLayout->addWidget(m_table);
  connect(m_table, &StockTableView::RowClicked, this, [this](const QString& code) {
    if (code.isEmpty()) return;
    MakeCurrent(code);
    // Clearing the edit runs TextChanged with an empty text, which hides the preview before the
    // choice is announced.
    m_edit->clear();
    emit SearchRowChosen(code);
  });

  m_noResult = std::make_unique<QLabel>("未搜索到相关股票", nullptr, kFloating);
  m_noResult->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_noResult->setStyleSheet("QLabel{background:#23272d;font-size:12px;padding-left:2px;color:#8fa2ad;}");
  m_noResult->setFixedSize(kPreviewWidth, 26);

  // Shares, plates and indexes share one source model, so a single filter searches them all. The
  // lists are read only here, during construction.
  InitiAStock(stock::kAllAShares);
  InitiPStock(stock::kIndustryPlate);
  InitiPStock(stock::kConceptPlate);
  InitiIStock(stock::kShanghaiIndex);
  InitiIStock(stock::kShenzhenIndex);

  AttachSearchModel(m_table, m_source, m_proxy);
}

// Without the stock service no rows are added, and the search has nothing to match.
void SelfStocksWidget::InitiAStock(stock::StockType type) {
  if (IStockCommon* common = m_services.stockCommon()) AppendSearchRows(m_source, common->GetStocks(type));
}

void SelfStocksWidget::InitiPStock(stock::PlateType type) {
  if (IStockCommon* common = m_services.stockCommon()) AppendSearchRows(m_source, common->GetPlates(type));
}

void SelfStocksWidget::InitiIStock(stock::IndexType type) {
  if (IStockCommon* common = m_services.stockCommon()) AppendSearchRows(m_source, common->GetIndexes(type));
}

void SelfStocksWidget::MakeCurrent(const QString& code) {
  ICurrentStock* current = m_services.currentStock();
  if (!current || code.isEmpty()) return;
  const std::wstring symbol = code.toStdWString();
  // Plates have their own setter; every other kind of symbol, indexes included, goes through
  // SetCurrentStock.
  if (stock::CheckSymbol(symbol.c_str()) == stock::kPlateSymbol)
    current->SetCurrentPlate(symbol, 0);
  else
    current->SetCurrentStock(symbol, 0);
}

void SelfStocksWidget::DeleteSelectedStock() {
  if (m_list) m_list->DeleteSotck();
}

void SelfStocksWidget::TextChanged(const QString& text) {
  // The filter is applied first because the row count read below decides which window is shown.
  m_proxy->SetFilterContent(text);
  if (text.isEmpty()) {
    m_preview->hide();
    m_noResult->hide();
    m_clear->setIcon(QIcon());
    return;
  }
  m_clear->setIcon(QIcon(":/optional/Resources/optional/sotck_search_close_normal.png"));
  // The floating windows are placed in screen coordinates, so the bar's lower left corner is
  // converted.
  const QPoint corner = m_bar->mapToGlobal(QPoint(0, m_bar->height()));
  m_preview->move(corner);
  const int rows = m_proxy->rowCount();
  if (rows > 0) {
    m_noResult->hide();
    const int rowHeight = std::max(m_table->rowHeight(0), 1);
    // The preview shrinks to its rows up to the limit: with rows 30 pixels high, 5 matches take
    // 150 pixels, while 10 would need 300 and get 210, the rest being reached by scrolling.
    m_preview->setFixedHeight(std::min(rowHeight * rows, kPreviewMaxHeight));
    m_table->scrollToTop();
    m_table->SetHoverRow(0, true);
    m_preview->show();
  } else {
    m_preview->hide();
    m_noResult->move(corner);
    m_noResult->show();
  }
}

// Runs for a hidden preview too, which does no harm to its position, as TextChanged places it anew
// before showing it.
void SelfStocksWidget::NativeParentWindowMove() {
  if (m_preview) m_preview->move(m_bar->mapToGlobal(QPoint(0, m_bar->height() - 2)));
}

// Hiding this widget does not hide separate top-level windows, so they are closed by hand.
void SelfStocksWidget::hideEvent(QHideEvent* event) {
  if (m_preview) m_preview->hide();
  if (m_noResult) m_noResult->hide();
  QWidget::hideEvent(event);
}

// Qt sends this only when the widget moves within its parent. A move of the enclosing window comes
// through ApplicationEvent instead.
void SelfStocksWidget::moveEvent(QMoveEvent* event) {
  NativeParentWindowMove();
  QWidget::moveEvent(event);
}

// One filter, on the application: it also sees the search edit's keys, once.
bool SelfStocksWidget::eventFilter(QObject* watched, QEvent* event) {
  // The focus is in the edit while matches are shown in another window, so the table is handed
  // each key here. The event still goes on to the edit.
  if (watched == m_edit && event->type() == QEvent::KeyPress)
    m_table->HandleSearchKey(static_cast<QKeyEvent*>(event)->key());
  ApplicationEvent(watched, event);
  return QWidget::eventFilter(watched, event);
}

// Keeps the floating windows in step with the rest of the application and consumes nothing: each
// path returns false, so a press still reaches what it hit.
bool SelfStocksWidget::ApplicationEvent(QObject* watched, QEvent* event) {
  // When this widget is itself the window, moveEvent already covers the move.
  if (event->type() == QEvent::Move && watched->isWidgetType() && watched == window() && window() != this) {
    NativeParentWindowMove();
  } else if (IsPress(event->type()) && (m_preview->isVisible() || m_noResult->isVisible())) {
    const QPoint point = static_cast<QMouseEvent*>(event)->globalPos();
    // A press in the search edit leaves the matches open, so the user can place the cursor and go
    // on typing.
    if (Contains(m_edit, point)) return false;
    if (!Contains(m_preview.get(), point)) m_preview->hide();
    if (!Contains(m_noResult.get(), point)) m_noResult->hide();
  }
  return false;
}
