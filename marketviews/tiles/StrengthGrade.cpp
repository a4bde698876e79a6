/*
 * Plots the counts of stocks at the upper and the lower price limit over the trading day as two
 * lines, with a legend and a tooltip. Updates are copied and posted to the GUI thread, where
 * OnUpdateInMainThread turns clock times into x positions and refills the graphs and the time
 * table shared with the tooltip. The legend shows the latest point, or the point at the mouse
 * while it hovers over the chart; leaveEvent puts the latest values back.
 */
#include "marketviews/tiles/StrengthGrade.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>

#include "BreadthAxes.h"
#include "common/MarketStatus.h"
#include "marketviews/Format.h"
#include "StatisticsTileStyle.h"
#include "marketviews/chartside/ChartToolTips.h"
#include "marketviews/chartside/Legend.h"

using namespace statisticstiles;

namespace {

const QString kUp = QString::fromUtf8("涨停");
const QString kDown = QString::fromUtf8("跌停");

// The x of a clock time (hhmm): its trading-minute slot, with 13:00 on
// 11:30's x so the lunch break closes up (9:30..11:30 at 0..120,
// 13:00..15:00 at 120..240).  False for times outside the sessions and for
// numbers that are no clock time.
bool MinuteIndex(std::int32_t hhmm, int* index) {
  // Numbers such as 1275, whose minutes exceed 59, are turned away before the slot lookup. On
  // false, index is left untouched.
  if (hhmm < 0 || hhmm / 100 > 23 || hhmm % 100 > 59) return false;
  const int slot = stock::TradingMinuteSlot(hhmm);
  // Slots past the morning close move down by one: 13:00 has slot 121 and gets 120, the x of
  // 11:30, and 14:00 goes from 181 to 180.
  if (slot < 0) return false;
  *index = slot > stock::TradingMinuteSlot(stock::kMorningCloseTime) ? slot - 1 : slot;
  return true;
}

QString CountText(const QString& name, double value) { return QString("%1 %2").arg(name).arg(value); }

}  // namespace

struct StrengthGrade::Private {
  // True until an answer brings at least one point inside the sessions, and again after one that
  // brings none.
  bool noData = true;
  // While set, updates redraw the lines but leave the legend texts alone.
  bool hovering = false;
  QDate date;
  QPoint mousePos;
  QLabel* upLegendItem = nullptr;
  QLabel* downLegendItem = nullptr;
  LegendWidget* legend = nullptr;
  GraphToolTip* toolTip = nullptr;
  QCPGraph* upGraph = nullptr;
  QCPGraph* downGraph = nullptr;
  QCustomPlot* plot = nullptr;
  // Clock time (hhmm) by x position. The tooltip holds the same map, so it is changed in place; a
  // new map would not reach the tooltip.
  QSharedPointer<QMap<int, double>> timeTable;
};

StrengthGrade::StrengthGrade(QWidget* parent, const stock::StatisticsServices& services)
    : QWidget(parent), m_services(services), m_gui(this), d(new Private) {
  m_subject = m_services.strength();
  if (m_subject) m_subject->Attach(this);
}

StrengthGrade::~StrengthGrade() {
  if (IStrengthRating* subject = Subject()) subject->Detach(this);
}

// Null once the services hand out a different subject; the stored pointer is then compared but not
// followed.
IStrengthRating* StrengthGrade::Subject() const {
  if (!m_subject) return nullptr;
  return m_services.strength() == m_subject ? m_subject : nullptr;
}

QDate StrengthGrade::Date() const { return d->date; }
QCustomPlot* StrengthGrade::Plot() const { return d->plot; }
QCPGraph* StrengthGrade::UpGraph() const { return d->upGraph; }
QCPGraph* StrengthGrade::DownGraph() const { return d->downGraph; }
QLabel* StrengthGrade::UpLegendLabel() const { return d->upLegendItem; }
QLabel* StrengthGrade::DownLegendLabel() const { return d->downLegendItem; }
GraphToolTip* StrengthGrade::ToolTip() const { return d->toolTip; }

void StrengthGrade::SetDate(const QDate& date) {
  if (date == d->date) return;
  d->date = date;
  // Before DoConstruct there is no tooltip; it is given the stored date when it is made.
  if (d->toolTip) d->toolTip->SetDate(date);
  IStrengthRating* subject = Subject();
  if (!subject) return;
  subject->SetKey(this, NumberOfDate(date));
  // While the tile is hidden only the key is set; OnBarShow does the refresh.
  if (isVisible()) subject->Refresh();
}

void StrengthGrade::OnBarShow(bool shown) {
  if (!shown) return;
  IStrengthRating* subject = Subject();
  // Stays 0 when no date has been set.
  unsigned long key = 0;
  if (d->date.isValid()) {
    if (d->toolTip) d->toolTip->SetDate(d->date);
    key = NumberOfDate(d->date);
  }
  if (!subject) return;
  subject->SetKey(this, key);
  subject->Refresh();
}

void StrengthGrade::DoConstruct() {
  auto* layout = new QVBoxLayout;
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  d->plot = new QCustomPlot(this);
  d->plot->setBackground(QBrush(QColor(0, 0, 0, 255)));
  layout->addWidget(SpacerStrip(this), 0);
  d->legend = new LegendWidget(this);
  d->legend->setFixedHeight(24);
  d->legend->setObjectName("LegendWidget");
  layout->addWidget(d->legend, 0);

  QCPAxis* x = d->plot->xAxis;
  QCPAxis* y = d->plot->yAxis;
  StyleAxis(x, kTimeLabel, 10);
  StyleAxis(y, kValueLabel, 9);
  QSharedPointer<QCPAxisTickerText> times(new QCPAxisTickerText);
  for (const int hhmm : {stock::kMorningOpenTime, 1030, stock::kMorningCloseTime, 1400, stock::kAfternoonCloseTime}) {
    int at = 0;
    // These times lie in the sessions, so the result is not checked. The ticks land on 0, 60, 120,
    // 180 and 240, where 120 serves both 11:30 and 13:00.
    MinuteIndex(hhmm, &at);
    times->addTick(at, stock::FormatSessionClock(hhmm));
  }
  x->setTicker(times);
  x->setRange(0, stock::kTradingMinutes - 1);
  y->ticker()->setTickCount(4);

  d->upGraph = d->plot->addGraph(x, y);
  d->upGraph->setName(kUp);
  d->upGraph->setPen(QPen(kRise));
  d->upLegendItem = d->legend->AddItem(0, kRise);
  d->upLegendItem->setText(kUp);
  d->downGraph = d->plot->addGraph(x, y);
  d->downGraph->setName(kDown);
  d->downGraph->setPen(QPen(kFall));
  d->downLegendItem = d->legend->AddItem(0, kFall);
  d->downLegendItem->setText(kDown);

  // Has to exist before the tooltip, which is given a share of it.
  d->timeTable.reset(new QMap<int, double>);
  d->toolTip = new GraphToolTip(d->timeTable, d->plot);
  d->toolTip->SetDate(d->date);

  connect(d->plot, &QCustomPlot::mouseMove, this, &StrengthGrade::MouseMove);
  layout->addWidget(d->plot, 0);
  setLayout(layout);

  // Comes last, so that the tooltip exists and receives the date too.
  SetDate(DateOfNumber(m_services.latestTradingDay()));
}

void StrengthGrade::OnUpdate(const StrengthRatingItems& items) {
  StrengthRatingItems copy = items;
  lumisk::PostToGui(m_gui, [this, copy] { OnUpdateInMainThread(copy); });
}

void StrengthGrade::SetTexts(const QString& up, const QString& down) {
  d->upGraph->setName(up);
  d->upLegendItem->setText(up);
  d->downGraph->setName(down);
  d->downLegendItem->setText(down);
}

void StrengthGrade::OnUpdateInMainThread(const StrengthRatingItems& items) {
  if (!IsConstructed() || !d->plot) return;
  QVector<double> keys, ups, downs;
  double maximum = 0;
  for (const StrengthRatingItem& item : items) {
    int index = 0;
    // A skipped item is left out of all three vectors, so they stay equally long. 11:30 and 13:00
    // both write entry 120 of the time table, and the later item in the list stays.
    if (!MinuteIndex(item.min, &index)) continue;
    keys << index;
    ups << stock::DrawnCount(item.up);
    downs << stock::DrawnCount(item.down);
    (*d->timeTable)[index] = item.min;
    // One maximum over both lines gives them a common scale.
    maximum = std::max({maximum, ups.last(), downs.last()});
  }
  d->upGraph->setData(keys, ups);
  d->downGraph->setData(keys, downs);

  d->plot->yAxis->setRange(0, stock::StrengthAxisTop(maximum));

  // The flag follows every answer, so a hover after points arrive shows
  // them; only the legend waits while the mouse is over the chart.
  d->noData = keys.isEmpty();
  if (!d->hovering) {
    if (d->noData)
      SetTexts(kUp + "--", kDown + " --");
    else
      SetTexts(CountText(kUp, ups.last()), CountText(kDown, downs.last()));
  }
  d->plot->replot(QCustomPlot::rpRefreshHint);
}

void StrengthGrade::MouseMove(QMouseEvent* event) {
  if (!event) return;
  d->mousePos = event->pos();
  UpdateHover();
}

void StrengthGrade::UpdateHover() {
  if (!d->plot) return;
  const double key = d->plot->xAxis->pixelToCoord(d->mousePos.x());
  // Only the area inside the axes counts. Over the margins the tooltip goes, while the legend
  // keeps the hovered values until the next answer or until the mouse leaves the tile.
  d->hovering = d->plot->axisRect()->rect().contains(d->mousePos);
  d->toolTip->SetVisible(d->hovering);
  if (!d->hovering) return;
  d->toolTip->SetPos(d->mousePos);
  const auto hovered = [&](QCPGraph* graph, QLabel* label, const QString& name) {
    if (graph->data()->isEmpty()) return;
    // With the expanded range this gives the last point before the cursor, or the first point if
    // none lies before it: with a point each minute, x = 60.4 gives 60. On data that is not empty
    // it does not return the end, hence the check above.
    const auto it = graph->data()->findBegin(key, true);
    const QString text = d->noData ? name + " --" : CountText(name, it->value);
    graph->setName(text);
    label->setText(text);
  };
  hovered(d->upGraph, d->upLegendItem, kUp);
  hovered(d->downGraph, d->downLegendItem, kDown);
}

void StrengthGrade::leaveEvent(QEvent* event) {
  if (IsConstructed() && d->plot) {
    const auto latest = [&](QCPGraph* graph, QLabel* label, const QString& name) {
      if (graph->data()->isEmpty()) return;
      // The graph keeps its data sorted by key, so the entry before the end is the latest minute;
      // stepping back needs at least one point.
      const QString text = CountText(name, (graph->data()->constEnd() - 1)->value);
      graph->setName(text);
      label->setText(text);
    };
    latest(d->upGraph, d->upLegendItem, kUp);
    latest(d->downGraph, d->downLegendItem, kDown);
    // From here on OnUpdateInMainThread writes the legend again.
    d->hovering = false;
    d->toolTip->SetVisible(false);
    d->plot->replot(QCustomPlot::rpRefreshHint);
  }
  QWidget::leaveEvent(event);
}

void StrengthGrade::showEvent(QShowEvent* event) {
  // Ties the updates to the tile being visible; hideEvent pauses them.
  if (IStrengthRating* subject = Subject()) subject->Resume(this, true);
  QWidget::showEvent(event);
}

void StrengthGrade::hideEvent(QHideEvent* event) {
  if (IStrengthRating* subject = Subject()) subject->Pause(this);
  QWidget::hideEvent(event);
}

void StrengthGrade::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }
