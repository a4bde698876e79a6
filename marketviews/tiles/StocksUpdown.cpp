/*
 * Draws a day's distribution of rising and falling stocks as bars, under a strip of up, flat and
 * down counts. DoConstruct builds the chart; the date sets the key on the distribution subject,
 * whose updates are copied, posted to the GUI thread and drawn by OnUpdateInMainThread, which
 * ignores them until the chart exists. A bar is known by its x key, shared by the plot data, the
 * table of ratios and the hover signals. Both series report the key under the mouse, and the two
 * reports together decide whether the tooltip shows.
 */
#include "marketviews/tiles/StocksUpdown.h"

#include <QPainter>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

#include "BreadthAxes.h"
#include "StatisticsTileStyle.h"
#include "marketviews/chartside/ChartToolTips.h"
#include "marketviews/Format.h"
#include "marketviews/chartside/TooltipBars.h"
#include "marketviews/charts/ChartAxes.h"

using namespace statisticstiles;

namespace {

// The limit labels "涨停" and "跌停" stand one step from the 9s: where the
// axis is too narrow for both, the 9 gives way rather than run into them.
class DistributionTicker : public QCPAxisTickerText {
 public:
  explicit DistributionTicker(QCPAxis* axis) : axis_(axis) {}

 protected:
  QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override {
    // The ticks are added as whole numbers, so the exact comparison with 9 works, and it covers
    // both ends.
    if (std::fabs(tick) == 9 && !RoomBesideTheLimits()) return QString();
    return QCPAxisTickerText::getTickLabel(tick, locale, formatChar, precision);
  }

 private:
  // Two centred labels need half of each width between their ticks, plus 2 pixels of air: widths
  // of 24 and 12 need a step of 20. "-9" is measured for both ends because it is wider than "9".
  bool RoomBesideTheLimits() const {
    const QFontMetrics metrics(axis_->tickLabelFont());
    const double step = std::fabs(axis_->coordToPixel(10) - axis_->coordToPixel(9));
    const int limit = metrics.horizontalAdvance(QString::fromUtf8("跌停"));
    const int number = metrics.horizontalAdvance(QStringLiteral("-9"));
    return step >= (limit + number) / 2.0 + 2;
  }

  // Not owned; asked for its font and scale each time a 9 is labelled.
  QCPAxis* axis_;
};

}  // namespace

// ---- the counts strip ----

LegendTip::LegendTip(QWidget* parent) : QWidget(parent) {}

void LegendTip::SetUpCount(int count) {
  m_nUp = count;
  update();
}

void LegendTip::SetDownCount(int count) {
  m_nDown = count;
  update();
}

void LegendTip::SetFlatCount(int count) {
  m_nFlat = count;
  update();
}

void LegendTip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const QFont font = TileFont(9);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const QColor labelColour = kAxisPen;

  // Each group: its label, then its count right after it; groups end at
  // `right` and are placed from the right edge leftwards.
  int right = width() - 6;
  const auto group = [&](const QString& label, int count, const QColor& countColour) {
    const QString number = QString::number(count);
    const int labelWidth = metrics.horizontalAdvance(label);
    const int w = labelWidth + metrics.horizontalAdvance(number);
    const QRect box(right - w, 8, w, 20);
    painter.setPen(labelColour);
    painter.drawText(QRect(box.left(), box.top(), labelWidth, box.height()), Qt::AlignLeft | Qt::AlignTop, label);
    painter.setPen(countColour);
    painter.drawText(QRect(box.left() + labelWidth, box.top(), w - labelWidth, box.height()),
                     Qt::AlignLeft | Qt::AlignTop, number);
    // At width 300 the first group ends at 294; if it is 60 wide it starts at 234, and the next
    // one ends m_nGap before that.
    right = box.left() - m_nGap;
  };
  // Groups are placed from the right, so the calls run backwards: on screen the order is up, flat,
  // down.
  group(QString::fromUtf8("下跌："), m_nDown, QColor(0, 255, 0));
  group(QString::fromUtf8("平盘："), m_nFlat, labelColour);
  group(QString::fromUtf8("上涨："), m_nUp, QColor(255, 0, 0));
}

// ---- the tile ----

struct StocksUpdown::Private {
  QDate date;
  // The share of stocks for each bar, under the bar's own x key.
  QMap<double, double> ratioByKey;
  LegendTip* legend = nullptr;
  TopToolTip* toolTip = nullptr;
  TooltipBars* downBars = nullptr;
  TooltipBars* upBars = nullptr;
  QSharedPointer<QCPAxisTickerText> ticker;
  QCustomPlot* plot = nullptr;
  // The keys each series last reported under the mouse, -1 for none.
  double upHover = -1;
  // -1 cannot be mistaken for a bar, since bar keys lie on halves such as -1.5 and -0.5.
  double downHover = -1;
};

StocksUpdown::StocksUpdown(QWidget* parent, const stock::StatisticsServices& services)
    : QWidget(parent), m_services(services), m_gui(this), d(new Private) {
  m_subject = m_services.distribution();
  if (m_subject) m_subject->Attach(this);
}

StocksUpdown::~StocksUpdown() {
  if (IStockDistribution* subject = Subject()) subject->Detach(this);
}

// Gives the attached subject, or null once the services hand out another, so that callers do not
// follow a stale pointer.
IStockDistribution* StocksUpdown::Subject() const {
  if (!m_subject) return nullptr;
  return m_services.distribution() == m_subject ? m_subject : nullptr;
}

QDate StocksUpdown::Date() const { return d->date; }
QCustomPlot* StocksUpdown::Plot() const { return d->plot; }
TooltipBars* StocksUpdown::UpBars() const { return d->upBars; }
TooltipBars* StocksUpdown::DownBars() const { return d->downBars; }
LegendTip* StocksUpdown::Legend() const { return d->legend; }
TopToolTip* StocksUpdown::ToolTip() const { return d->toolTip; }
QSharedPointer<QCPAxisTickerText> StocksUpdown::Ticker() const { return d->ticker; }

// The new date sets the key even while the tile is hidden, but the refresh is then left to
// OnBarShow.
void StocksUpdown::SetDate(const QDate& date) {
  if (date == d->date) return;
  d->date = date;
  IStockDistribution* subject = Subject();
  if (!subject) return;
  subject->SetKey(this, NumberOfDate(date));
  if (isVisible()) subject->Refresh();
}

void StocksUpdown::OnBarShow(bool shown) {
  if (!shown) return;
  IStockDistribution* subject = Subject();
  if (!subject) return;
  // Key 0 is used when no date has been set.
  subject->SetKey(this, d->date.isValid() ? NumberOfDate(d->date) : 0);
  subject->Refresh();
}

void StocksUpdown::DoConstruct() {
  auto* layout = new QVBoxLayout;
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(SpacerStrip(this), 0);

  d->legend = new LegendTip;
  d->legend->setFixedHeight(24);
  d->legend->setObjectName("LegendTip");
  layout->addWidget(d->legend, 0);

  d->plot = new QCustomPlot(this);
  d->plot->setBackground(QBrush(Qt::black));
  d->toolTip = new TopToolTip(d->plot);

  // The distribution's own bottom axis: labels red left of 0, green right.
  QCPAxisRect* rect = d->plot->axisRect();
  // removeAxis deletes the default axis, so its replacement is also stored in plot->xAxis below.
  // The swap has to come before the bars and the ticker are tied to an axis.
  rect->removeAxis(d->plot->xAxis);
  auto* x = new RGAxis(rect, QCPAxis::atBottom);
  x->SetAxisPainter(new CustomAxisPainterPrivate2(d->plot, x));
  x->SetBaseValue(0);
  rect->addAxis(QCPAxis::atBottom, x);
  x->setLayer("axes");
  x->grid()->setLayer("grid");
  d->plot->xAxis = x;
  QCPAxis* y = d->plot->yAxis;
  StyleAxis(x, kTimeLabel, 10);
  StyleAxis(y, kValueLabel, 9);
  y->ticker()->setTickCount(5);

  // Each series follows the plot's mouse moves itself and sends its key to OnHoverIndex; the
  // captured pointer tells the two apart. The bar width is 12 pixels at any scale.
  const auto makeBars = [&](const QString& name, const QColor& colour) {
    auto* bars = new TooltipBars(x, y);
    connect(bars, &TooltipBars::HoverIndex, this, [this, bars](double key) { OnHoverIndex(bars, key); });
    connect(d->plot, &QCustomPlot::mouseMove, bars, &TooltipBars::CheckHover);
    bars->setName(name);
    bars->setPen(QPen(colour));
    bars->setBrush(QBrush(colour));
    bars->setWidthType(QCPBars::wtAbsolute);
    bars->setWidth(12);
    return bars;
  };
  d->upBars = makeBars(QString::fromUtf8("上涨股票"), kRise);
  d->downBars = makeBars(QString::fromUtf8("下跌股票"), kFall);

  layout->addWidget(d->plot, 0);
  setLayout(layout);

  d->ticker.reset(new DistributionTicker(x));
  d->ticker->addTick(-10, QString::fromUtf8("涨停"));
  // Labels carry the opposite sign of x, which puts rises on the left: x = -3 is marked 3 and x =
  // 3 is marked -3. The bars stand midway between ticks.
  for (int i = -9; i <= 9; ++i) d->ticker->addTick(i, QString::number(-i));
  d->ticker->addTick(10, QString::fromUtf8("跌停"));
  x->setTicker(d->ticker);
  x->setRange(-10, 10);

  // A date set before construction is kept.
  if (!d->date.isValid()) SetDate(DateOfNumber(m_services.latestTradingDay()));
}

void StocksUpdown::OnUpdate(const DistributionItem& item) {
  DistributionItem copy = item;
  lumisk::PostToGui(m_gui, [this, copy] { OnUpdateInMainThread(copy); });
}

void StocksUpdown::OnUpdateInMainThread(const DistributionItem& item) {
  if (!IsConstructed() || !d->plot) return;
  d->legend->SetUpCount(item.up);
  d->legend->SetDownCount(item.down);
  d->legend->SetFlatCount(item.nochange);

  // A day with fewer buckets leaves no shares of the day before behind.
  d->ratioByKey.clear();
  // One running key goes through both halves, so the order of the two fill calls decides which is
  // on the left. With 10 buckets each, second_half takes -9.5 to -0.5 and first_half 0.5 to 9.5.
  double key = -9.5;
  double maximum = 0;
  const auto fill = [&](const std::vector<DistributionBucket>& half, TooltipBars* bars) {
    QVector<double> keys, values;
    // Read backwards, so the last bucket of a half stands furthest left in it.
    for (auto it = half.rbegin(); it != half.rend(); ++it) {
      keys << key;
      values << stock::DrawnCount(it->count);
      maximum = std::max(maximum, values.last());
      d->ratioByKey[key] = it->ratio;
      key += 1;
    }
    bars->setData(keys, values);
  };
  fill(item.second_half, d->upBars);
  fill(item.first_half, d->downBars);

  d->plot->yAxis->setRange(0, stock::UpdownAxisTop(maximum));
  d->plot->replot(QCustomPlot::rpRefreshHint);
}

// Puts the tooltip at the top of the bar with this key. It returns false when there is no such
// bar, as when a new day has fewer buckets than the one last hovered.
bool StocksUpdown::ShowBar(TooltipBars* bars, double key) {
  // The bar is found by its key, so any number of buckets a side works.
  const auto it = bars->data()->findBegin(key, false);
  // findBegin gives the first key not below the one asked for, so equality must still be checked.
  // Steps of 1 from -9.5 are exact in a double.
  if (it == bars->data()->constEnd() || it->key != key) return false;
  const QPoint pos(static_cast<int>(bars->keyAxis()->coordToPixel(it->key)),
                   static_cast<int>(bars->valueAxis()->coordToPixel(it->value)));
  // The ratio is a fraction of 1: 0.0317 is shown as 3.17%.
  const double percent = stock::Round(d->ratioByKey.value(key) * 100, 2);
  d->toolTip->SetLines({QString::fromUtf8("占当日交易股票的%1%").arg(percent, 0, 'f', 2)});
  d->toolTip->SetPos(pos);
  d->toolTip->SetVisible(true);
  return true;
}

// The series report separately, so a -1 from one must not hide a tooltip that the other still
// needs; it is hidden when both stand at -1.
void StocksUpdown::OnHoverIndex(TooltipBars* sender, double key) {
  if (!d->toolTip) return;
  if (sender == d->downBars) d->downHover = key;
  if (sender == d->upBars) d->upHover = key;
  if (d->upHover == -1 && d->downHover == -1) {
    d->toolTip->SetVisible(false);
    return;
  }
  bool shown = false;
  // ShowBar stands left of || so that it runs in any case. If both keys are set, the falling bar
  // is placed last and keeps the tooltip.
  if (d->upHover != -1) shown = ShowBar(d->upBars, d->upHover) || shown;
  if (d->downHover != -1) shown = ShowBar(d->downBars, d->downHover) || shown;
  // The bubble's layer is drawn again at its new place.
  if (shown) {
    if (QCPLayer* layer = d->plot->layer(ToolTipBase::kLayer)) layer->replot();
  }
}

void StocksUpdown::leaveEvent(QEvent* event) {
  // The mouse can leave the tile before DoConstruct has made the tooltip.
  if (IsConstructed() && d->toolTip) d->toolTip->SetVisible(false);
  QWidget::leaveEvent(event);
}

void StocksUpdown::showEvent(QShowEvent* event) {
  // Ties the updates to the tile being visible; hideEvent pauses them.
  if (IStockDistribution* subject = Subject()) subject->Resume(this, true);
  QWidget::showEvent(event);
}

void StocksUpdown::hideEvent(QHideEvent* event) {
  if (IStockDistribution* subject = Subject()) subject->Pause(this);
  QWidget::hideEvent(event);
}

void StocksUpdown::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void StocksUpdown::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
