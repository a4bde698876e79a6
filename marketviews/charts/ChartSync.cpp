/*
 * Keeps the crosshair key and the visible key range common to a set of chart layers and passes
 * changes on to observers. SetRange stores a range, NotifyRange pulls a left-behind crosshair into
 * it, tells the range observers and replots. SetCurrentX limits a key and sends it to the
 * crosshair observers but draws nothing, so a caller follows it with ShowCrossLine or a replot.
 * Which data container supplies the key limits depends on mode_.
 */
#include "marketviews/charts/ChartSync.h"

#include <algorithm>
#include <utility>

#include "marketviews/KLineDataContainer.h"
#include "marketviews/TLineDataContainer.h"
#include "marketviews/charts/CustomLayer.h"

namespace {

double Clamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

}  // namespace

ChartSync::ChartSync(int mode)
    : cross_(std::make_unique<ChartSubject<CrossLineObserver>>()),
      range_subject_(std::make_unique<ChartSubject<RangeObserver>>()),
      mode_(mode) {}

ChartSync::~ChartSync() {
  cross_.reset();
  range_subject_.reset();
  layers_.clear();
}

bool ChartSync::ReadKLineKeyRange(QCPRange& keys) { return kline_ && kline_->GetKeyRange(keys); }

// Mode 1 takes the limits from kline_, any other mode from tline_. Without a container the result
// is false, and on the tline_ path keys is then left as the caller set it.
bool ChartSync::ReadKeyRange(QCPRange& keys) {
  if (mode_ == 1) return ReadKLineKeyRange(keys);
  if (!tline_) return false;
  double first = 0, last = 0;
  if (!tline_->GetKeyRange(first, last)) return false;
  keys = QCPRange(first, last);
  return true;
}

// Gives the last key, or the last whole bar in view if that comes earlier: with keys up to 80 and
// a range of 9.5 to 59.5 it is 59. A key range of zero width, as with no data or a single bar,
// fails validRange, so its upper end is returned as it is.
double ChartSync::GetCurrentX() {
  QCPRange keys(0, 0);
  ReadKeyRange(keys);
  if (!QCPRange::validRange(keys) || !QCPRange::validRange(range_)) return keys.upper;
  return std::min(keys.upper, range_.upper - 0.5);
}

void ChartSync::SetCurrentX(double x, const QPoint& global_pos) {
  // Bars are centred on whole keys, so half a key is taken off each end: a range of 9.5 to 59.5
  // admits 10 to 59. A range narrower than one key turns the limits round, hence the swap.
  double lo = range_.lower + 0.5, hi = range_.upper - 0.5;
  if (lo > hi) std::swap(lo, hi);
  x = Clamp(x, lo, hi);
  QCPRange keys;
  // The data limits come second and so win over the visible range: 70 becomes 59 in that view,
  // then 40 if the data ends there.
  if (ReadKeyRange(keys)) x = Clamp(x, keys.lower, keys.upper);
  current_ = x;
  cross_->Notify([&](CrossLineObserver* o) { o->OnUpdate2(x, global_pos); });
}

void ChartSync::NotifyCrossLine(int) {
  const double x = GetCurrentX();
  const QPoint none(-1, -1);
  cross_->Notify([&](CrossLineObserver* o) { o->OnUpdate2(x, none); });
}

// The first step, with no crosshair yet, lands on the last key. A target left of the view scrolls
// it by keeping its width: target 9 with 9.5 to 59.5 gives 8.5 to 58.5. Scrolling must come before
// SetCurrentX, which would otherwise clamp the target back into the old range.
void ChartSync::MoveLeft() {
  double target = kNoPositionKey;
  QCPRange keys;
  if (ReadKeyRange(keys)) target = current_ == kNoPositionKey ? keys.upper : current_ - 1;
  QCPRange bars;
  if (range_.lower > target && ReadKLineKeyRange(bars) && target >= bars.lower)
    SetRange(QCPRange(target - 0.5, target - 0.5 + range_.size()));
  if (target == kNoPositionKey) return;
  current_ = target;
  SetCurrentX(target, QPoint(-1, -1));
  ShowCrossLine(true);
}

void ChartSync::MoveRight() {
  double target = kNoPositionKey;
  QCPRange keys;
  if (ReadKeyRange(keys)) target = current_ == kNoPositionKey ? keys.lower : current_ + 1;
  QCPRange bars;
  if (target != kNoPositionKey && target > range_.upper && ReadKLineKeyRange(bars) &&
      bars.upper >= target)
    SetRange(QCPRange(target + 0.5 - range_.size(), target + 0.5));
  if (target == kNoPositionKey) return;
  current_ = target;
  SetCurrentX(target, QPoint(-1, -1));
  ShowCrossLine(true);
}

void ChartSync::SetRange(const QCPRange& range) {
  range_ = range;
  NotifyRange();
}

double ChartSync::LegendKey() { return current_ != kNoPositionKey ? current_ : GetCurrentX(); }

void ChartSync::NotifyRange() {
  const QCPRange range = range_;
  // A crosshair the new range (a zoom, a scroll) left behind comes to the
  // nearest visible bar first, so the info block and the legends, which
  // follow the range next, show one bar.
  if (current_ != kNoPositionKey && QCPRange::validRange(range)) {
    double lo = range.lower + 0.5, hi = range.upper - 0.5;
    if (lo > hi) std::swap(lo, hi);
    const double inside = Clamp(current_, lo, hi);
    if (inside != current_) SetCurrentX(inside, QPoint(-1, -1));
  }
  range_subject_->Notify([&](RangeObserver* o) { o->OnUpdate(range); });
  ReplotAll();
}

void ChartSync::ShowCrossLine(bool show) {
  // Hiding forgets the key, so the next MoveLeft or MoveRight starts from an end of the data
  // again.
  if (!show) current_ = kNoPositionKey;
  for (const QPointer<CustomLayer>& layer : layers_)
    if (layer) layer->setVisible(show);
  // Only the item layers changed: redraw where their items were and are,
  // not every pane (a layer falls back to a full replot while the plot
  // needs one).
  const QList<QPointer<CustomLayer>> layers = layers_;
  for (const QPointer<CustomLayer>& layer : layers)
    if (layer && layer->parentPlot()) layer->RedrawMarkedRects();
}

void ChartSync::ReplotAll() {
  // The loop runs over a copy, so layers added or removed during a replot do not disturb it.
  const QList<QPointer<CustomLayer>> layers = layers_;
  for (const QPointer<CustomLayer>& layer : layers)
    if (layer && layer->parentPlot()) layer->parentPlot()->replot(QCustomPlot::rpImmediateRefresh);
}

void ChartSync::AddLayer(CustomLayer* layer) { layers_.append(QPointer<CustomLayer>(layer)); }

void ChartSync::RemoveLayer(CustomLayer* layer) {
  for (int i = 0; i < layers_.size(); ++i) {
    if (layers_[i].data() == layer) {
      layers_.removeAt(i);
      return;
    }
  }
}
