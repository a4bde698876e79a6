/*
 * Plots one curve of averages by trading minute for a chosen date, with a legend that shows either
 * the latest value or the one under the mouse. SetDate and OnBarShow turn the date into the
 * subject's key. Answers arrive in OnUpdate and are posted to the GUI thread, where times become
 * minute indexes on the x axis. The hover flag decides who writes the legend: updates while the
 * mouse is away, UpdateHover while it is over the axes. The plot, graph and tooltip exist only
 * after DoConstruct, so code that can run earlier checks for them.
 */
#include "marketviews/tiles/ProfitableEffect.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTime>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "common/MarketStatus.h"
#include "marketviews/chartside/ChartToolTips.h"
#include "marketviews/Format.h"
#include "marketviews/chartside/Legend.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"

struct ProfitableEffectPrivate {
  bool m_bNoData = true;
  bool m_bHovering = false;
  QDate m_date;
  QPoint m_mousePos;
  QLabel* m_pLegendItem = nullptr;
  LegendWidget* m_pLegend = nullptr;
  GraphToolTip* m_pToolTip = nullptr;
  QCPGraph* m_pGraph = nullptr;
  QCustomPlot* m_pPlot = nullptr;
  // Minute index to the hhmm clock it came from. The tooltip is given the same table, so rows are
  // added to this map and the pointer is not replaced after DoConstruct.
  QSharedPointer<QMap<int, double>> m_timeTable;
};

namespace {

const QColor kCurveColour(101, 13, 134);
const char kLegendName[] = "昨日涨停股平均 ";

// 5 March 2024 becomes 20240305. An invalid date formats as an empty string and so gives 0, the
// key OnBarShow uses for no date.
unsigned long DateKey(const QDate& date) { return date.toString(QStringLiteral("yyyyMMdd")).toULong(); }

void StyleAxis(QCPAxis* axis, int pixels, const QColor& text) {
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(pixels);
  axis->setTickLabelFont(font);
  axis->setTickLabelColor(text);
  const QPen pen(QColor(130, 168, 189));
  axis->setBasePen(pen);
  axis->setTickPen(pen);
  axis->setTickLength(0, 3);
  axis->setSubTicks(false);
  axis->grid()->setVisible(false);
}

}  // namespace

ProfitableEffect::ProfitableEffect(IMoneyEffect* subject, QWidget* parent)
    : QWidget(parent), m_subject(subject), d(new ProfitableEffectPrivate), m_guard(this) {
  if (m_subject) m_subject->Attach(Observer());  // starts paused, without a key
}

ProfitableEffect::~ProfitableEffect() {
  // Waits for a delivery under way; what it posted finds the guard empty.
  if (m_subject) m_subject->Detach(Observer());
}

QDate ProfitableEffect::Date() const { return d->m_date; }
QCustomPlot* ProfitableEffect::Plot() const { return d->m_pPlot; }
QCPGraph* ProfitableEffect::Graph() const { return d->m_pGraph; }
QLabel* ProfitableEffect::LegendLabel() const { return d->m_pLegendItem; }
GraphToolTip* ProfitableEffect::ToolTip() const { return d->m_pToolTip; }
bool ProfitableEffect::IsHovering() const { return d->m_bHovering; }

int ProfitableEffect::MinuteIndex(int hhmm) {
  // The clock is checked before the calendar is asked: 1475 has no minute 75 and gives -1, which
  // OnUpdateInMainThread skips.
  if (!QTime::fromString(QString::number(hhmm), QStringLiteral("hmm")).isValid()) return -1;
  return stock::TradingMinuteSlot(hhmm);
}

QString ProfitableEffect::LegendText(const double* value) {
  const QString name = QString::fromUtf8(kLegendName);
  // Null means no value, which is kept apart from a real zero: null reads "--%", zero reads
  // "0.00%".
  if (!value) return name + QStringLiteral("--%");
  return name + QString::number(stock::Round(*value, 2), 'f', 2) + QStringLiteral("%");
}

void ProfitableEffect::SetDate(const QDate& date) {
  // Setting the same date again sends no second request.
  if (date == d->m_date) return;
  d->m_date = date;
  if (d->m_pToolTip) d->m_pToolTip->SetDate(date);
  if (!m_subject) return;
  m_subject->SetKey(Observer(), DateKey(date));
  // A hidden tile only records its key; OnBarShow sets the key again and refreshes.
  if (isVisible()) m_subject->Refresh();
}

void ProfitableEffect::OnBarShow(bool shown) {
  if (!shown || !m_subject) return;
  if (d->m_date.isValid()) {
    if (d->m_pToolTip) d->m_pToolTip->SetDate(d->m_date);
    m_subject->SetKey(Observer(), DateKey(d->m_date));
  } else {
    m_subject->SetKey(Observer(), 0);
  }
  m_subject->Refresh();
}

void ProfitableEffect::DoConstruct() {
  auto* layout = new QVBoxLayout;
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* space = new QWidget(this);
  space->setObjectName(QStringLiteral("spaceWidget"));
  space->setFixedHeight(1);
  auto* spaceLayout = new QHBoxLayout(space);
  spaceLayout->setContentsMargins(1, 0, 1, 0);
  auto* spaceItem = new QLabel(space);
  spaceItem->setObjectName(QStringLiteral("spaceItem"));
  spaceLayout->addWidget(spaceItem);
  layout->addWidget(space, 0);

  d->m_pLegend = new LegendWidget(this);
  d->m_pLegend->setFixedHeight(24);
  d->m_pLegend->setObjectName(QStringLiteral("LegendWidget"));
  layout->addWidget(d->m_pLegend, 0);

  QCustomPlot* plot = new QCustomPlot(this);
  d->m_pPlot = plot;
  plot->setBackground(QBrush(QColor(0, 0, 0, 255)));
  StyleAxis(plot->xAxis, 10, QColor(204, 204, 204));
  StyleAxis(plot->yAxis, 9, QColor(255, 204, 51));
  auto xTicker = QSharedPointer<QCPAxisTickerText>::create();
  // The tile's own tick places, an hour apart from the open (14:00 at 180, a
  // minute before its point), the last at the close; the labels are the
  // calendar's session times.
  const int places[] = {0, 60, 120, 180, MinuteIndex(stock::kAfternoonCloseTime)};
  const int times[] = {stock::kMorningOpenTime, 1030, stock::kMorningCloseTime, 1400, stock::kAfternoonCloseTime};
  // Places and times are paired by position and the count is written out, so a new tick means
  // changing both arrays and the 5.
  for (int i = 0; i < 5; ++i) xTicker->addTick(places[i], stock::FormatSessionClock(times[i]));
  plot->xAxis->setTicker(xTicker);
  plot->xAxis->setRange(0, stock::kTradingMinutes);
  auto yTicker = QSharedPointer<QCPAxisTickerText>::create();
  yTicker->addTick(-10, QStringLiteral("-10%"));
  yTicker->addTick(0, QStringLiteral("0%"));
  yTicker->addTick(10, QStringLiteral("10%"));
  yTicker->setTickCount(2);
  plot->yAxis->setTicker(yTicker);
  // The range is fixed and updates do not rescale it: an average of 12 runs off the plot while the
  // legend still prints it.
  plot->yAxis->setRange(-10, 10);

  d->m_pGraph = plot->addGraph();
  d->m_pGraph->setName(QString::fromUtf8(kLegendName));
  d->m_pGraph->setPen(QPen(kCurveColour));
  d->m_pLegendItem = d->m_pLegend->AddItem(0, kCurveColour);
  d->m_pLegendItem->setText(QString::fromUtf8(kLegendName));

  d->m_timeTable = QSharedPointer<QMap<int, double>>::create();
  d->m_pToolTip = new GraphToolTip(d->m_timeTable, plot);
  // Covers a SetDate made before the tooltip existed, which could only store the date.
  if (d->m_date.isValid()) d->m_pToolTip->SetDate(d->m_date);

  connect(plot, &QCustomPlot::mouseMove, this, &ProfitableEffect::MouseMove);
  layout->addWidget(plot, 0);
  setLayout(layout);

  // Comes last because SetDate forwards the date to the tooltip only if that has been created. A
  // date chosen earlier is kept.
  if (!d->m_date.isValid())
    SetDate(QDate::fromString(QString::number(stock::GetLatestTradedDate()), QStringLiteral("yyyyMMdd")));
}

void ProfitableEffect::OnUpdate(const MoneyEffectItems& items) {
  // The items are captured by value, since the lambda runs after the caller's reference may have
  // ended.
  lumisk::PostToGui(m_guard, [this, items] { OnUpdateInMainThread(items); });
}

void ProfitableEffect::OnUpdateInMainThread(const MoneyEffectItems& items) {
  // Before DoConstruct the graph and the time table are still null, so such an answer is dropped.
  if (!IsConstructed()) return;
  QVector<double> keys, values;
  for (const MoneyEffectItem& item : items) {
    const int index = MinuteIndex(item.time);
    if (index < 0) continue;
    keys << index;
    values << item.average;
    d->m_timeTable->insert(index, item.time);
  }
  // False tells QCustomPlot that the keys may be out of order, so it sorts them; the lookup in
  // UpdateHover relies on sorted keys.
  d->m_pGraph->setData(keys, values, false);
  // The flag follows every answer; only the legend waits while hovering,
  // so that a hover after points arrive shows them, not "--".
  d->m_bNoData = keys.isEmpty();
  if (!d->m_bHovering) ShowLegend(LegendText(d->m_bNoData ? nullptr : &values.last()));
  d->m_pPlot->replot(QCustomPlot::rpRefreshHint);
}

void ProfitableEffect::ShowLegend(const QString& text) {
  d->m_pGraph->setName(text);
  d->m_pLegendItem->setText(text);
}

void ProfitableEffect::MouseMove(QMouseEvent* event) {
  d->m_mousePos = event->pos();
  UpdateHover();
}

void ProfitableEffect::UpdateHover() {
  QCustomPlot* plot = d->m_pPlot;
  if (!plot) return;
  const double key = plot->xAxis->pixelToCoord(d->m_mousePos.x());
  // Only the area inside the axes counts as hovering; over the tick labels the mouse is on the
  // plot, yet the flag is false.
  d->m_bHovering = plot->axisRect()->rect().contains(d->m_mousePos);
  d->m_pToolTip->SetVisible(d->m_bHovering);
  if (!d->m_bHovering) return;
  d->m_pToolTip->SetPos(d->m_mousePos);
  QSharedPointer<QCPGraphDataContainer> data = d->m_pGraph->data();
  // The expanded search steps back one point: with points at 10 and 11, key 10.6 finds 10. Left of
  // the first point it finds the first, right of the last the last, so the end is returned only
  // for an empty graph.
  auto it = data->findBegin(key, true);
  if (it == data->constEnd()) return;
  const double value = it->value;
  ShowLegend(LegendText(d->m_bNoData ? nullptr : &value));
}

void ProfitableEffect::leaveEvent(QEvent* event) {
  if (IsConstructed() && d->m_pPlot) {
    QSharedPointer<QCPGraphDataContainer> data = d->m_pGraph->data();
    // With no points there is no element before the end to read, so the legend keeps its text.
    if (!data->isEmpty()) {
      const double last = (data->constEnd() - 1)->value;
      ShowLegend(LegendText(&last));
    }
    // Hands the legend back to OnUpdateInMainThread, which leaves it alone while this flag is set.
    d->m_bHovering = false;
    d->m_pToolTip->SetVisible(false);
    d->m_pPlot->replot(QCustomPlot::rpRefreshHint);
  }
  QWidget::leaveEvent(event);
}

void ProfitableEffect::showEvent(QShowEvent* event) {
  // The constructor attaches in the paused state, so deliveries start here and stop again in
  // hideEvent.
  if (m_subject) m_subject->Resume(Observer(), true);
  QWidget::showEvent(event);
}

void ProfitableEffect::hideEvent(QHideEvent* event) {
  if (m_subject) m_subject->Pause(Observer());
  QWidget::hideEvent(event);
}

