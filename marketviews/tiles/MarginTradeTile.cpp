/*
 * Charts daily margin balances as bars on the left axis and index closes as a line on the right
 * one. The constructor attaches to the subject, and DoConstruct builds the plot. Updates are
 * copied in OnUpdate and posted to UpdateMarginTrade, which replaces the data, works out both
 * value axes and replots. Bars, line and date labels share one key, the day's position from 0 to n
 * - 1, and OnHoverIndex relies on that to find both values for the tooltip. Mouse moves reach it
 * through the bars' hover check.
 */
#include "marketviews/tiles/MarginTradeTile.h"

#include <QFontMetrics>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "StatisticsTileStyle.h"
#include "marketviews/chartside/ChartToolTips.h"
#include "marketviews/chartside/Legend.h"
#include "marketviews/chartside/TooltipBars.h"

using namespace statisticstiles;

namespace {

constexpr std::uint64_t kHundredMillion = 100000000;
const QColor kBalance(255, 55, 88);
const QColor kIndex(255, 0, 255);

// The step of the balance axis for a third of the balances' spread.
long long BalanceStep(long long third) {
  if (third < 501) return 500;
  if (third <= 1000) return 1000;
  if (third <= 10000) return 2500;
  return third - third % 500;
}

// The date axis labels one day in so many that no two labels touch, counted
// back from the newest day, which is always labelled.  The spacing is worked
// out against the axis rect's width of the last layout pass.
class MarginDateTicker : public QCPAxisTickerText {
 public:
  explicit MarginDateTicker(QCPAxis* axis) : axis_(axis) {}

  int SpacedForWidth() const { return spacedFor_; }

 protected:
  QVector<double> createTickVector(double tickStep, const QCPRange& range) override {
    const QVector<double> all = QCPAxisTickerText::createTickVector(tickStep, range);
    const int width = axis_->axisRect() ? axis_->axisRect()->width() : 0;
    // Noted before the early return, so the afterLayout handler compares with the width of the
    // latest pass even when no thinning was done.
    spacedFor_ = width;
    if (all.size() < 2 || width <= 0 || range.size() <= 0) return all;
    const QMap<double, QString> labels = ticks();
    const QFontMetrics metrics(axis_->tickLabelFont());
    int widest = 0;
    for (const QString& label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
    const double pixelsPerDay = width / range.size();
    // With 30 days on 300 pixels a day has 10. A widest label of 34 plus the gap of 6 needs 40, so
    // every fourth day is labelled: 29, 25, 21 and so on down.
    const int every = std::max(1, static_cast<int>(std::ceil((widest + kLabelGap) / pixelsPerDay)));
    // QMap sorts its keys, so the last one is the newest day. The map cannot be empty here, as at
    // least two ticks came from it.
    const double newest = labels.lastKey();
    QVector<double> spaced;
    for (double key : all) {
      if (static_cast<long long>(std::llround(newest - key)) % every == 0) spaced.append(key);
    }
    return spaced;
  }

 private:
  static constexpr int kLabelGap = 6;
  QCPAxis* axis_;
  // No real width equals -1, so the first layout is never taken for one already spaced.
  int spacedFor_ = -1;
};

}  // namespace

// The pointers stay null until DoConstruct, so code that can run earlier tests them first. The
// widgets belong to their Qt parents, and the bars and the graph to the plot. The ticker is shared
// with the date axis.
struct CMarginTradeWidget::Private {
  QVector<double> tickPositions;
  QVector<QString> tickLabels;
  QLabel* balanceLegend = nullptr;
  QLabel* indexLegend = nullptr;
  LegendWidget* legend = nullptr;
  SideToolTip* toolTip = nullptr;
  QCPGraph* indexGraph = nullptr;
  TooltipBars* bars = nullptr;
  QSharedPointer<MarginDateTicker> dateTicker;
  QCustomPlot* plot = nullptr;
};

CMarginTradeWidget::CMarginTradeWidget(QWidget* parent, const stock::StatisticsServices& services)
    : QWidget(parent), m_services(services), m_gui(this), d(new Private) {
  m_subject = m_services.marginTrade();
  // Attached before the plot exists, so an update can arrive too early; UpdateMarginTrade drops
  // it.
  if (m_subject) m_subject->Attach(this);
}

CMarginTradeWidget::~CMarginTradeWidget() {
  if (IMarginTrade* subject = Subject()) subject->Detach(this);
}

// Gives the subject only while the factory still hands out the same one, so a pointer kept past
// the service's teardown is not used.
IMarginTrade* CMarginTradeWidget::Subject() const {
  if (!m_subject) return nullptr;
  return m_services.marginTrade() == m_subject ? m_subject : nullptr;
}

QCustomPlot* CMarginTradeWidget::Plot() const { return d->plot; }
TooltipBars* CMarginTradeWidget::Bars() const { return d->bars; }
QCPGraph* CMarginTradeWidget::IndexGraph() const { return d->indexGraph; }
SideToolTip* CMarginTradeWidget::ToolTip() const { return d->toolTip; }
QSharedPointer<QCPAxisTickerText> CMarginTradeWidget::DateTicker() const { return d->dateTicker; }

void CMarginTradeWidget::OnBarShow(bool shown) {
  if (!shown) return;
  if (IMarginTrade* subject = Subject()) subject->FetchMarginTradeInfo();
}

void CMarginTradeWidget::DoConstruct() {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(SpacerStrip(this));
  d->legend = new LegendWidget(this);
  d->legend->setObjectName("LegendWidget");
  d->legend->setFixedHeight(24);
  layout->addWidget(d->legend);
  d->plot = new QCustomPlot(this);
  layout->addWidget(d->plot);

  d->plot->setBackground(QBrush(Qt::black));
  QCPAxis* dates = d->plot->xAxis;
  QCPAxis* balances = d->plot->yAxis;
  QCPAxis* index = d->plot->yAxis2;
  StyleAxis(dates, kTimeLabel, 10);
  d->dateTicker.reset(new MarginDateTicker(dates));
  dates->setTicker(d->dateTicker);
  // The axes make their ticks before a pass lays the rect out; where the
  // pass gave it another width (a resize), the dates are spaced again for it.
  connect(d->plot, &QCustomPlot::afterLayout, this, [this] {
    if (d->dateTicker->SpacedForWidth() == d->plot->axisRect()->width()) return;
    QCPLayoutGrid* layout = d->plot->plotLayout();
    // The layout phases are run again by hand, in the plot's own order, because QCustomPlot
    // ignores a replot asked for from within a replot.
    layout->update(QCPLayoutElement::upPreparation);
    layout->update(QCPLayoutElement::upMargins);
    layout->update(QCPLayoutElement::upLayout);
  });
  StyleAxis(balances, kValueLabel, 9);
  balances->ticker()->setTickCount(4);
  index->setVisible(true);
  StyleAxis(index, kValueLabel, 9);
  index->ticker()->setTickCount(3);

  const QString balanceName = QString::fromUtf8("两融余额(亿元)");
  const QString indexName = QString::fromUtf8("上证指数");
  d->bars = new TooltipBars(dates, balances);
  d->bars->setName(balanceName);
  d->bars->setPen(QPen(kBalance));
  d->bars->setBrush(QBrush(kBalance));
  // The width counts in pixels, so the bars stay 12 wide however many days are shown.
  d->bars->setWidthType(QCPBars::wtAbsolute);
  d->bars->setWidth(12);
  connect(d->bars, &TooltipBars::HoverIndex, this, &CMarginTradeWidget::OnHoverIndex);
  connect(d->plot, &QCustomPlot::mouseMove, d->bars, &TooltipBars::CheckHover);

  d->indexGraph = d->plot->addGraph(dates, index);
  d->indexGraph->setName(indexName);
  d->indexGraph->setPen(QPen(kIndex));

  d->balanceLegend = d->legend->AddItem(1, kBalance);
  d->balanceLegend->setText(balanceName);
  d->indexLegend = d->legend->AddItem(0, kIndex);
  d->indexLegend->setText(indexName);

  d->toolTip = new SideToolTip(d->plot);
  d->toolTip->SetVisible(false);
}

void CMarginTradeWidget::OnUpdate(const MarginTradeItems& items) {
  MarginTradeItems copy = items;
  lumisk::PostToGui(m_gui, [this, copy] { UpdateMarginTrade(copy); });
}

void CMarginTradeWidget::UpdateMarginTrade(const MarginTradeItems& items) {
  // An empty update keeps the chart that is already there.
  if (!IsConstructed() || !d->plot || items.empty()) return;
  d->tickPositions.clear();
  d->tickLabels.clear();
  const int n = static_cast<int>(items.size());
  if (d->dateTicker->tickCount() != n) d->dateTicker->setTickCount(n);

  QVector<double> keys, closes, balances;
  long long balanceMax = 0;
  long long balanceMin = std::numeric_limits<long long>::max();
  long long indexMin = std::numeric_limits<long long>::max();
  long long allIndexMin = std::numeric_limits<long long>::max();
  for (int i = 0; i < n; ++i) {
    const MarginTradeItem& item = items[static_cast<std::size_t>(i)];
    d->tickPositions << i;
    // A negative date is raised to 0 first, since the cast to unsigned would turn it into a huge
    // number.
    d->tickLabels << DateOfNumber(static_cast<unsigned long>(std::max(item.date, 0))).toString("MM-dd");
    // Integer division drops the remainder, so a day under a hundred million counts as 0. Such a
    // day is still drawn, but is kept out of the two minima below.
    const long long balance = static_cast<long long>(item.balance / kHundredMillion);
    keys << i;
    closes << item.shClose;
    balances << static_cast<double>(balance);
    balanceMax = std::max(balanceMax, balance);
    allIndexMin = std::min<long long>(allIndexMin, item.shClose);
    if (balance != 0) {
      balanceMin = std::min(balanceMin, balance);
      indexMin = std::min<long long>(indexMin, item.shClose);
    }
  }
  d->bars->setData(keys, balances);
  d->indexGraph->setData(keys, closes);

  // Without one day of at least a hundred million the minima would stay at
  // their start and turn the axes upside down: the balance axis then shows
  // 0..500 and the index axis spans every close.
  long long lower = 0;
  long long upper = 500;
  long long step = 500;
  if (balanceMin != std::numeric_limits<long long>::max()) {
    // For balances from 15000 to 15900 a third is 300 and the step 500. The axis then runs from
    // 14500 to 16500: between 500 and 999 below the lowest, and more than one step above the
    // highest.
    step = BalanceStep((balanceMax - balanceMin) / 3);
    lower = balanceMin - (balanceMin % 500 + 500);
    upper = balanceMax + (step - balanceMax % step) + step;
    // Stretches the axis to whole steps. From 15000 to 21000 the step is 2500 and the range first
    // 14500 to 25000; 10500 leaves 500 over, so the top moves up to 27000.
    if ((upper - lower) % step != 0) upper += step - (upper - lower) % step;
  } else {
    indexMin = allIndexMin;
  }
  QCPAxis* balanceAxis = d->plot->yAxis;
  balanceAxis->setRange(lower, upper);
  balanceAxis->ticker()->setTickCount(static_cast<int>(std::max<long long>((upper - lower) / step - 1, 1)));
  balanceAxis->ticker()->setTickOrigin(lower);

  // The bottom lies 50 to 99 points under the lowest close, on a multiple of 50: 3217 gives 3150,
  // and the axis ends at 3450.
  const long long m = indexMin - indexMin % 50 - 50;
  d->plot->yAxis2->setRange(m, m + 300);
  d->plot->yAxis2->ticker()->setTickOrigin(m);

  d->dateTicker->setTicks(d->tickPositions, d->tickLabels);
  // Half a day more on each side leaves room for the first and last bars, which are centred on
  // their keys.
  d->plot->xAxis->setRange(-0.5, n - 0.5);
  d->plot->replot();
}

void CMarginTradeWidget::OnHoverIndex(double key) {
  if (!d->toolTip) return;
  // A key of -1 stands for no bar under the mouse.
  if (key == -1) {
    d->toolTip->SetVisible(false);
    return;
  }
  const auto point = d->indexGraph->data()->findBegin(key, false);
  const auto bar = d->bars->data()->findBegin(key, false);
  // The search gives the first point at or after the key, which may be a neighbour. Only an exact
  // match in both series is shown, so the two lines of the tooltip belong to the same day.
  if (point == d->indexGraph->data()->constEnd() || point->key != key || bar == d->bars->data()->constEnd() ||
      bar->key != key) {
    d->toolTip->SetVisible(false);
    return;
  }
  d->toolTip->SetLines({QString::fromUtf8("%1亿").arg(QString::number(bar->value, 'g', QLocale::FloatingPointShortest)),
                        QString::number(point->value, 'g', 6)});
  d->toolTip->SetPos(QPoint(static_cast<int>(d->plot->xAxis->coordToPixel(key)),
                            static_cast<int>(d->plot->yAxis2->coordToPixel(point->value))));
  d->toolTip->SetVisible(true);
  // Goes through the tooltip's layer and not the whole plot; QCustomPlot redraws a layer alone
  // when it has a buffer of its own.
  if (QCPLayer* layer = d->plot->layer(ToolTipBase::kLayer)) layer->replot();
}

void CMarginTradeWidget::leaveEvent(QEvent* event) {
  if (d->toolTip) d->toolTip->SetVisible(false);
  QWidget::leaveEvent(event);
}

void CMarginTradeWidget::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

void CMarginTradeWidget::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }
