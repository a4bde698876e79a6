/*
 * Draws a candle chart with a moving-average overlay and shares its key range and cross line
 * through a ChartSync hub. Bars come from the controller in OnUpdate(container), which sets the
 * key limits and, while auto_range_ holds, the window. Key axis changes go through AxisForward to
 * the hub and come back as OnUpdate(range), where the value axes, overlay and legend are
 * refreshed. Keys count back from the newest bar at 0, so 250 bars run from -249 to 0. Zooming or
 * panning clears auto_range_, after which new data leaves the window alone.
 */
#include "marketviews/panes/KCustomPlot.h"

#include <QDebug>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "marketviews/charts/CustomLayer.h"
#include "Subscription.h"

namespace {

constexpr int kMAFlag = stock::kQuotaMA;
// The position here is also the slot in ma_: DrawOverlay looks a series up by name and uses the
// index for its graph.
const char* const kMANames[4] = {"MA5", "MA10", "MA20", "MA30"};

}  // namespace

// --- legends ---

QColor QuotaColor(const QString& name) {
  struct Entry {
    const char* name;
    QRgb colour;
  };
  static const Entry kTable[] = {
      {"VOL", qRgb(255, 204, 51)},     {"ADX", qRgb(255, 204, 51)},     {"MA2", qRgb(255, 204, 51)},
      {"UPPER", qRgb(255, 204, 51)},   {"MAVOL5", qRgb(255, 138, 25)},  {"DIF", qRgb(255, 138, 25)},
      {"K", qRgb(255, 138, 25)},       {"RSI1", qRgb(255, 138, 25)},    {"AR", qRgb(255, 138, 25)},
      {"PDI", qRgb(255, 138, 25)},     {"CR", qRgb(255, 138, 25)},      {"PSYMA", qRgb(255, 138, 25)},
      {"DDD", qRgb(255, 138, 25)},     {"MA5", qRgb(255, 138, 25)},     {"MAVOL10", qRgb(21, 109, 255)},
      {"DEA", qRgb(21, 109, 255)},     {"D", qRgb(21, 109, 255)},       {"RSI2", qRgb(21, 109, 255)},
      {"BR", qRgb(21, 109, 255)},      {"ADXR", qRgb(21, 109, 255)},    {"MA3", qRgb(21, 109, 255)},
      {"PSY", qRgb(21, 109, 255)},     {"DDDMA", qRgb(21, 109, 255)},   {"LOWER", qRgb(21, 109, 255)},
      {"MA10", qRgb(21, 109, 255)},    {"MAVOL20", qRgb(168, 22, 222)}, {"MACD", qRgb(168, 22, 222)},
      {"J", qRgb(168, 22, 222)},       {"RSI3", qRgb(168, 22, 222)},    {"MDI", qRgb(168, 22, 222)},
      {"MA1", qRgb(168, 22, 222)},     {"MID", qRgb(168, 22, 222)},     {"MA20", qRgb(168, 22, 222)},
      {"MA30", qRgb(117, 250, 117)},
  };
  for (const Entry& e : kTable)
    if (name == QLatin1String(e.name)) return QColor(e.colour);
  return QColor(204, 204, 204);
}

// Appends one item per series to what items already holds. A series with no value at the key still
// gets its name and colour, so the legend keeps its layout.
void FillLegendItems(const std::vector<stock::QuotaSeries>& series, double key, std::list<QuotaLegendItem>& items) {
  // Half a bar less makes the search below pick the nearest bar: a key of -3.4 gives -3.9, and the
  // first point not below that is -3, while -3.6 gives -4.1 and so -4.
  const double k = key - 0.5;
  for (const stock::QuotaSeries& s : series) {
    QuotaLegendItem item;
    item.name = QString::fromStdString(s.name);
    const int n = s.data ? s.data->size() : 0;
    // A missing or empty series has n = 0 and fails here, so s.data is not touched. With 100
    // points keyed -99 to 0, key -99 gives 99.5 and passes, while -99.6 gives 100.1 and does not.
    if (std::fabs(k) < n) {
      // From key 0.5 on, right of the newest bar, the last value is shown.
      if (k >= 0) {
        item.value = (s.data->constEnd() - 1)->value;
        item.has_value = true;
      } else {
        // With false, findBegin returns the first point at or above k, without the extra point
        // before it that its default would include.
        auto it = s.data->findBegin(k, false);
        if (it != s.data->constEnd()) {
          item.value = it->value;
          item.has_value = true;
        }
      }
    }
    item.color = QuotaColor(item.name);
    items.push_back(item);
  }
}

// A series can be present with null or empty data, so a non-empty vector is not enough;
// RefreshLegend waits for real points.
bool HasPoints(const std::vector<stock::QuotaSeries>& series) {
  for (const stock::QuotaSeries& s : series)
    if (s.data && !s.data->isEmpty()) return true;
  return false;
}

// The flags are single bits but are compared as whole values, so 0 or a combination such as 3 gets
// the default text. BuildLegend passes 0 when the flag is not the MA one.
QString QuotaTitle(int flag) {
  switch (flag) {
    case 1: return QStringLiteral("MACD(12,26,9)");
    case 2: return QStringLiteral("KDJ(9,3,3)");
    case 4: return QStringLiteral("RSI(6,12,24)");
    case 8: return QStringLiteral("ARBR(26)");
    case 16: return QStringLiteral("DMI(14,6)");
    case 32: return QStringLiteral("CR(26,5,10,20)");
    case 64: return QStringLiteral("PSY(12,6)");
    case 256: return QStringLiteral("DMA(10,50,10)");
    case 512: return QStringLiteral("BOLL(20,2)");
    case 1024: return QStringLiteral("MAVOL(5,10,20)");
    case 2048: return QStringLiteral("MA(5,10,20,30)");
    default: return QStringLiteral("unknow");
  }
}

// --- KCustomPlotBase ---

KCustomPlotBase::KCustomPlotBase(stock::IKLineController* controller, QWidget* parent, QCPMarginGroup* margin_group)
    : CustomPlotBase(parent, margin_group), controller_(controller) {
  if (ChartSync* hub = FindChartSync()) {
    hub_ = hub;
    // A raw pointer cannot tell whether the hub still exists, so its lifeline is kept beside it.
    hub_life_ = hub->Lifeline();
  }
  // Virtual calls made during a base constructor stop at this class, so a container delivered from
  // inside Attach does not reach KCustomPlot's override.
  if (controller_) controller_->Attach(this);
}

KCustomPlotBase::~KCustomPlotBase() { Unbind(); }

// Takes ownership of the raw ticker. The copy in tickers_ keeps it alive until Unbind has detached
// it, even if the axis is given another ticker meanwhile, so the controller is not left with a
// dangling pointer.
QSharedPointer<QCPAxisTicker> KCustomPlotBase::AttachTicker(KLineTicker* ticker) {
  QSharedPointer<QCPAxisTicker> shared(ticker);
  tickers_.push_back(shared);
  if (controller_) controller_->Attach(ticker);
  return shared;
}

// KCustomPlot's destructor calls this first, so the controller cannot reach a chart whose derived
// part is gone; the base destructor calls it again and bound_ ends that call at once.
void KCustomPlotBase::Unbind() {
  if (!bound_) return;
  bound_ = false;
  if (controller_) {
    for (const QSharedPointer<QCPAxisTicker>& t : tickers_)
      controller_->Detach(dynamic_cast<KLineTicker*>(t.data()));
    controller_->Detach(this);
  }
}

void KCustomPlotBase::enterEvent(QEvent* event) {
  emit MouseEnter(event);
  CustomPlotBase::enterEvent(event);
}

void KCustomPlotBase::leaveEvent(QEvent* event) {
  emit MouseLeave(event);
  if (ChartSync* hub = Hub()) {
    // The state is changed before the notification, so observers find the line already off.
    hub->ShowCrossLine(false);
    hub->NotifyCrossLine();
  }
  CustomPlotBase::leaveEvent(event);
}

// --- KCustomPlot ---

// Hands every settled range of the key axis to the hub.
struct KCustomPlot::AxisForward : RangeObserver {
  explicit AxisForward(KCustomPlot* p) : plot(p) {}
  void OnUpdate(const QCPRange& range) override {
    // The hub is looked up at the time of the call and may be null by then.
    if (ChartSync* hub = plot->Hub()) hub->SetRange(range);
  }
  KCustomPlot* plot;
};

KCustomPlot::KCustomPlot(stock::IKLineController* controller, QWidget* parent, QCPMarginGroup* margin_group)
    : KCustomPlotBase(controller, parent, margin_group) {
  // Zoom goes through the key axis (Ctrl + wheel only), never QCustomPlot's own.
  setInteractions(QCP::Interactions());
  // Thick lines over thousands of bars: one polyline each, not a stroke per
  // segment (a chart zoomed out to 10 000 bars replots some 30 times faster).
  setPlottingHint(QCP::phFastPolylines, true);

  // Passing false leaves out the default axes; the custom key and value axes are added in their
  // place.
  rect_ = new QCPAxisRect(this, false);
  rect_->setObjectName(QStringLiteral("defaultaxisrect"));
  key_axis_ = new KIntegerAxis(rect_, QCPAxis::atBottom);
  rect_->addAxis(QCPAxis::atBottom, key_axis_);
  // Value axes that leave out the labels under the current-price tags.
  rect_->addAxis(QCPAxis::atLeft, new ValueAxis(rect_, QCPAxis::atLeft));
  rect_->addAxis(QCPAxis::atRight, new ValueAxis(rect_, QCPAxis::atRight));
  rect_->setRangeZoom(Qt::Horizontal);
  rect_->setRangeZoomAxes(key_axis_, nullptr);
  SetupAxisRect(rect_);
  plotLayout()->addElement(0, 0, rect_);
  rect_->setMinimumSize(-1, 140);
  HideAxisLabel(key_axis_);

  QCPAxis* left = rect_->axis(QCPAxis::atLeft);
  QCPAxis* right = rect_->axis(QCPAxis::atRight);
  left->setTicker(QSharedPointer<QCPAxisTicker>(new TPriceTicker(left, false)));
  right->setTicker(QSharedPointer<QCPAxisTicker>(new TPriceTicker(right, false)));
  // The right axis always has the left's range and ticks: its grid would
  // draw the same lines again.
  right->grid()->setVisible(false);
  key_axis_->setTicker(AttachTicker(new KLineTicker(key_axis_)));
  rect_->setMarginGroup(QCP::msLeft | QCP::msRight, GetMarginGroup());
  candles_ = CreateCandles(key_axis_, left);
  // Points QCustomPlot's public axes at the custom ones, for code that uses xAxis and yAxis
  // directly.
  xAxis = key_axis_;
  yAxis = left;

  InstallItemLayer(new KCustomLayer(controller_, this, QStringLiteral("customlayer")));
  SetPanMode(false);

  forward_ = std::make_unique<AxisForward>(this);
  // Attached after the axes and candles exist, because the range callback uses them.
  if (ChartSync* hub = Hub()) {
    hub->AttachCrossLine(this);
    hub->AttachRange(this);
    key_axis_->AttachRange(forward_.get());
  }
  // The controller told the base its container before the chart existed:
  // bars it already holds are drawn now, not at its next delivery.
  if (container_) OnUpdate(container_);
}

KCustomPlot::~KCustomPlot() {
  if (ChartSync* hub = Hub()) {
    hub->DetachRange(this);
    hub->DetachCrossLine(this);
  }
  // forward_ is a member and is destroyed before the base class deletes the axes, so the axis has
  // to let go of it here.
  if (key_axis_) key_axis_->DetachRange(forward_.get());
  Unbind();
}

// Sets 80 pixels aside and counts 8 per bar: a width of 880 gives 100.
int KCustomPlot::DefaultBarCount() const { return rect_ ? (width() - 80) / 8 : 0; }

QCPRange KCustomPlot::DefaultWindow(int bars) const {
  int n = DefaultBarCount();
  // Fewer bars than the width holds (a month chart maximised) take the
  // whole window, rather than end part way across it.
  if (bars > 0) n = std::min(n, bars - 1);
  // Keys are bar centres, so half a bar is added at both ends. With 100 from the width and 250
  // bars the window is -100.5 to 0.5; with 60 bars n drops to 59 and the window is -59.5 to 0.5,
  // just those 60. Zero bars skips the limit.
  return QCPRange(-0.5 - n, 0.5);
}

// Restores the default window even after a zoom, but leaves auto_range_ as it is.
void KCustomPlot::ResetRange() {
  const QCPRange window = DefaultWindow(candles_ ? candles_->data()->size() : 0);
  if (candles_ && QCPRange::validRange(window)) candles_->keyAxis()->setRange(window);
  replot(rpRefreshHint);
}

void KCustomPlot::SetTickLabelsVisible(bool visible) {
  if (key_axis_) key_axis_->setTickLabels(visible);
}

// Panning and the custom selection rectangle both use a mouse drag, so turning one on turns the
// other off. Other interaction flags are kept.
void KCustomPlot::SetPanMode(bool on) {
  if (on) {
    setInteractions(interactions() | QCP::iRangeDrag);
    setCursor(Qt::ClosedHandCursor);
    if (rect_ && key_axis_) rect_->setRangeDragAxes(key_axis_, nullptr);
    setSelectionRectMode(QCP::srmNone);
  } else {
    setInteractions(interactions() & ~QCP::Interactions(QCP::iRangeDrag));
    setCursor(Qt::ArrowCursor);
    if (rect_) rect_->setRangeDragAxes(nullptr, nullptr);
    setSelectionRectMode(QCP::srmCustom);
  }
}

void KCustomPlot::OnZoom(int power) {
  qDebug().nospace() << "KCustomPlot::OnZoom m_x = " << zoom_centre_;
  auto_range_ = false;
  if (key_axis_) {
    // The factor is 0.85 for a power of 1, 0.7225 for 2 and about 1.18 for -1.
    const double factor = std::pow(0.85, power);
    // The anchor holds for this one scaling; clearing it afterwards keeps later range changes from
    // being tied to an old cursor key.
    key_axis_->SetAnchorKey(zoom_centre_);
    key_axis_->ScaleRange(factor, zoom_centre_);
    key_axis_->SetAnchorKey(kNoPositionKey);
  }
  replot(rpRefreshHint);
}

void KCustomPlot::mouseMoveEvent(QMouseEvent* event) {
  QCustomPlot::mouseMoveEvent(event);
  // In pan mode the window belongs to the user, so new bars must not put it back to the default.
  if (interactions().testFlag(QCP::iRangeDrag)) auto_range_ = false;
}

void KCustomPlot::wheelEvent(QWheelEvent* event) {
  CustomPlotBase::wheelEvent(event);
  // An exact comparison: Ctrl together with Shift does not zoom.
  if (event->modifiers() != Qt::ControlModifier) return;
  if (key_axis_ && rect_) {
    // Qt reports 120 per notch of an ordinary wheel. Finer devices give fractions, which pow
    // accepts: a delta of 60 gives 0.85 to the power 0.5, about 0.92.
    const double steps = event->angleDelta().y() / 120.0;
    const double centre = key_axis_->pixelToCoord(event->position().x());
    key_axis_->ScaleRange(std::pow(0.85, steps), centre);
  }
  auto_range_ = false;
}

void KCustomPlot::showEvent(QShowEvent* event) {
  // The default window depends on width(), so it waits for the first show. Later shows keep the
  // range that was left.
  if (!range_initialised_) {
    ResetRange();
    range_initialised_ = true;
  }
  // Pairs with the Pause in hideEvent.
  panes::Resume(controller_);
  KCustomPlotBase::showEvent(event);
}

void KCustomPlot::hideEvent(QHideEvent* event) {
  panes::Pause(controller_);
  KCustomPlotBase::hideEvent(event);
}

void KCustomPlot::OnUpdate(stock::KLineDataContainer* container) {
  container_ = container;
  ChartSync* hub = Hub();
  // The hub is told even of a null container, while the chart then keeps the candles it has.
  if (hub) hub->SetKLineContainer(container);
  if (!container) return;
  const QSharedPointer<QCPFinancialDataContainer> candles = container->GetCandles();
  if (!candles) return;
  const int count = candles->size();
  if (key_axis_ && count > 0) {
    key_axis_->SetKeyLimits(QCPRange(1 - count, 0));
    key_axis_->SetFirstAdjust(auto_range_);
  }
  // A range of zero width fails validRange, so it means leave the window alone: the case after a
  // zoom or pan, or with no bars.
  QCPRange window(0, 0);
  if (auto_range_ && count > 0) window = DefaultWindow(count);
  if (candles_) {
    candles_->setData(candles);
    if (QCPRange::validRange(window)) candles_->keyAxis()->setRange(window);
    // The bars can change while the key range stays the same, so range observers are notified
    // regardless; OnUpdate(range) then rescales the value axes.
    if (hub) hub->NotifyRange();
  }
  if (hub) legend_key_ = hub->LegendKey();
  if (legend_callback_ && flag_ != 0) SendLegend();
}

void KCustomPlot::OnUpdate(const QCPRange& range) {
  const QCPRange old = range_;
  if (candles_) {
    const QList<QCPAxis*> value_axes{rect_->axis(QCPAxis::atLeft), rect_->axis(QCPAxis::atRight)};
    if (candles_->data()->isEmpty()) {
      // No bar of this symbol (yet): not the scale of the one shown before.
      SetEmptyValueAxes(value_axes, 0);
    } else {
      SetValueAxesLabelled(value_axes);
      // With the overlay shown the averages count towards the value range, so their lines fit in
      // the plot; otherwise just the candles count.
      const QCPRange values = overlay_shown_ ? CandleValueRange(candles_->data(), MainSeries(), range)
                                             : CandleOnlyValueRange(candles_->data(), range);
      if (QCPRange::validRange(values))
        for (QCPAxis* axis : value_axes) axis->setRange(values);
    }
    if (isVisible()) replot(rpRefreshHint);
  }
  // Stored before the axis is set: the axis change can come back through AxisForward and the hub,
  // and that echo then finds range_ already equal and goes no further.
  range_ = range;
  if (range_ != old && key_axis_) key_axis_->SetRange(range_);
  if (overlay_shown_) {
    DrawOverlay(MainSeries());
    RefreshLegend(old, range);
  }
}

void KCustomPlot::OnUpdate2(const double& key, const QPoint& global_pos) {
  if (!overlay_shown_) return;
  qDebug() << "KCustomPlot::OnUpdate2 key =" << key;
  zoom_centre_ = legend_key_ = key;
  mouse_pos_ = global_pos;
  // The position (-1, -1) stands for no mouse position and is not mapped.
  if (global_pos != QPoint(-1, -1)) {
    mouse_pos_ = mapFromGlobal(global_pos);
    // Beyond the left or right edge the legend takes the hub's current x instead. Height is not
    // checked, so a cursor above or below this chart still counts.
    if (rect_ && (mouse_pos_.x() < rect_->left() || mouse_pos_.x() > rect_->right())) {
      if (ChartSync* hub = Hub()) legend_key_ = hub->GetCurrentX();
    }
  }
  if (container_ && isVisible() && legend_callback_ && flag_ != 0) SendLegend();
}

// Flags other than MA, or no container, give an empty list, which leaves the legend with its title
// alone.
std::vector<stock::QuotaSeries> KCustomPlot::MainSeries() {
  if (container_ && flag_ == kMAFlag) return container_->GetMA();
  return {};
}

void KCustomPlot::SetQuota(int flag) {
  flag_ = flag;
  overlay_shown_ = flag != 0;
  if (flag == 0) {
    // The graphs are hidden, not removed, so DrawOverlay can use them again.
    for (QCPGraph* g : ma_)
      if (g) g->setVisible(false);
    if (isVisible()) replot(rpRefreshHint);
    return;
  }
  DrawOverlay(MainSeries());
  if (legend_callback_) SendLegend();
}

void KCustomPlot::DrawOverlay(const std::vector<stock::QuotaSeries>& series) {
  if (flag_ != kMAFlag) return;
  if (!series.empty() && overlay_shown_) {
    for (const stock::QuotaSeries& s : series) {
      int i = 0;
      while (i < 4 && s.name != kMANames[i]) ++i;
      // An index of 4 means no name matched; such a series is skipped and takes no slot.
      if (i == 4) continue;
      // Created on first use and kept, so later updates just replace the data.
      if (!ma_[i]) {
        ma_[i] = addGraph(key_axis_, rect_->axis(QCPAxis::atLeft));
        if (!ma_[i]) continue;
        ma_[i]->setName(QString::fromLatin1(kMANames[i]));
      }
      QCPGraph* g = ma_[i];
      g->setLineStyle(QCPGraph::lsLine);
      g->setVisible(true);
      QPen pen = g->pen();
      pen.setColor(QuotaColor(QString::fromLatin1(kMANames[i])));
      pen.setWidthF(1.5);
      g->setPen(pen);
      // Shares the container with the graph instead of copying the points; with null data the
      // graph keeps what it had.
      if (s.data) g->setData(s.data);
    }
  } else {
    // No series, for example without a container: hide the lines drawn before.
    for (QCPGraph* g : ma_)
      if (g) g->setVisible(false);
  }
  if (isVisible()) replot(rpRefreshHint);
}

QuotaLegend KCustomPlot::BuildLegend() {
  QuotaLegend legend;
  legend.title = flag_ == kMAFlag ? QuotaTitle(kMAFlag) : QuotaTitle(0);
  legend.divisor = 1;
  FillLegendItems(MainSeries(), legend_key_, legend.items);
  return legend;
}

void KCustomPlot::SendLegend() {
  if (legend_callback_) legend_callback_(BuildLegend());
}

void KCustomPlot::RefreshLegend(const QCPRange& old_range, const QCPRange& new_range) {
  if (!container_ || !isVisible()) return;
  const bool changed = container_->GetSymbol() != last_symbol_ || container_->GetPeriod() != last_period_;
  if (changed) {
    // Symbol and period are recorded once the averages have points. Until then the chart still
    // counts as changed, so a later range update tries again and the legend is not lost when
    // averages come after the candles.
    if (HasPoints(MainSeries())) {
      last_symbol_ = container_->GetSymbol();
      last_period_ = container_->GetPeriod();
      if (legend_callback_ && flag_ != 0) {
        if (ChartSync* hub = Hub()) legend_key_ = hub->LegendKey();
        SendLegend();
      }
    }
  }
  // A moved window can change the key the legend belongs to, so it is read from the hub again
  // before sending.
  if (old_range != new_range && !MainSeries().empty() && legend_callback_ && flag_ != 0) {
    if (ChartSync* hub = Hub()) legend_key_ = hub->LegendKey();
    SendLegend();
  }
}
