/*
 * Draws a movable band over a plot to mark a stretch of bars, with two draggable edges and a close
 * box. The mouse handlers turn pointer movement into proposed edges and emit RangeChanged; the
 * receiver answers through the arguments, and only an accepted step is applied. Edges are kept
 * both as pixels and as axis keys. Drawing rounds the keys to whole numbers and derives the pixels
 * from them, so the band stays on its bars when the axis moves. Dragging stops at key 0, the
 * newest bar.
 */
#include "marketviews/hosts/AreaMark.h"

#include <QMouseEvent>

#include <cmath>
#include <cstdlib>

// Nearest whole key, with halves going up: -7.6 gives -8, -7.4 gives -7 and -2.5 gives -2.
int RoundToKey(double x) {
  const double up = std::ceil(x);
  const double down = std::floor(x);
  return static_cast<int>(up - x <= x - down ? up : down);
}

AreaMark::AreaMark(QCustomPlot* plot) : QCPLayerable(plot) {
  plot->addLayer(QStringLiteral("AreaMark"), nullptr, QCustomPlot::limAbove);
  QCPLayer* layer = plot->layer(QStringLiteral("AreaMark"));
  setLayer(layer);
  // A buffered layer has its own paint buffer, so ReplotLayer can redraw the band during a drag
  // without redrawing the whole plot.
  layer->setMode(QCPLayer::lmBuffered);
  edge_pen_ = QPen(Qt::yellow);
  edge_pen_.setStyle(Qt::DashLine);
  // Only the size matters here; draw moves the box to the band's corner.
  close_box_ = QRect(0, 0, 15, 15);
  SetMarkVisible(false);
  connect(plot->xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
          [this](const QCPRange& range) { OnKeyRangeChanged(range); });
}

AreaMark::~AreaMark() = default;

void AreaMark::ReplotLayer() {
  if (layer()) layer()->replot();
}

void AreaMark::SetPlotCursor(Qt::CursorShape shape) {
  if (mParentPlot && mParentPlot->cursor().shape() != shape) mParentPlot->setCursor(shape);
}

// Takes pixels and derives the keys without asking the receiver. The redraw then snaps both edges
// to whole keys.
void AreaMark::SetRange(int left_x, int right_x) {
  left_x_ = left_x;
  right_x_ = right_x;
  left_key_ = mParentPlot->xAxis->pixelToCoord(left_x);
  right_key_ = mParentPlot->xAxis->pixelToCoord(right_x);
  ReplotLayer();
}

// Switches the whole layer, so anything else placed on it would vanish too. Hiding gives the
// selection rectangle back to the host.
void AreaMark::SetMarkVisible(bool visible) {
  QCPLayer* l = layer();
  if (l && l->visible() != visible) {
    if (!visible) mParentPlot->setSelectionRectMode(QCP::srmCustom);
    l->setVisible(visible);
    ReplotLayer();
  }
  SetPlotCursor(normal_cursor_);
}

bool AreaMark::IsMarkVisible() const { return layer() && layer()->visible(); }

// The cast cuts toward zero, which loses nothing once draw has made the keys whole.
int AreaMark::GetKey(bool left) const { return static_cast<int>(left ? left_key_ : right_key_); }

// Puts the edges in order, since a drag may have crossed them, and widens the band so that an edge
// can be gripped from just outside.
QRect AreaMark::Band() const {
  QRect r = mParentPlot->axisRect()->rect();
  r.setLeft(std::min(left_x_, right_x_));
  r.setRight(std::max(left_x_, right_x_));
  return r.adjusted(-tolerance_, 0, tolerance_, 0);
}

AreaMark::Zone AreaMark::ZoneAt(const QRect& band, const QPoint& p) const {
  if (!band.contains(p)) return kOutside;
  // The band is already widened by tolerance_, so twice that reaches equally far on both sides of
  // the edge. With an edge at 100 and a tolerance of 3, band.left() is 97 and x from 97 to 103
  // counts.
  if (std::abs(band.left() - p.x()) <= 2 * tolerance_) return kLeftEdge;
  if (std::abs(band.right() - p.x()) <= 2 * tolerance_) return kRightEdge;
  if (close_box_.contains(p)) return kCloseBox;
  return kBody;
}

// Sets the drag mode that OnMouseMove reads: 1 moves the left edge, 2 the right edge, 3 the whole
// band.
void AreaMark::ApplyZone(Zone zone, bool set_cursor) {
  const Qt::CursorShape current = mParentPlot->cursor().shape();
  switch (zone) {
    case kLeftEdge:
    case kRightEdge:
      if (current != Qt::SizeHorCursor) {
        if (set_cursor) mParentPlot->setCursor(Qt::SizeHorCursor);
        drag_mode_ = zone == kLeftEdge ? 1 : 2;
      }
      break;
    case kCloseBox:
      SetPlotCursor(normal_cursor_);
      break;
    case kBody:
      if (current != Qt::SizeAllCursor) {
        if (set_cursor) mParentPlot->setCursor(Qt::SizeAllCursor);
        drag_mode_ = 3;
      }
      break;
    case kOutside:
      break;
  }
}

void AreaMark::OnMousePress(QMouseEvent* event) {
  if (!IsMarkVisible() || !event->isAccepted()) return;
  // Set for presses outside the band too, so that moving over the band with the button held is not
  // taken for hovering.
  button_down_ = true;
  last_point_ = event->pos();
  // Built from the edges as stored, unordered (as a drag may leave them).
  QRect band = mParentPlot->axisRect()->rect();
  band.setLeft(left_x_);
  band.setRight(right_x_);
  band = band.adjusted(-tolerance_, 0, tolerance_, 0);
  if (!band.contains(event->pos())) return;
  pressed_inside_ = true;
  if (close_box_.contains(event->pos()) && close_state_ != 2) {
    close_state_ = 2;
    ReplotLayer();
  }
  ApplyZone(ZoneAt(band, event->pos()), true);
  // The host's selection rectangle must not start under the band.
  mParentPlot->setSelectionRectMode(QCP::srmNone);
}

void AreaMark::OnMouseMove(QMouseEvent* event) {
  if (!IsMarkVisible() || !event->isAccepted()) return;
  const QRect band = Band();
  const QPoint p = event->pos();
  if (band.contains(p) && !button_down_) {
    ApplyZone(ZoneAt(band, p), true);
    mParentPlot->setSelectionRectMode(QCP::srmNone);
  } else if (!band.contains(p) && !pressed_inside_) {
    SetPlotCursor(normal_cursor_);
    mParentPlot->setSelectionRectMode(QCP::srmCustom);
  }
  // 0 is idle, 1 hovered and 2 pressed; draw picks the fill colour by it.
  const int state = close_box_.contains(p) ? (button_down_ ? 2 : 1) : 0;
  if (state != close_state_) {
    close_state_ = state;
    ReplotLayer();
  }
  if (pressed_inside_) {
    QCPAxis* axis = mParentPlot->xAxis;
    const int dx = p.x() - last_point_.x();
    int l = left_x_, r = right_x_;
    if (drag_mode_ == 1) l += dx;
    if (drag_mode_ == 2) r += dx;
    if (drag_mode_ == 3) l += dx, r += dx;
    bool result = false;
    // The receiver may refuse the step through result or adjust l and r, so the values are read
    // back below.
    emit RangeChanged(l, r, result);
    if (result) {
      if (drag_mode_ == 3 && r != right_x_ && l != left_x_) {
        // Advances by the accepted step, not by the pointer's. If the pointer moved 7 px and the
        // edge was allowed 5, the other 2 px still count on the next move.
        last_point_.rx() += r - right_x_;
        // The band keeps its pixel width, placed by the accepted right edge.
        left_x_ = r - (right_x_ - left_x_);
        left_key_ = axis->pixelToCoord(left_x_);
        right_x_ = r;
        right_key_ = axis->pixelToCoord(right_x_);
        // Keys above 0 lie beyond the newest bar. The overshoot is taken off both edges to keep
        // the width: keys -8 and 2 become -10 and 0.
        if (right_key_ > 0) {
          left_key_ -= right_key_;
          right_key_ = 0;
          left_x_ = static_cast<int>(axis->coordToPixel(left_key_));
          right_x_ = static_cast<int>(axis->coordToPixel(right_key_));
          ConfirmClamped();
        }
      } else if (drag_mode_ == 2) {
        last_point_.rx() += r - right_x_;
        right_x_ = r;
        right_key_ = axis->pixelToCoord(r);
        // Only the dragged edge is cut back here; the other one stays where it is.
        if (right_key_ > 0) {
          right_key_ = 0;
          right_x_ = static_cast<int>(axis->coordToPixel(0));
          ConfirmClamped();
        }
      } else if (drag_mode_ == 1) {
        last_point_.rx() += l - left_x_;
        left_x_ = l;
        left_key_ = axis->pixelToCoord(l);
        if (left_key_ > 0) {
          left_key_ = 0;
          left_x_ = static_cast<int>(axis->coordToPixel(0));
          ConfirmClamped();
        }
      }
    }
  }
  if (IsMarkVisible()) ReplotLayer();
}

void AreaMark::ConfirmClamped() {
  // The host took the step before it was cut at the newest bar: it hears the
  // edges that stand, so its statistics cover the marked bars.
  int l = left_x_, r = right_x_;
  // The answer is not read and the edges go out as copies, so the receiver cannot move the band
  // from here.
  bool result = false;
  emit RangeChanged(l, r, result);
}

void AreaMark::OnMouseRelease(QMouseEvent* event) {
  if (!IsMarkVisible() || !event->isAccepted()) return;
  button_down_ = false;
  pressed_inside_ = false;
  const QPoint p = event->pos();
  if (close_box_.contains(p)) {
    if (close_state_ != 1) {
      close_state_ = 1;
      ReplotLayer();
    }
    // Emitted while the mark is still visible, so a slot can still read its range.
    emit Close();
    SetMarkVisible(false);
    mParentPlot->setSelectionRectMode(QCP::srmCustom);
    close_state_ = 0;
  } else {
    close_state_ = 0;
    ReplotLayer();
  }
  // Restores left before right after a drag that crossed the edges; pixels and keys must be
  // swapped together.
  if (right_x_ < left_x_) {
    std::swap(left_x_, right_x_);
    std::swap(left_key_, right_key_);
  }
  const QRect band = Band();
  if (band.contains(p)) ApplyZone(ZoneAt(band, p), false);
}

// Pulls edges that left the visible range back inside it by half a key: with a lower bound of -40,
// a left key of -60 becomes -39.5. If the receiver refuses, the stored keys stay and draw places
// the band by them.
void AreaMark::OnKeyRangeChanged(const QCPRange& range) {
  if (!IsMarkVisible()) return;
  double l = GetKey(true);
  double r = GetKey(false);
  if (range.lower > l) l = range.lower + 0.5;
  if (r < range.lower) r = range.lower + 0.5;
  if (r > range.upper) r = range.upper - 0.5;
  if (l > range.upper) l = range.upper - 0.5;
  QCPAxis* axis = mParentPlot->xAxis;
  int lx = static_cast<int>(axis->coordToPixel(l));
  int rx = static_cast<int>(axis->coordToPixel(r));
  bool result = false;
  emit RangeChanged(lx, rx, result);
  if (result) SetRange(lx, rx);
}

void AreaMark::draw(QCPPainter* painter) {
  QCPAxis* axis = mParentPlot->xAxis;
  // Rounding happens at every redraw, so whatever pixel a drag ended on, the edges stand exactly
  // on bars.
  left_key_ = RoundToKey(left_key_);
  right_key_ = RoundToKey(right_key_);
  left_x_ = static_cast<int>(axis->coordToPixel(left_key_));
  right_x_ = static_cast<int>(axis->coordToPixel(right_key_));
  const int a = std::min(left_x_, right_x_);
  const int b = std::max(left_x_, right_x_);
  QRect r = mParentPlot->axisRect()->rect();
  r.setLeft(a);
  r.setRight(b);

  painter->save();
  painter->setPen(edge_pen_);
  painter->drawLine(QLineF(left_x_, r.bottom(), left_x_, r.top()));
  painter->drawLine(QLineF(right_x_, r.bottom(), right_x_, r.top()));
  painter->restore();

  painter->save();
  painter->setPen(Qt::white);
  painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
  // Half the rect's height, not offset by its top: where the squares always sat.
  const int y = (r.bottom() - r.top() - 2) / 2;
  painter->drawRect(QRect(left_x_ - 2, y, 4, 4));
  painter->drawRect(QRect(right_x_ - 2, y, 4, 4));
  painter->restore();

  painter->save();
  // The box hangs in the upper right corner of the band. The mouse handlers test against this
  // place, so it is valid only after a redraw.
  close_box_.moveTopRight(QPoint(b - 3, r.top() + 2));
  const QColor fill = close_state_ == 0 ? QColor(Qt::black) : close_state_ == 1 ? QColor(205, 0, 0) : QColor(255, 0, 0);
  painter->setPen(fill);
  painter->fillRect(close_box_, fill);
  painter->drawRect(close_box_);
  painter->setPen(Qt::white);
  const QRect cross = close_box_.adjusted(4, 4, -4, -4);
  painter->drawLine(QLineF(cross.topLeft(), cross.bottomRight()));
  painter->drawLine(QLineF(cross.bottomLeft(), cross.topRight()));
  painter->restore();

  // Painted last as a thin white veil, so the chart below stays visible.
  painter->fillRect(r, QColor(255, 255, 255, 40));
}
