/*
 * Shows the five best ask and bid levels side by side, asks in columns 0 to 3 and bids in columns
 * 4 to 7. The model observes the quote subject, drops answers that do not belong to its symbol and
 * posts the rest to the GUI thread, where a model reset shows them. Its symbol comes from the
 * current stock when it follows that, otherwise from SetStock. The widget builds the fixed-size
 * table, marks the clicked half row and pauses the quotes while it is hidden.
 */
#include "marketviews/handicap/StockFiveBuySellWidget.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "common/MarketStatus.h"
#include "marketviews/Format.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"
#include "widgets/table/CustomHeaderView.h"
#include "widgets/table/CustomTableDelegate.h"
#include "widgets/table/CustomTableView.h"

namespace {

const int kRows = 5;
const int kColumns = 8;
// The widths add up to 353, the fixed width of the table and its title: 177 for the ask half and
// 176 for the bid half.
const int kWidths[kColumns] = {55, 55, 55, 12, 55, 55, 55, 11};
const char kPlainColor[] = "#8fa2ad";
const char kMarkColor[] = "#102848";
const char kBackColor[] = "#141617";

template <class T>
bool Has(const std::vector<TrendField<T>>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size());
}

QString PriceText(const std::vector<TrendField<float>>& list, int i) {
  // Written as !(value > 0) so that a NaN also ends up as a dash, along with zero and negative
  // prices.
  if (!Has(list, i) || !list[i].valid || !(list[i].value > 0)) return QStringLiteral("-");
  return stock::FormatPrice(list[i].value);
}

QString VolumeText(const std::vector<TrendField<std::uint32_t>>& list, int i) {
  if (!Has(list, i) || !list[i].valid || list[i].value == 0) return QStringLiteral("-");
  return stock::FormatVolume(static_cast<double>(list[i].value), false);
}

}  // namespace

FiveBuySellModel::FiveBuySellModel(const shell::Services& services, bool followCurrentStock, QObject* parent)
    : StockModel(services, parent), m_follow(followCurrentStock) {
  if (m_follow) {
    if (ICurrentStock* current = m_services.currentStock()) {
      current->Attach(CurrentObserver());
      current->Init();
    }
  }
  if (ISingleStockMarket* quotes = m_services.quotes()) quotes->Attach(QuoteObserver());
  SetDefaultColor(QColor(kPlainColor));
  // The asks are labelled from level five down to one and the bids from one to five, so the best
  // ask is in the bottom row and the best bid in the top row.
  m_labels[0] = QStringList{"卖五", "卖四", "卖三", "卖二", "卖一"};
  m_labels[4] = QStringList{"买一", "买二", "买三", "买四", "买五"};
  SetColumnCount(kColumns);
  SetRowCount(kRows);
  SetLastRow(kRows);
  // No book until the first stock quote.
  m_item.buy_volumes.clear();
  m_item.sell_volumes.clear();
}

FiveBuySellModel::~FiveBuySellModel() {
  if (m_follow) {
    if (ICurrentStock* current = m_services.currentStock()) current->Detach(CurrentObserver());
  }
  // Mirrors the constructor: the quote observer was attached in either case, the current stock
  // observer just when following.
  if (ISingleStockMarket* quotes = m_services.quotes()) quotes->Detach(QuoteObserver());
}

void FiveBuySellModel::SetStock(const std::wstring& symbol) {
  // A following model takes its symbol from the current stock alone, so an outside symbol must not
  // replace the key.
  if (m_follow) return;
  ISingleStockMarket* quotes = m_services.quotes();
  if (!quotes) return;
  quotes->SetKey(QuoteObserver(), symbol);
  // While paused, the new key is stored but no refresh is asked for.
  if (!quotes->IsPaused(QuoteObserver())) quotes->Refresh();
}

void FiveBuySellModel::OnUpdate(const StockMarketItem& item) {
  ISingleStockMarket* quotes = m_services.quotes();
  std::wstring key;
  // After a change of symbol an answer for the previous one can still arrive; its symbol differs
  // from the key and it is dropped. If no key can be read, the item is let through.
  if (quotes && quotes->GetKey(QuoteObserver(), &key) && key != item.symbol) return;  // a late answer
  if (item.type != stock::kStockSymbol) return;
  // The item is captured by value because the reference may no longer be valid when the posted
  // call runs.
  lumisk::PostToGui(Guard(), [this, item] { OnQuoteData(item); });
}

void FiveBuySellModel::OnUpdate(const CurrentStockItem& item) {
  ISingleStockMarket* quotes = m_services.quotes();
  if (!quotes) return;
  // The key changes at once, so answers for the old symbol are rejected from here on; the refresh
  // is left to the GUI thread, which asks for the subject anew.
  quotes->SetKey(QuoteObserver(), item.symbol);
  lumisk::PostToGui(Guard(), [this] {
    ISingleStockMarket* subject = m_services.quotes();
    if (subject && !subject->IsPaused(QuoteObserver())) subject->Refresh();
  });
}

void FiveBuySellModel::OnQuoteData(const StockMarketItem& item) {
  // The previous close is in place before the reset repaints the colours.
  m_preClose = item.preclose.valid ? item.preclose.value : 0;
  beginResetModel();
  m_item = item;
  endResetModel();
}

// Stores the mark without a signal, so the caller has to repaint the rows concerned.
void FiveBuySellModel::SetClickedIndex(const QModelIndex& index, bool marked) {
  m_clicked = index;
  m_marked = marked;
}

QString FiveBuySellModel::GetItemText(int row, int column) const {
  if (row < 0 || column < 0) return QString();
  if (column == 0 || column == 4) {
    auto it = m_labels.find(column);
    return it != m_labels.end() && row < it->second.size() ? it->second[row] : QString();
  }
  const int asks = static_cast<int>(m_item.sell_prices.size());
  if (m_item.buy_volumes.empty() && m_item.sell_volumes.empty()) return QStringLiteral("-");
  if (row >= asks || row >= static_cast<int>(m_item.buy_prices.size()) ||
      row >= static_cast<int>(m_item.sell_volumes.size()) || row >= static_cast<int>(m_item.buy_volumes.size()))
    return QStringLiteral("-");
  // Each list is checked on its own: the ask level counts from the end of
  // the ask prices, which may be longer than the ask volumes.
  const int ask = asks - 1 - row;
  switch (column) {
    case 1: return PriceText(m_item.sell_prices, ask);
    case 2: return VolumeText(m_item.sell_volumes, ask);
    case 5: return PriceText(m_item.buy_prices, row);
    case 6: return VolumeText(m_item.buy_volumes, row);
    default: return QString();
  }
}

QFont FiveBuySellModel::GetItemFont(int, int column) const {
  QFont font;
  font.setPixelSize(12);
  font.setBold(column != 0 && column != 4);
  return font;
}

QColor FiveBuySellModel::GetItemColor(int row, int column) const {
  double price = 0;
  bool priced = false;
  const int asks = static_cast<int>(m_item.sell_prices.size());
  if (column == 5 && row >= 0 && row < static_cast<int>(m_item.buy_prices.size())) {
    price = m_item.buy_prices[row].value;
    priced = true;
  } else if (column == 1 && row >= 0 && row < asks) {
    // Uses the same reversed index as GetItemText, so the colour belongs to the price shown in
    // that cell.
    price = m_item.sell_prices[asks - 1 - row].value;
    priced = true;
  }
  // With a previous close of 10.00, a price of 10.20 takes the rise colour and 9.80 the fall
  // colour; an equal price keeps the default, as do the other columns.
  if (priced && price > m_preClose) return GetRiseColor();
  if (priced && price < m_preClose) return GetFallColor();
  return DefaultColor();
}

QVariant FiveBuySellModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::BackgroundRole) return StockModel::data(index, role);
  // The mark covers half a row: a click in column 5 colours columns 4 to 7, a click in column 2
  // columns 0 to 3. Only row and column of the stored index are compared, so the mark outlives a
  // model reset.
  const bool marked = m_marked && m_clicked.isValid() && index.row() == m_clicked.row() &&
                      (m_clicked.column() > 3 ? index.column() >= 4 : index.column() <= 3);
  return QColor(marked ? kMarkColor : kBackColor);
}

StockFiveBuySellWidget::StockFiveBuySellWidget(const shell::Services& services, bool followCurrentStock, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("FiveBuySell");
  // The view has to exist before InitializeModel attaches the model to it.
  InitializeUI();
  InitializeModel(followCurrentStock);
}

StockFiveBuySellWidget::~StockFiveBuySellWidget() = default;

void StockFiveBuySellWidget::InitializeUI() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* main = new QWidget(this);
  main->setObjectName("WidgetMain");
  outer->addWidget(main);
  auto* column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* title = new QWidget(main);
  title->setObjectName("WidgetTitle");
  title->setFixedSize(353, 22);
  auto* titleLayout = new QHBoxLayout(title);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->setSpacing(0);
  auto* sell = new QLabel(QString::fromUtf8("卖盘五档"), title);
  sell->setObjectName("SellLabel");
  sell->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  auto* line = new QWidget(title);
  line->setObjectName("LineWidget");
  line->setFixedWidth(1);
  auto* buy = new QLabel(QString::fromUtf8("买盘五档"), title);
  buy->setObjectName("BuyLabel");
  buy->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  titleLayout->addStretch(1);
  titleLayout->addWidget(sell);
  titleLayout->addStretch(1);
  titleLayout->addWidget(line);
  titleLayout->addStretch(1);
  titleLayout->addWidget(buy);
  titleLayout->addStretch(1);

  m_view = new CustomTableView(false, main);
  m_view->horizontalHeader()->setStretchLastSection(false);
  m_view->SetSelectionMode(QAbstractItemView::NoSelection);
  m_view->setContentsMargins(0, 0, 0, 0);
  m_view->SetHorizontalBar(false);
  m_view->SetVerticalBar(false);
  m_view->SetHorizontalHeaderVisible(false);
  m_view->SetVerticalHeadVisible(false);
  // Five rows of 30 fill the fixed height whatever the font would ask for.
  m_view->verticalHeader()->setMinimumSectionSize(1);
  m_view->SetDefaultRowHeight(30);
  m_view->setFixedSize(353, 150);
  m_view->SetHorizontalResizeMode(QHeaderView::Fixed);
  m_view->SetShowGrid(false);
  m_delegate = new CustomLineDelegate(m_view, this);
  m_delegate->SetColumnGrid(3);
  m_delegate->SetGridColor(QColor("#27232d"));
  m_view->SetItemDelegate(m_delegate);
  connect(m_view, &QAbstractItemView::clicked, this, &StockFiveBuySellWidget::ChangeCurrentBackColor);

  column->addWidget(title);
  column->addWidget(m_view);
}

void StockFiveBuySellWidget::InitializeModel(bool followCurrentStock) {
  m_model = new FiveBuySellModel(m_services, followCurrentStock, this);
  // Same colour as the plain cell background, so hovering does not stand out.
  m_model->SetHoverColor(QColor(kBackColor));
  m_view->SetCustomModel(m_model, nullptr, 0);
  // The widths come after the model, because the header has no sections to size before that.
  for (int c = 0; c < kColumns; ++c) m_view->SetColumWidth(c, kWidths[c]);
}

void StockFiveBuySellWidget::SetStock(const std::wstring& symbol) {
  if (m_model) m_model->SetStock(symbol);
}

void StockFiveBuySellWidget::RepaintRow(int row) {
  for (int c = 0; c < kColumns; ++c) m_view->update(m_model->index(row, c));
}

void StockFiveBuySellWidget::ChangeCurrentBackColor(const QModelIndex& index) {
  if (index == m_clicked) return;
  m_model->SetClickedIndex(index, false);
  // The previously marked row needs its own repaint to lose the mark, since the model sends no
  // change signal for it.
  if (m_clicked.isValid()) RepaintRow(m_clicked.row());
  m_model->SetClickedIndex(index, true);
  RepaintRow(index.row());
  // The widget keeps its own copy of the index, to ignore a repeated click and to find the old row
  // next time.
  m_clicked = index;
}

void StockFiveBuySellWidget::showEvent(QShowEvent* event) {
  if (m_model) {
    // Paired with the pause in hideEvent; the model tests the same paused state before it asks for
    // a refresh.
    if (ISingleStockMarket* quotes = m_services.quotes()) quotes->Resume(m_model->QuoteObserver(), true);
  }
  QWidget::showEvent(event);
}

void StockFiveBuySellWidget::hideEvent(QHideEvent* event) {
  if (m_model) {
    if (ISingleStockMarket* quotes = m_services.quotes()) quotes->Pause(m_model->QuoteObserver());
  }
  QWidget::hideEvent(event);
}
