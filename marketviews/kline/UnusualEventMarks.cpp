/*
 * Shows a stock's unusual events as circles on a graph's line, with time and text labels joined to
 * them. The group keeps one mark per event, sorts the events newest first and hands each mark its
 * index and the current selection, from which the mark works out its label row. On a replot a mark
 * turns its event's time into a graph key and settles on the line. The labels are painted from
 * that position, so they have to be drawn after the marks. Spare marks wait hidden in a pool for
 * reuse.
 */
#include <QDateTime>
#include <QFontMetrics>
#include <QPointer>

#include <algorithm>

#include "common/MarketStatus.h"
#include "marketviews/kline/UnusualEventPlot.h"

namespace {

const QColor kEventMarkColor(251, 195, 43, 255);
// Event times must have this form: it is used to parse them, and its fixed-width fields, largest
// unit first, let the group sort the times as plain strings.
const QString kMarkTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

}  // namespace

// Keys count back from the close, which is 0, so earlier minutes are negative. With an open at
// minute 570 of the day, 10:00 gives 600 - 570 - close_key, 30 above the open's own key.
int MinuteKeyOfTime(int hour, int minute) {
  const int close_key = stock::kTradingMinutes - 1;
  // Tested before the afternoon branch, which the closing hour would also satisfy. Any minute from
  // that hour on lands on the last key.
  if (hour >= stock::kAfternoonCloseTime / 100) return 0;
  if (hour >= stock::kAfternoonOpenTime / 100) return stock::TradingMinuteSlot(hour * 100 + minute) - close_key;
  // Counted from the open by the morning's hours: an hour of the midday
  // break counts as 11, one before the open as 9.
  const int h = std::clamp(hour, stock::kMorningOpenTime / 100, stock::kMorningCloseTime / 100);
  return h * 60 + minute - stock::MinutesOfDay(stock::kMorningOpenTime) - close_key;
}

UnusualEventItem::UnusualEventItem(QCustomPlot* plot) : QCPItemTracer(plot) {
  event_.symbol = L"SH000001";
  setPen(QPen(kEventMarkColor));
  setBrush(QBrush(kEventMarkColor));
}

void UnusualEventItem::SetSelection(int mode, const std::wstring& selected_time) {
  mode_ = mode;
  selected_time_ = selected_time;
}

void UnusualEventItem::SetEvent(int position, const StockUnusualEventItem& event) {
  position_ = position;
  event_ = event;
}

// Returns the label's row counted from the top, or -1 for no label. Mode 2 with a selected time
// labels just the matching event, in row 0; mode 1 labels positions 0 to 3, the newest four.
// Otherwise, including mode 2 with nothing selected, the position is the row.
int UnusualEventItem::LabelRow() const {
  int row = -1;
  if (mode_ == 2 && !selected_time_.empty()) {
    if (event_.time == selected_time_) row = 0;
  } else if (mode_ == 1) {
    if (position_ < 4) row = position_;
  } else {
    row = position_;
  }
  if (row < 0) return -1;
  QCPAxisRect* rect = graph() && graph()->keyAxis() ? graph()->keyAxis()->axisRect() : nullptr;
  if (!rect) return -1;
  // Rows that would not fit whole get no label: with room for three, rows 0 to 2 pass and row 3 is
  // dropped.
  if (row >= (rect->height() - kTopMargin) / kRowHeight) return -1;
  return row;
}

void UnusualEventItem::draw(QCPPainter* painter) {
  // Reset ahead of the early return, so that a mark with no line keeps no old label area;
  // DrawLabel fills it again.
  label_rect_ = QRect();
  // Without a line there is nothing to sit on (a day still on its way).
  if (!graph() || graph()->data()->isEmpty()) return;
  const QDateTime when = QDateTime::fromString(QString::fromStdWString(event_.time), kMarkTimeFormat);
  // The key has to be set before the base draw, which moves the tracer's position to that key on
  // the line. PlaceLabel reads the position afterwards.
  setGraphKey(MinuteKeyOfTime(when.time().hour(), when.time().minute()));
  QCPItemTracer::draw(painter);
}

// Both label passes call this, so connector and box agree as long as the painter has the same font
// in each. On false, text is left unfilled and nothing should be drawn.
bool UnusualEventItem::PlaceLabel(const QFontMetrics& metrics, LabelText* text) const {
  if (!visible() || !graph() || graph()->data()->isEmpty()) return false;
  const int row = LabelRow();
  if (row < 0) return false;
  QCPAxisRect* rect = graph()->keyAxis()->axisRect();
  const QPointF point = position->pixelPosition();
  const int top = rect->top() + row * kRowHeight + kTopMargin;
  const QDateTime when = QDateTime::fromString(QString::fromStdWString(event_.time), kMarkTimeFormat);
  text->time = QStringLiteral("%1:%2")
                   .arg(when.time().hour(), 2, 10, QLatin1Char('0'))
                   .arg(when.time().minute(), 2, 10, QLatin1Char('0'));
  text->content = QString::fromStdWString(event_.content);
  text->time_width = metrics.horizontalAdvance(text->time);
  // A label wider than the plot takes the plot's width, and its left end,
  // where the time is, stays inside: the text is cut at its right instead.
  text->natural = text->time_width + metrics.horizontalAdvance(text->content);
  const int width = std::min(text->natural, std::max(0, rect->right() - rect->left() - 2));
  int left = static_cast<int>(point.x()) - width / 2;
  // The left limit is applied last and so wins. In a plot spanning 0 to 299, a label 100 wide
  // centred on x 290 would start at 240 and is pulled back to 198.
  left = std::min(left, rect->right() - 1 - width);
  left = std::max(left, rect->left() + 1);
  text->box = QRect(left, top, width, kLabelHeight);
  return true;
}

void UnusualEventItem::DrawConnector(QCPPainter* painter) {
  LabelText text;
  if (!PlaceLabel(QFontMetrics(painter->font()), &text)) return;
  applyDefaultAntialiasingHint(painter);
  painter->setPen(mainPen());
  const QPointF point = position->pixelPosition();
  const int x = static_cast<int>(point.x());
  // Pixel y grows downwards: a point lower than the box's top is joined to the bottom edge, a
  // higher one to the top edge.
  if (point.y() > text.box.top())
    painter->drawLine(point, QPointF(x, text.box.bottom() + 1));
  else
    painter->drawLine(point, QPointF(x, text.box.top() - 1));
}

void UnusualEventItem::DrawLabel(QCPPainter* painter) {
  LabelText text;
  if (!PlaceLabel(QFontMetrics(painter->font()), &text)) return;
  const QRect box = text.box;
  label_rect_ = box;
  applyDefaultAntialiasingHint(painter);
  // The tint alone lets the line and other marks' circles and connectors
  // through the text: the box starts from the plot's own background.
  if (auto* monitor = dynamic_cast<CustomUnusualEventPlot*>(parentPlot())) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(monitor->BackgroundBrush());
    painter->drawRoundedRect(box, 4, 4);
  }
  painter->setPen(mainPen());
  // Black at alpha 85 of 255 is one third opaque, so it darkens the background laid down above
  // instead of hiding it.
  painter->setBrush(QBrush(QColor(0, 0, 0, 85)));
  painter->drawRoundedRect(box, 4, 4);

  QFont font = painter->font();
  font.setPixelSize(11);
  font.setBold(true);
  painter->setFont(font);
  painter->drawText(box.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text.time);
  painter->setPen(QPen(Qt::white));
  font.setBold(false);
  painter->setFont(font);
  QRect content_box = box;
  content_box.setLeft(box.left() + text.time_width + 6);
  // Elided with the font it is drawn in. A box 297 wide with a time 30 wide leaves 297 - 36 = 261
  // pixels for the content.
  const QString shown =
      box.width() < text.natural
          ? QFontMetrics(font).elidedText(text.content, Qt::ElideRight, std::max(0, content_box.width()))
          : text.content;
  painter->drawText(content_box, Qt::AlignCenter, shown);
}

namespace {

// The marks' labels, on a layer of their own above the marks: every
// connector, then every box and its text, so that no mark's circle or line
// is drawn over a label.
class UnusualEventLabelLayer : public QCPLayerable {
 public:
  UnusualEventLabelLayer(QCustomPlot* plot, const QString& layer, UnusualEventGroup* group)
      : QCPLayerable(plot, layer, nullptr), group_(group) {}

 protected:
  void applyDefaultAntialiasingHint(QCPPainter*) const override {}
  void draw(QCPPainter* painter) override {
    if (!group_) return;
    const std::vector<UnusualEventItem*>& marks = group_->Marks();
    for (UnusualEventItem* mark : marks) {
      // DrawConnector and DrawLabel change pen, brush or font; restoring them lets the next mark
      // measure its text with the same font.
      painter->save();
      mark->DrawConnector(painter);
      painter->restore();
    }
    for (UnusualEventItem* mark : marks) {
      painter->save();
      mark->DrawLabel(painter);
      painter->restore();
    }
  }

 private:
  // Becomes null once the group is destroyed, which draw checks before touching the marks.
  QPointer<UnusualEventGroup> group_;
};

}  // namespace

UnusualEventGroup::UnusualEventGroup(QCustomPlot* plot, QCPGraph* graph)
    : NullLayerable(plot), plot_(plot), graph_(graph) {
  if (!plot) return;
  const QString name = QStringLiteral("eventlabels");
  // Added once per plot; a further group on the same plot puts its labels on the existing layer.
  if (!plot->layer(name)) plot->addLayer(name, plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
  labels_ = new UnusualEventLabelLayer(plot, name, this);
}

// Marks are items of the plot, which deletes them.
UnusualEventGroup::~UnusualEventGroup() { delete labels_.data(); }

UnusualEventItem* UnusualEventGroup::TakeMark() {
  std::lock_guard<std::mutex> lock(pool_mutex_);
  if (pool_.empty()) return new UnusualEventItem(plot_);
  UnusualEventItem* mark = pool_.front();
  pool_.pop_front();
  return mark;
}

void UnusualEventGroup::ReturnMark(UnusualEventItem* mark) {
  std::lock_guard<std::mutex> lock(pool_mutex_);
  pool_.push_back(mark);
}

void UnusualEventGroup::SetEvents(const std::list<StockUnusualEventItem>& events) {
  if (events.empty()) {
    Clear();
    return;
  }
  // A pooled mark comes back hidden, so it is made visible and set up again here. Going from three
  // events to five takes two marks; going back to three returns two.
  while (marks_.size() < events.size()) {
    UnusualEventItem* mark = TakeMark();
    mark->setVisible(true);
    mark->setGraph(graph_);
    mark->setInterpolating(true);
    mark->setStyle(QCPItemTracer::tsCircle);
    mark->setPen(QPen(kEventMarkColor));
    mark->setBrush(QBrush(kEventMarkColor));
    mark->setSize(6);
    marks_.push_back(mark);
  }
  while (marks_.size() > events.size()) {
    UnusualEventItem* mark = marks_.back();
    mark->setVisible(false);
    ReturnMark(mark);
    marks_.pop_back();
  }
  // Newest first, so index 0 gets the top row; events with equal times keep their incoming order.
  std::vector<StockUnusualEventItem> sorted(events.begin(), events.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const StockUnusualEventItem& a, const StockUnusualEventItem& b) { return a.time > b.time; });
  for (size_t i = 0; i < sorted.size(); ++i) {
    marks_[i]->SetSelection(mode_, selected_time_);
    marks_[i]->SetEvent(static_cast<int>(i), sorted[i]);
  }
  if (plot_ && plot_->isVisible()) plot_->replot();
}

// Without apply the choice is just stored, and the marks receive it at the next SetEvents. Neither
// way replots.
void UnusualEventGroup::SetSelection(int mode, const std::wstring& selected_time, bool apply) {
  mode_ = mode;
  selected_time_ = selected_time;
  if (!apply) return;
  for (UnusualEventItem* mark : marks_) mark->SetSelection(mode_, selected_time_);
}

// Marks are hidden before going back to the pool because the plot still owns them and would go on
// drawing them. The screen changes at the next replot, which is left to the caller.
void UnusualEventGroup::Clear() {
  for (UnusualEventItem* mark : marks_) {
    mark->setVisible(false);
    ReturnMark(mark);
  }
  marks_.clear();
}
