/*
 * Draws the intraday price and average lines, with optional volume and ratio panes below that
 * follow the same time range. The controller delivers a container to OnUpdate, which fills the
 * graphs, rescales the value axes and then passes the container and its range to the hub. The
 * container is borrowed and remembered, so panes added later can be filled from it at once.
 * Showing the plot resumes the controller's polling, and hiding or destroying it pauses it.
 */
#include "marketviews/panes/TCustomPlot.h"

#include <QTimer>
#include <QWheelEvent>

#include "Subscription.h"
#include "marketviews/charts/CustomLayer.h"

namespace {

const QColor kPriceColour(21, 109, 255, 255);
const QColor kAverageColour(230, 127, 27, 255);

// Bars' or a graph's values padded by 10%, (0, 0) when there are none.
template <class Plottable>
QCPRange PaddedValues(Plottable* p, const QCPRange& keys) {
  // The empty range returned here is not valid to QCustomPlot, so when nothing else widens it,
  // SetValueRange leaves the axes as they are. Only values whose keys lie inside the given range
  // count.
  if (!p || p->data()->isEmpty()) return QCPRange(0, 0);
  bool found = false;
  const QCPRange r = p->data()->valueRange(found, QCP::sdBoth, keys);
  return found ? PadRange(r, 1.1) : QCPRange(0, 0);
}

// Left and right axes always get the same range, so a price and its percentage stay at the same
// height.
void SetValueRange(QCPAxisRect* rect, const QCPRange& r) {
  if (!rect || !QCPRange::validRange(r)) return;
  for (QCPAxis* a : rect->axes(QCPAxis::atLeft | QCPAxis::atRight)) a->setRange(r);
}

}  // namespace

// The layer must already exist, which is why the plot installs it before building the graphs and
// their tracers.
CustomTracer::CustomTracer(QCustomPlot* plot) : QCPItemTracer(plot) { setLayer(QStringLiteral("customlayer")); }

void CustomTracer::OnUpdate2(const double& key, const QPoint&) { setGraphKey(key); }

TCustomPlot::TCustomPlot(stock::ITLineController* controller, QWidget* parent, bool wheel_changes_days,
                         IStockMLine* mline)
    : CustomPlotBase(parent, nullptr), controller_(controller) {
  setInteractions(QCP::Interactions());
  if (ChartSync* hub = FindChartSync()) {
    hub_ = hub;
    hub_life_ = hub->Lifeline();
  }
  // The mline argument matters only here, when the caller passed no controller and the plot makes
  // its own.
  if (!controller_) {
    own_controller_ = std::make_unique<stock::TLineController>(mline);
    controller_ = own_controller_.get();
  }
  // Attaching may deliver a container at once, before any graph exists. OnUpdate therefore tests
  // each graph pointer, and BuildMainPane repeats the update at its end.
  controller_->Attach(this);
  auto* layer = new TCustomLayer(controller_, this, QStringLiteral("customlayer"));
  InstallItemLayer(layer);
  BuildMainPane();
  if (wheel_changes_days)
    connect(this, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* e) { OnMouseWheel(e); });
}

TCustomPlot::~TCustomPlot() {
  // Nothing polls for a plot that is gone, shown or not.
  panes::Pause(controller_);
  if (ChartSync* hub = Hub()) {
    // The tracers are freed by the QCustomPlot base after this body has run, so the hub has to
    // drop its pointers to them now.
    for (CustomTracer* t : tracers_) hub->DetachCrossLine(t);
    hub->RemoveLayer(GetItemLayer());
  }
  controller_->Detach(this);
  // Axes are also destroyed only in the base class, later than this block. Giving them plain
  // tickers here leaves none that still refers to the controller being released.
  if (own_controller_) {
    // The items and tickers observe the controller: they go before it.
    HideLayerItems(~0);
    for (QCPAxisRect* rect : axisRects())
      for (QCPAxis* axis : rect->axes())
        if (dynamic_cast<TLineTicker*>(axis->ticker().data()))
          axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    own_controller_.reset();
  }
}

// The plot owns the tracer as one of its items; tracers_ is kept only so the destructor can detach
// them. Interpolation places the dot on the line even when the cursor key falls between two
// points.
CustomTracer* TCustomPlot::AddTracer(QCPGraph* graph) {
  auto* tracer = new CustomTracer(this);
  tracer->setGraph(graph);
  tracer->setInterpolating(true);
  tracer->setStyle(QCPItemTracer::tsCircle);
  tracer->setPen(graph->pen());
  tracer->setBrush(QBrush(graph->pen().color()));
  tracer->setSize(6);
  tracers_.append(tracer);
  if (ChartSync* hub = Hub()) hub->AttachCrossLine(tracer);
  return tracer;
}

// The price axis on the left and the percent axis on the right are both kept in value_axes_,
// because each needs the previous close as its base value whenever a container arrives.
void TCustomPlot::BuildMainPane() {
  main_rect_ = new QCPAxisRect(this, false);
  main_rect_->setObjectName(QStringLiteral("defaultaxisrect"));
  QCPAxis* bottom = main_rect_->addAxis(QCPAxis::atBottom);
  auto* left = new RGAxis(main_rect_, QCPAxis::atLeft);
  main_rect_->addAxis(QCPAxis::atLeft, left);
  auto* right = new RGAxis(main_rect_, QCPAxis::atRight);
  main_rect_->addAxis(QCPAxis::atRight, right);
  value_axes_ << left << right;
  SetupAxisRect(main_rect_);
  plotLayout()->addElement(0, 0, main_rect_);
  main_rect_->setMinimumSize(0, 120);
  HideAxisLabel(bottom);
  left->setTicker(QSharedPointer<QCPAxisTicker>(new TPriceTicker(left, 0)));
  right->setTicker(QSharedPointer<QCPAxisTicker>(new TPercentTicker(right)));
  bottom->setTicker(QSharedPointer<QCPAxisTicker>(new TLineTicker(controller_, bottom)));
  main_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, GetMarginGroup());
  xAxis = bottom;
  yAxis = left;

  price_ = addGraph(bottom, left);
  price_->setName(QStringLiteral("GRAPH_TIME"));
  price_->setPen(QPen(kPriceColour, 1.5));
  QLinearGradient fill(0, 0, 0, 1);
  // The gradient runs over the full height of the paint device and not of the filled shape, so its
  // strength depends on how high on the plot a point lies.
  fill.setCoordinateMode(QGradient::StretchToDeviceMode);
  fill.setColorAt(0, QColor(21, 109, 255, 100));
  fill.setColorAt(0.7, QColor(21, 109, 255, 10));
  fill.setColorAt(1, QColor(21, 109, 255, 0));
  price_->setBrush(QBrush(fill));
  AddTracer(price_);

  average_ = addGraph(bottom, left);
  average_->setName(QStringLiteral("GRAPH_AVERAGE"));
  average_->setPen(QPen(kAverageColour, 1.5));
  AddTracer(average_);

  UpdateBottomAxisLabels();
  ApplyRowStretch();
  // The controller told us its container before the graphs existed.
  if (container_) OnUpdate(container_);
}

// The main pane gets three shares and each sub-pane one: 75% of the stretchable height with one
// sub-pane and 60% with two, as far as the minimum sizes allow.
void TCustomPlot::ApplyRowStretch() {
  QCPLayoutGrid* grid = plotLayout();
  for (int row = 0; row < grid->rowCount(); ++row) grid->setRowStretchFactor(row, row == 0 ? 3 : 1);
}

// Panes stack in the order they are added, so a row number does not tell which kind of pane it
// holds.
void TCustomPlot::AddPaneRect(QCPAxisRect* rect) {
  QCPLayoutGrid* grid = plotLayout();
  grid->addElement(grid->rowCount(), 0, rect);
}

// The layout deletes the rect as well as removing it, so callers must take its bars or graph away
// first and clear their own pointer afterwards.
void TCustomPlot::RemovePaneRect(QCPAxisRect* rect) {
  plotLayout()->remove(rect);
}

// Compares the wanted panes with the existing ones and acts only on the difference, so repeating
// the same flags rebuilds nothing. SetSubPanes(kVolumePane) with both panes open removes just the
// ratio pane.
void TCustomPlot::SetSubPanes(int flags) {
  const bool volume = flags & kVolumePane, ratio = flags & kRatioPane;
  if (volume && !volume_rect_) {
    volume_rect_ = new UnitAxisRect(this, false);
    // Where its labels would meet the ratio pane's below, they give way.
    QCPAxis* left = volume_rect_->addAxis(QCPAxis::atLeft, new ValueAxis(volume_rect_, QCPAxis::atLeft));
    QCPAxis* bottom = volume_rect_->addAxis(QCPAxis::atBottom);
    SetupAxisRect(volume_rect_);
    volume_rect_->setMinimumSize(0, 40);
    left->setTicker(QSharedPointer<QCPAxisTicker>(new ZeroBaseTicker(left)));
    bottom->setTicker(QSharedPointer<QCPAxisTicker>(new TLineTicker(controller_, bottom)));
    HideAxisLabel(bottom);
    volume_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, GetMarginGroup());
    rising_ = AddBars(bottom, left);
    falling_ = AddBars(bottom, left);
    if (rising_) {
      rising_->setPen(Qt::NoPen);
      rising_->setBrush(QColor(255, 55, 88));
    }
    if (falling_) {
      falling_->setPen(Qt::NoPen);
      falling_->setBrush(QColor(8, 243, 179));
    }
    AddPaneRect(volume_rect_);
  } else if (!volume && volume_rect_) {
    // The bars are drawn on this rect's axes, so they go before the rect does. The null pointers
    // then tell OnUpdate and RescaleValueAxes that there is no volume pane.
    if (rising_) RemoveBars(rising_);
    if (falling_) RemoveBars(falling_);
    rising_ = falling_ = nullptr;
    RemovePaneRect(volume_rect_);
    volume_rect_ = nullptr;
  }
  if (ratio && !ratio_rect_) {
    ratio_rect_ = new QCPAxisRect(this, false);
    QCPAxis* left = ratio_rect_->addAxis(QCPAxis::atLeft, new ValueAxis(ratio_rect_, QCPAxis::atLeft));
    QCPAxis* bottom = ratio_rect_->addAxis(QCPAxis::atBottom);
    SetupAxisRect(ratio_rect_);
    ratio_rect_->setMinimumSize(0, 40);
    left->setTicker(QSharedPointer<QCPAxisTicker>(new ZeroBaseTicker(left)));
    bottom->setTicker(QSharedPointer<QCPAxisTicker>(new TLineTicker(controller_, bottom)));
    HideAxisLabel(bottom);
    ratio_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, GetMarginGroup());
    ratio_ = addGraph(bottom, left);
    ratio_->setPen(QPen(QColor(255, 138, 25, 255), 1.5));
    AddPaneRect(ratio_rect_);
  } else if (!ratio && ratio_rect_) {
    if (ratio_) removeGraph(ratio_);
    ratio_ = nullptr;
    RemovePaneRect(ratio_rect_);
    ratio_rect_ = nullptr;
  }
  // Removing an element leaves an empty row behind; this closes it before the stretch factors are
  // given out by row.
  plotLayout()->simplify();
  controller_->SetOption(flags);
  // Fills a pane that was just created from the last container, without waiting for the next
  // update.
  if (container_) OnUpdate(container_);
  UpdateBottomAxisLabels();
  ApplyRowStretch();
  // OnUpdate returns early when the container has no price graph, so the new pane's axes still
  // need this call.
  RescaleValueAxes();
  if (ChartSync* hub = Hub()) hub->NotifyRange();
}

void TCustomPlot::SetSymbol(const wchar_t* symbol) { controller_->SetSymbol(symbol); }

void TCustomPlot::SetMode(int mode) { controller_->SetMode(mode); }

// The base value is set before anything is rescaled, as the axes depend on the previous close. The
// hub is told last, when the graphs and value axes already match the new data.
void TCustomPlot::OnUpdate(stock::TLineDataContainer* container) {
  container_ = container;
  if (!container) return;
  const QCPRange x = container->GetXRange();
  for (RGAxis* axis : value_axes_) axis->SetBaseValue(container->GetPreClose());
  // Without a price graph every series is emptied, so no line of the previous symbol remains. The
  // hub is not told and keeps its container and range.
  if (!container->GetPriceGraph()) {
    if (price_) price_->data()->clear();
    if (average_) average_->data()->clear();
    if (rising_) rising_->data()->clear();
    if (falling_) falling_->data()->clear();
    if (ratio_) ratio_->data()->clear();
    return;
  }
  if (price_) {
    price_->setData(container->GetPriceGraph());
    price_->keyAxis()->setRange(x);
  }
  if (average_) average_->setData(container->GetAverageGraph());
  if (rising_ && falling_) {
    rising_->setData(container->GetUpVolumeBars());
    falling_->setData(container->GetDownVolumeBars());
    rising_->keyAxis()->setRange(x);
  }
  if (ratio_) {
    ratio_->setData(container->GetVolumeRatioGraph());
    ratio_->keyAxis()->setRange(x);
  }
  RescaleValueAxes();
  if (ChartSync* hub = Hub()) {
    hub->SetTLineContainer(container);
    hub->SetRange(x);
  }
}

// Price and average share one range measured against the previous close, while each sub-pane is
// scaled by its own values. Only points inside the container's key range are considered.
void TCustomPlot::RescaleValueAxes() {
  if (!container_ || !price_) return;
  const double pre = container_->GetPreClose();
  QList<QCPAxis*> sub_axes;
  for (QCPAxisRect* rect : {volume_rect_, ratio_rect_})
    if (rect) sub_axes << rect->axes(QCPAxis::atLeft | QCPAxis::atRight);
  const QList<QCPAxis*> price_axes = price_->valueAxis()->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight);
  if (price_->data()->isEmpty()) {
    // Nothing of this symbol yet (a new symbol, an empty or failed reply):
    // no scale of the symbol shown before.
    SetEmptyValueAxes(price_axes, pre);
    SetEmptyValueAxes(sub_axes, 0);
    return;
  }
  SetValueAxesLabelled(price_axes);
  SetValueAxesLabelled(sub_axes);
  const QCPRange x = container_->GetXRange();
  auto around = [&](QCPGraph* g) {
    bool found = false;
    const QCPRange r = g ? g->data()->valueRange(found, QCP::sdBoth, x) : QCPRange(0, 0);
    return found ? ValueRangeAround(pre, r) : QCPRange(0, 0);
  };
  QCPRange r = around(price_);
  r.expand(around(average_));
  SetValueRange(price_->valueAxis()->axisRect(), r);
  if (rising_ && falling_) {
    // Rising and falling bars stand on one axis, so their ranges are joined before it is set.
    QCPRange b = PaddedValues(rising_, x);
    b.expand(PaddedValues(falling_, x));
    SetValueRange(volume_rect_, b);
  }
  if (ratio_) SetValueRange(ratio_rect_, PaddedValues(ratio_, x));
}

// Reacts only when Ctrl is the sole modifier. One notch up (120) gives -1, fewer days, and one
// notch down gives 1; a smaller movement is cut to 0.
void TCustomPlot::OnMouseWheel(QWheelEvent* event) {
  if (event->modifiers() != Qt::ControlModifier) return;
  const int delta = static_cast<int>(event->angleDelta().y() / -120.0);
  // Every event raises the serial and starts its own timer, and only the last one still matches
  // after 100 ms. A fast burst therefore causes a single change, using the last event's delta and
  // not the sum.
  const int serial = ++wheel_serial_;
  QTimer::singleShot(100, this, [this, serial, delta] {
    if (serial == wheel_serial_) controller_->ChangeDays(delta);
  });
}

void TCustomPlot::leaveEvent(QEvent* event) {
  // The cross line is shared through the hub, so it is switched off there when the mouse leaves
  // this plot.
  if (ChartSync* hub = Hub()) hub->ShowCrossLine(false);
  CustomPlotBase::leaveEvent(event);
}

void TCustomPlot::showEvent(QShowEvent* event) {
  panes::Resume(controller_);
  CustomPlotBase::showEvent(event);
}

void TCustomPlot::hideEvent(QHideEvent* event) {
  panes::Pause(controller_);
  CustomPlotBase::hideEvent(event);
}
