/*
 * Draws one indicator at a time, using a fixed pool of four graphs plus a pair of volume bars, and
 * sends the matching legend out through a callback. The container, the visible key range and the
 * cursor key arrive through separate update methods, and flag_ decides which series are read from
 * the container. The container is borrowed and null until the first update, and until then every
 * indicator is an empty list. Drawing follows range updates and SetQuota, while a container update
 * by itself can only refresh the legend.
 */
#include <algorithm>

#include "marketviews/charts/CustomLayer.h"
#include "marketviews/panes/KCustomPlot.h"

namespace {

// A container has no list of one direction until a bar of it came.
void SetBarsData(QCPBars* bars, const QSharedPointer<QCPBarsDataContainer>& data) {
  if (data)
    bars->setData(data);
  else
    bars->data()->clear();
}

}  // namespace

KQuotaPlot::KQuotaPlot(QuotaLegendCallback callback, stock::IKLineController* controller, QWidget* parent,
                       QCPMarginGroup* margin_group)
    : KCustomPlotBase(controller, parent, margin_group), legend_callback_(std::move(callback)) {
  // With no interactions set, QCustomPlot's own dragging and zooming stay off; the key range comes
  // in through OnUpdate(range) instead.
  setInteractions(QCP::Interactions());
  setPlottingHint(QCP::phFastPolylines, true);  // as the K-line plot's
  rect_ = new UnitAxisRect(this, false);
  rect_->addAxes(QCPAxis::atBottom | QCPAxis::atLeft | QCPAxis::atRight);
  key_axis_ = rect_->axis(QCPAxis::atBottom);
  rect_->setRangeZoom(Qt::Horizontal);
  rect_->setRangeZoomAxes(key_axis_, nullptr);
  rect_->setRangeDragAxes(key_axis_, nullptr);
  SetupAxisRect(rect_);
  key_axis_->setTickLabels(false);
  plotLayout()->addElement(0, 0, rect_);
  rect_->setMinimumSize(-1, 60);
  HideAxisLabel(key_axis_);

  QCPAxis* left = rect_->axis(QCPAxis::atLeft);
  QCPAxis* right = rect_->axis(QCPAxis::atRight);
  left->setTicker(QSharedPointer<QCPAxisTicker>(new ZeroBaseTicker(left)));
  right->setTicker(QSharedPointer<QCPAxisTicker>(new ZeroBaseTicker(right)));
  right->grid()->setVisible(false);  // the left's lines again, as on the K-line plot
  key_axis_->setTicker(AttachTicker(new KLineTicker(key_axis_)));
  // Plots in the same margin group get equal left and right margins, so the same key falls at the
  // same x in each of them.
  rect_->setMarginGroup(QCP::msLeft | QCP::msRight, GetMarginGroup());
  // QCustomPlot's default axis pointers are redirected to this rect, for code that falls back on
  // them.
  xAxis = key_axis_;
  yAxis = left;

  InstallItemLayer(new KCustomLayer(controller_, this, QStringLiteral("customlayer")));
  if (ChartSync* hub = Hub()) {
    hub->AttachCrossLine(this);
    hub->AttachRange(this);
  }
  // DrawSeries reuses these four graphs for every indicator. It changes only the pen's colour, so
  // the width set here lasts.
  for (int i = 0; i < 4; ++i) {
    QCPGraph* g = addGraph(key_axis_, left);
    QPen pen = g->pen();
    pen.setWidthF(1.5);
    g->setPen(pen);
  }
}

// The hub was given this plot as an observer in the constructor and must not keep a pointer to it
// after it is gone.
KQuotaPlot::~KQuotaPlot() {
  if (ChartSync* hub = Hub()) {
    hub->DetachCrossLine(this);
    hub->DetachRange(this);
  }
  Unbind();
}

void KQuotaPlot::SetTickLabelsVisible(bool visible) {
  if (key_axis_) key_axis_->setTickLabels(visible);
}

// One unit serves the whole legend, taken from the largest value over all keys and not just the
// visible ones. A maximum of 250,000,000 gives 100,000,000 and one of 35,000 gives 10,000, while
// exactly 10,000 still gives 1. Negative values do not count, because the search starts from 0.
std::uint64_t KQuotaPlot::LegendDivisor(const std::vector<stock::QuotaSeries>& series) {
  double m = 0;
  for (const stock::QuotaSeries& s : series) {
    if (!s.data) continue;
    for (auto it = s.data->constBegin(); it != s.data->constEnd(); ++it) m = std::max(m, it->value);
  }
  if (m >= 100000000) return 100000000;
  if (m > 10000) return 10000;
  return 1;
}

// The flag must be exactly one of these values. Several bits combined, or 0, give an empty list,
// and DrawSeries then hides all its graphs.
std::vector<stock::QuotaSeries> KQuotaPlot::IndicatorSeries() {
  if (!container_) return {};
  switch (flag_) {
    case 1: return container_->GetMACD();
    case 2: return container_->GetKDJ();
    case 4: return container_->GetRSI();
    case 8: return container_->GetARBR();
    case 16: return container_->GetDMI();
    case 32: return container_->GetCR();
    case 64: return container_->GetPSY();
    case 128: return container_->GetKD();
    case 256: return container_->GetDMA();
    case 512: return container_->GetBOLL();
    case 1024: return container_->GetMAVOL();
    case 2048: return container_->GetMA();
    default: return {};
  }
}

QuotaLegend KQuotaPlot::BuildLegend() {
  QuotaLegend legend;
  legend.title = QuotaTitle(flag_);
  const std::vector<stock::QuotaSeries> series = IndicatorSeries();
  legend.divisor = LegendDivisor(series);
  FillLegendItems(series, legend_key_, legend.items);
  return legend;
}

void KQuotaPlot::SendLegend() {
  if (legend_callback_) legend_callback_(BuildLegend());
}

// The flag is kept even without a container, so later updates use it. The volume bars are created
// the first time they are needed and then only shown or hidden; that has to happen before
// DrawSeries, which fills them only if they exist.
void KQuotaPlot::SetQuota(int flag) {
  flag_ = flag;
  if (!container_) return;
  if (flag == stock::kQuotaMAVOL) {
    QCPAxis* left = rect_->axis(QCPAxis::atLeft);
    if (up_bars_) up_bars_->setVisible(true);
    else up_bars_ = AddBars(key_axis_, left);
    if (down_bars_) down_bars_->setVisible(true);
    else down_bars_ = AddBars(key_axis_, left);
  } else {
    if (up_bars_) up_bars_->setVisible(false);
    if (down_bars_) down_bars_->setVisible(false);
  }
  DrawSeries(IndicatorSeries(), range_);
  if (legend_callback_ && flag_ != 0) SendLegend();
}

// The counter i is the next free graph in the pool. A plain series takes one graph, the MACD
// histogram takes two and the volume series takes none, since it is drawn with the bars.
void KQuotaPlot::DrawSeries(const std::vector<stock::QuotaSeries>& series, const QCPRange& keys) {
  int i = 0;
  const int graphs = std::min(graphCount(), 4);
  auto line = [&](const stock::QuotaSeries& s) {
    QCPGraph* g = graph(i++);
    // Set every time, because the same graph may have drawn impulses for the previous indicator.
    g->setLineStyle(QCPGraph::lsLine);
    g->setVisible(true);
    QPen pen = g->pen();
    pen.setColor(QuotaColor(QString::fromStdString(s.name)));
    g->setPen(pen);
    if (s.data) g->setData(s.data);
    else g->data()->clear();
  };
  for (const stock::QuotaSeries& s : series) {
    if (i >= graphs) break;
    if (flag_ == stock::kQuotaMACD && s.name == "MACD") {
      // The histogram needs two free graphs. With two lines before it they use graphs 0 and 1, and
      // it gets 2 and 3.
      if (i + 1 >= graphs) break;
      // The points are split into new containers, which leaves the indicator's own series
      // untouched. Values above 0 go to the red graph; zero and negative ones go to the green.
      auto up = QSharedPointer<QCPGraphDataContainer>::create();
      auto down = QSharedPointer<QCPGraphDataContainer>::create();
      if (s.data) {
        for (auto it = s.data->constBegin(); it != s.data->constEnd(); ++it)
          (it->value > 0 ? up : down)->add(*it);
      }
      const QColor colours[2] = {QColor(255, 0, 0), QColor(0, 255, 0)};
      const QSharedPointer<QCPGraphDataContainer> parts[2] = {up, down};
      for (int k = 0; k < 2; ++k) {
        QCPGraph* g = graph(i++);
        g->setLineStyle(QCPGraph::lsImpulse);
        g->setVisible(true);
        QPen pen = g->pen();
        pen.setColor(colours[k]);
        g->setPen(pen);
        g->setData(parts[k]);
      }
    } else if (flag_ == stock::kQuotaMAVOL && s.name == "VOL") {
      if (up_bars_) {
        up_bars_->setPen(Qt::NoPen);
        up_bars_->setBrush(QColor(255, 55, 88));
        SetBarsData(up_bars_, container_->GetUpVolumeBars());
        // The grid layer lies below the one graphs are drawn on by default, so the average lines
        // stay visible over the bars.
        up_bars_->setLayer(QStringLiteral("grid"));
      }
      if (down_bars_) {
        down_bars_->setPen(Qt::NoPen);
        down_bars_->setBrush(QColor(8, 243, 179));
        SetBarsData(down_bars_, container_->GetDownVolumeBars());
        down_bars_->setLayer(QStringLiteral("grid"));
      }
    } else {
      line(s);
    }
  }
  // Graphs left over from an indicator with more series would otherwise stay on screen.
  for (int k = i; k < graphs; ++k) graph(k)->setVisible(false);

  const QCPRange values = flag_ == stock::kQuotaMAVOL ? SeriesValueRangeWithFloor(series, keys, 0)
                                                      : SeriesValueRange(series, keys);
  key_axis_->setRange(keys);
  // Without a valid value range the axes keep their previous one. Both sides get the same range,
  // so their labels agree.
  if (QCPRange::validRange(values)) {
    rect_->axis(QCPAxis::atLeft)->setRange(values);
    rect_->axis(QCPAxis::atRight)->setRange(values);
  }
  if (isVisible()) replot(rpRefreshHint);
}

// Nothing is redrawn here. The legend is sent again only when the hub's current key is still the
// one the legend shows, since the values at that key may have changed.
void KQuotaPlot::OnUpdate(stock::KLineDataContainer* container) {
  container_ = container;
  ChartSync* hub = Hub();
  if (hub && hub->GetCurrentX() == legend_key_ && legend_callback_ && flag_ != 0) SendLegend();
}

// A position of (-1, -1) means there is no mouse point, and the key is taken as given. Otherwise
// the point is mapped into this plot, and if it lies left or right of the axis rect the hub's
// current key replaces the one passed in. The height is not tested.
void KQuotaPlot::OnUpdate2(const double& key, const QPoint& global_pos) {
  legend_key_ = key;
  mouse_pos_ = global_pos;
  if (global_pos != QPoint(-1, -1)) {
    mouse_pos_ = mapFromGlobal(global_pos);
    if (rect_ && (mouse_pos_.x() < rect_->left() || mouse_pos_.x() > rect_->right())) {
      if (ChartSync* hub = Hub()) legend_key_ = hub->GetCurrentX();
    }
  }
  if (container_ && isVisible() && legend_callback_ && flag_ != 0) SendLegend();
}

// The range is stored even while the plot is hidden, so that SetQuota draws with the latest one.
// The previous range is kept aside for RefreshLegend to compare.
void KQuotaPlot::OnUpdate(const QCPRange& range) {
  const QCPRange old = range_;
  range_ = range;
  if (!isVisible()) return;
  DrawSeries(IndicatorSeries(), range);
  RefreshLegend(old, range);
}

void KQuotaPlot::RefreshLegend(const QCPRange& old_range, const QCPRange& new_range) {
  if (!container_ || !isVisible()) return;
  const bool changed = container_->GetSymbol() != last_symbol_ || container_->GetPeriod() != last_period_;
  // A new symbol or period is noted only once the indicator has points. If it were noted while the
  // data is still empty, the legend would not be refreshed for that change when the points arrive.
  if (changed && HasPoints(IndicatorSeries())) {
    last_symbol_ = container_->GetSymbol();
    last_period_ = container_->GetPeriod();
    if (legend_callback_ && flag_ != 0) {
      if (ChartSync* hub = Hub()) legend_key_ = hub->LegendKey();
      SendLegend();
    }
  }
  if (old_range != new_range && !IndicatorSeries().empty() && legend_callback_ && flag_ != 0) {
    if (ChartSync* hub = Hub()) legend_key_ = hub->LegendKey();
    SendLegend();
  }
}
