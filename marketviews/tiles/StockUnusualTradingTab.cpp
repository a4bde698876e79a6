/*
 * Shows the listed trading days of the current stock and, for the selected day, one block per
 * record with its buying and selling seats. A stock change clears the old data, puts up the notice
 * and asks for the new list; an answer is copied, posted to the GUI thread and taken only if it is
 * for the stock now set. ApplyTradingInfo and SelectDate choose the day, and RefreshRows draws the
 * page from it. Data that arrives while the tab is hidden is stored and drawn by showEvent.
 */
#include "marketviews/tiles/StockUnusualTradingTab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

#include "widgets/controls/ControlOperater.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

const char kBuyColor[] = "color:#ff3758";
const char kSellColor[] = "color:#08f3b3";

QLabel* Header(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setMinimumHeight(40);
  label->setAlignment(Qt::AlignLeft | Qt::AlignJustify);
  return label;
}

// Builds the header row; FillGrid puts the seats below it from row 1. The grid has no parent until
// addLayout takes it. The seat column gets twice the stretch of each number column.
QGridLayout* SeatGrid(QWidget* parent, const char* seat, const char* seatName, const char* amount,
                      const char* amountName, const char* ratioName) {
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->addWidget(Header(QString::fromUtf8(seat), seatName, parent), 0, 0);
  grid->addWidget(Header(QString::fromUtf8(amount), amountName, parent), 0, 1);
  grid->addWidget(Header(QString::fromUtf8("总成交占比"), ratioName, parent), 0, 2);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  return grid;
}

}  // namespace

// ---- one block ----

StockUnusualTradingItemWidget::StockUnusualTradingItemWidget(QWidget* parent) : QWidget(parent) {
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  m_title = new QLabel(this);
  m_title->setFixedHeight(30);
  m_title->setAlignment(Qt::AlignCenter);
  m_buyer = SeatGrid(this, "买入营业部", "StockUnusualTradingItemWidget_BuyerLabel", "买入金额(万)",
                     "StockUnusualTradingItemWidget_AmountLabel", "StockUnusualTradingItemWidget_BuyRatioLabel");
  m_seller = SeatGrid(this, "卖出营业部", "StockUnusualTradingItemWidget_SellerLabel", "卖出金额(万)",
                      "StockUnusualTradingItemWidget_SellAmountLabel", "StockUnusualTradingItemWidget_SellRatioLabel");
  m_layout->addWidget(m_title);
  m_layout->addLayout(m_buyer);
  m_layout->addLayout(m_seller);
  m_layout->addStretch(1);
  m_layout->addStretch(1);
}

// ---- the tab ----

CStockUnusualTradingWidget::CStockUnusualTradingWidget(QWidget* parent, const stock::InfoServices& services)
    : QWidget(parent), m_services(services), m_gui(this) {
  setObjectName("CStockUnusualTradingWidget_thisWidget");
  m_layout = new QVBoxLayout;
  m_layout->setContentsMargins(10, 10, 10, 10);
  m_layout->setSpacing(0);
  m_dates = new QComboBox(this);
  m_dates->setFixedSize(100, 25);
  // This signal fires for the user's choices alone, so RefreshRows can clear and refill the box
  // without coming back into SelectDate.
  connect(m_dates, QOverload<int>::of(&QComboBox::activated), this, &CStockUnusualTradingWidget::SelectDate);
  // The layout order is date box at 0, blocks from 1, stretch last; RefreshRows relies on it when
  // it inserts at 1.
  m_layout->addWidget(m_dates);
  auto* first = new StockUnusualTradingItemWidget(this);
  m_blocks.push_back(first);
  m_layout->addWidget(first);
  m_layout->addStretch(1);
  m_layoutWidget = new QWidget(this);
  m_layoutWidget->setObjectName("StockUnusualTradingWidget_LayoutWidget");
  // Setting the layout moves the date box and the first block from this widget into the scrolled
  // one.
  m_layoutWidget->setLayout(m_layout);
  m_scrollArea = new QScrollArea(this);
  m_scrollArea->setObjectName("StockUnusualTradingWidget_scrollArea");
  m_scrollArea->setWidgetResizable(true);
  m_scrollArea->setWidget(m_layoutWidget);
  m_notice = new QLabel(QString::fromUtf8("暂无信息"), this);
  m_notice->setObjectName("CStockUnusualTradingWidget_Notice");
  m_notice->setStyleSheet("QLabel{background-color:#141617;font-size:16px;color:#8fa2ad;}");
  m_notice->setAlignment(Qt::AlignCenter);
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_stack->setSpacing(0);
  m_stack->addWidget(m_scrollArea);
  m_stack->addWidget(m_notice);
  m_stack->setCurrentIndex(1);

  m_current = m_services.currentStock();
  if (m_current) m_current->Attach(this);
  m_subject = m_services.unusualTrading();
  if (m_subject) m_subject->Attach(this);
}

CStockUnusualTradingWidget::~CStockUnusualTradingWidget() {
  // A subject that the services no longer hand out is compared but not followed.
  if (m_subject && m_services.unusualTrading() == m_subject) m_subject->Detach(this);
  if (m_current && m_services.currentStock() == m_current) m_current->Detach(this);
}

// Gives the amount in units of ten thousand with two decimals. Anything below 1 is cut first, then
// whole units and remainder are added: 12345678.9 becomes 1234 + 0.5678 and shows as "1234.57".
QString CStockUnusualTradingWidget::FormatWan(double amount) {
  const long long v = static_cast<long long>(amount);
  const double value = static_cast<double>(v / 10000) + static_cast<double>(v % 10000) / 10000.0;
  return QString::number(value, 'f', 2);
}

// Gives amount as a percentage of total, rounded by adding half a hundredth and cutting the rest:
// 2 of 3 is 66.6667, then 66.6717, cut to 6667 hundredths, "66.67%". A total of zero, infinity or
// NaN gives "--".
QString CStockUnusualTradingWidget::FormatShare(double amount, double total) {
  if (total == 0 || !std::isfinite(total)) return QStringLiteral("--");
  const double x = amount * 100 / total;
  const double rounded = static_cast<double>(static_cast<long long>((x + 0.005) * 1000 / 10)) / 100;
  return QString::number(rounded, 'f', 2) + "%";
}

void CStockUnusualTradingWidget::OnUpdate(const CurrentStockItem& item) {
  if (item.symbol.empty()) return;
  const std::wstring code = item.symbol;
  lumisk::PostToGui(m_gui, [this, code] { SetSymbol(code); });
}

void CStockUnusualTradingWidget::OnUpdate(const StockUnusualTradingInfo& info) {
  // Dropping an empty list here is what lets ApplyTradingInfo call front() unchecked.
  if (info.list.empty()) return;
  StockUnusualTradingInfo copy = info;
  lumisk::PostToGui(m_gui, [this, copy] { ApplyTradingInfo(copy); });
}

// m_selectedDay keeps its old value, but RefreshRows does not reach it while m_days is empty.
void CStockUnusualTradingWidget::ClearTradingInfo() {
  m_code.clear();
  m_selectedDate.clear();
  m_dateList.clear();
  m_dayAmount = 0;
  m_days.clear();
}

// The order matters: clearing empties m_code too, so the new code is stored after it, and before
// the fetch so that the answer can be matched against it.
void CStockUnusualTradingWidget::SetSymbol(const std::wstring& code) {
  ClearTradingInfo();
  m_stack->setCurrentIndex(1);
  m_code = code;
  if (IStockUnusualTrading* subject = m_services.unusualTrading()) subject->FetchStockUnusualTrading(code);
}

void CStockUnusualTradingWidget::ApplyTradingInfo(const StockUnusualTradingInfo& info) {
  if (info.stock != m_code) return;
  m_days = info.list;
  // Each accepted answer goes back to the first day in the list, even if the user had picked
  // another.
  m_selectedDay = m_days.front();
  m_selectedDate = m_selectedDay.key;
  m_dayAmount = m_selectedDay.amt;
  m_dateList.clear();
  for (const UnusualTradingGroup& day : m_days) m_dateList.push_back(day.key);
  m_scrollArea->verticalScrollBar()->setValue(m_scrollArea->verticalScrollBar()->minimum());
  if (isVisible()) RefreshRows();
}

void CStockUnusualTradingWidget::SelectDate(int index) {
  const QString text = m_dates->itemText(index);
  if (text.isEmpty()) return;
  m_selectedDate = text.toStdWString();
  // The box was filled from the day keys, so its text finds the day again. The day's total is
  // taken along because each seat's share is worked out from it.
  for (const UnusualTradingGroup& day : m_days) {
    if (day.key == m_selectedDate) {
      m_selectedDay = day;
      m_dayAmount = day.amt;
      break;
    }
  }
  RefreshRows();
}

void CStockUnusualTradingWidget::FillGrid(QGridLayout* grid, const std::vector<UnusualTradingSeat>& seats,
                                          bool buy) {
  // Row 0 holds the headers and stays. Going from the last row up leaves the numbers of the rows
  // still to be removed unchanged.
  for (int row = grid->rowCount() - 1; row >= 1; --row) ControlOperater::removeRow(grid, row, true);
  const char* color = buy ? kBuyColor : kSellColor;
  // The label is created under this widget and moves to the block when the grid takes it. A null
  // sheet leaves its colour to the inherited style.
  auto cell = [this, grid](const QString& text, int row, int column, const char* sheet) {
    auto* label = new QLabel(this);
    FennimorUtil::SetPlainText(label, text);
    label->setMargin(5);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (sheet) label->setStyleSheet(sheet);
    grid->addWidget(label, row, column);
  };
  // A side without seats still gets one row of dashes under its headers.
  if (seats.empty()) {
    cell("--", 1, 0, nullptr);
    cell("--", 1, 1, color);
    cell("--", 1, 2, color);
    return;
  }
  int row = 1;
  for (const UnusualTradingSeat& seat : seats) {
    const double amount = buy ? seat.buy : seat.sell;
    cell(QString::fromStdWString(seat.name), row, 0, nullptr);
    cell(FormatWan(amount), row, 1, color);
    cell(FormatShare(amount, m_dayAmount), row, 2, color);
    ++row;
  }
}

// Blocks are pooled: with 3 blocks and 2 records all three are hidden, two are filled and shown,
// and the third waits for a day with more records.
void CStockUnusualTradingWidget::RefreshRows() {
  if (m_days.empty()) {
    m_stack->setCurrentIndex(1);
    return;
  }
  m_stack->setCurrentIndex(0);
  m_layoutWidget->setVisible(true);
  m_dates->clear();
  for (const std::wstring& date : m_dateList) m_dates->addItem(QString::fromStdWString(date));
  // Refilling an empty box selects its first entry, so the selected date has to be set again.
  m_dates->setCurrentText(QString::fromStdWString(m_selectedDate));
  for (StockUnusualTradingItemWidget* block : m_blocks) block->hide();
  const std::size_t n = m_selectedDay.list.size();
  // A day without records leaves just the date box on the page.
  if (n == 0) return;
  while (m_blocks.size() < n) {
    auto* block = new StockUnusualTradingItemWidget(this);
    m_blocks.push_back(block);
    m_layout->insertWidget(1, block);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const UnusualTradingRecord& record = m_selectedDay.list[k];
    StockUnusualTradingItemWidget* block = m_blocks[k];
    FennimorUtil::SetPlainText(block->TitleLabel(), QString::fromStdWString(record.msg));
    FillGrid(block->BuyerGrid(), record.buyer, true);
    FillGrid(block->SellerGrid(), record.seller, false);
    block->show();
  }
}

bool CStockUnusualTradingWidget::NoticeShown() const { return m_stack->currentIndex() == 1; }

void CStockUnusualTradingWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_notice->setGeometry(0, 0, width(), height());
}

void CStockUnusualTradingWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // ApplyTradingInfo skips drawing while the tab is invisible, so its rows are made now; with no
  // days this puts up the notice.
  RefreshRows();
}
