/*
 * Draws the money flow of one symbol as a ring and two in/out bars, or a no-data label where flows
 * do not apply. SetStock picks the symbol, called directly or from current-stock updates in follow
 * mode, and makes it the key of the flow subscription. Flow items come back through OnUpdate and
 * end in UpdateInOut. Both OnUpdate overloads post their work to the GUI thread instead of
 * touching widgets themselves. Showing the widget resumes the subscription and hiding it pauses
 * it.
 */
#include "marketviews/chartside/CashFlow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "common/MarketStatus.h"
#include "marketviews/chartside/PieChart.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"

CashFlow::CashFlow(bool follow, IStockInOut* flows, ICurrentStock* current, QWidget* parent)
    : QWidget(parent), m_follow(follow), m_flows(flows), m_current(follow ? current : nullptr), m_guard(this) {
  setObjectName("Cash");
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* title = new QWidget(this);
  title->setObjectName("CashTitle");
  title->setFixedHeight(24);
  auto* titleLayout = new QHBoxLayout(title);
  titleLayout->setSpacing(0);
  titleLayout->setContentsMargins(15, 0, 0, 0);
  m_caption = new QLabel(QString::fromUtf8("资金流向(单位:万元)"), title);
  m_caption->setObjectName("CashTitleName");
  m_caption->setAlignment(Qt::AlignLeft | Qt::AlignHCenter);
  titleLayout->addWidget(m_caption);
  titleLayout->addStretch(1);
  m_chart = new PieChart(this);
  m_chart->setObjectName("CashContent");
  // The service keeps money flows of stocks only: an index or a plate says
  // so rather than show a ring of zeros.
  m_noData = new QLabel(QString::fromUtf8("暂无资金流向数据"), this);
  m_noData->setObjectName("CashNoData");
  m_noData->setAlignment(Qt::AlignCenter);
  m_noData->setStyleSheet("QLabel{background:#141617;color:#8fa2ad;font-size:12px;}");
  m_noData->hide();
  layout->addWidget(title);
  layout->addWidget(m_chart, 1);
  // Both widgets have stretch 1, but a hidden one takes no space, so whichever SetStock shows
  // fills the area below the title.
  layout->addWidget(m_noData, 1);
  setFixedHeight(250);

  if (m_flows) m_flows->Attach(FlowObserver());  // starts paused
  if (m_current) m_current->Attach(this);
}

CashFlow::~CashFlow() {
  if (m_current) m_current->Detach(this);
  // Waits for a delivery in progress; what it posted finds the guard empty.
  if (m_flows) m_flows->Detach(FlowObserver());
}

void CashFlow::OnUpdate(const CurrentStockItem& item) {
  if (!m_follow) return;
  const QString symbol = QString::fromStdWString(item.symbol);
  // The symbol is captured by value, since the item is only borrowed for the duration of this
  // call.
  lumisk::PostToGui(m_guard, [this, symbol] { SetStock(symbol); });
}

void CashFlow::OnUpdate(const StockInOutItem& item) {
  lumisk::PostToGui(m_guard, [this, item] { UpdateInOut(item); });
}

void CashFlow::SetStock(const QString& symbol) {
  if (symbol == m_symbol) return;
  // Set before the new key goes out, so that UpdateInOut already rejects items of the previous
  // symbol.
  m_symbol = symbol;
  const stock::SymbolType kind = stock::CheckSymbol(symbol.toStdWString().c_str());
  const bool flows = kind != stock::kIndexSymbol && kind != stock::kPlateSymbol;
  m_chart->setVisible(flows);
  m_noData->setVisible(!flows);
  if (!m_flows) return;
  m_flows->SetKey(FlowObserver(), symbol.toStdWString());
  // While paused only the key changes; showEvent resumes the subscription later with that key.
  if (!m_flows->IsPaused(FlowObserver())) m_flows->Refresh();
}

void CashFlow::showEvent(QShowEvent* event) {
  if (m_flows) m_flows->Resume(FlowObserver(), true);
  QWidget::showEvent(event);
}

void CashFlow::hideEvent(QHideEvent* event) {
  if (m_flows) m_flows->Pause(FlowObserver());
  QWidget::hideEvent(event);
}

void CashFlow::UpdateInOut(const StockInOutItem& item) {
  // An item posted before a symbol change can run after it; without this check it would paint the
  // old stock's amounts under the new one.
  if (QString::fromStdWString(item.symbol) != m_symbol) return;
  auto amount = [](std::uint64_t value) { return static_cast<double>(value); };
  // Amounts go in unscaled. The first argument names the slot, so a later item reuses slots 1 to 4
  // of the ring and 1 to 2 of the bars.
  m_chart->SetPieItem("1", amount(item.d1BigOut), QColor(8, 243, 179), QString::fromUtf8("主力流出"));
  m_chart->SetPieItem("2", amount(item.d1BigIn), QColor(255, 55, 88), QString::fromUtf8("主力流入"));
  m_chart->SetPieItem("3", amount(item.d1SmallIn), QColor(252, 103, 127), QString::fromUtf8("散户流入"));
  m_chart->SetPieItem("4", amount(item.d1SmallOut), QColor(0, 189, 138), QString::fromUtf8("散户流出"));
  m_chart->SetBarItem("1", amount(item.d5BigIn), QColor(255, 55, 88), amount(item.d5BigOut), QColor(8, 243, 179),
                      QString::fromUtf8("5日"));
  m_chart->SetBarItem("2", amount(item.d10BigIn), QColor(255, 55, 88), amount(item.d10BigOut), QColor(8, 243, 179),
                      QString::fromUtf8("10日"));
}
