/*
 * Draws the crosshair lines and the value, percent and key labels that go with them. The items
 * take key_ and pos_ from their base class and turn them into pixels through the axes at each
 * draw. When the mouse row lies in an axis rect, the horizontal line and value labels follow that
 * row; otherwise, in keyboard mode, they follow the container's price or close at the key. Lines
 * and label boxes are put down from cached pictures where that gives the same pixels, and what is
 * drawn is marked so that the layer can erase just those rects.
 */
#include "marketviews/charts/CrossLine.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "marketviews/Format.h"
#include "marketviews/charts/GlyphText.h"

namespace {

const QColor kLabelText(204, 204, 204, 255);
const QColor kLabelFill(35, 39, 45, 255);
// Round a label's box and its text's box (6 px further out) when marked as
// drawn: text longer than the box runs a little past it.
constexpr int kLabelTextSlack = 24;

// Both edges count, since QRect::bottom() is the last row inside the rect.
bool WithinRows(int y, const QRect& r) { return y >= r.top() && y <= r.bottom(); }

QCPAxis* VisibleAxis(QCPAxisRect* rect, QCPAxis::AxisType type) {
  QCPAxis* axis = rect->axis(type);
  return axis && axis->realVisibility() ? axis : nullptr;
}

// Strokes the box afresh and restores the painter afterwards. BoxPictures passes an empty text to
// get the bare box for its picture.
void DrawBoxNow(QCPPainter* painter, const QRectF& box, const QRectF& text_box, int align, const QString& text) {
  painter->save();
  painter->fillRect(box, kLabelFill);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(kLabelText));
  painter->drawRect(box);
  if (!text.isEmpty()) GlyphText::Of(painter->font()).Draw(painter, text_box, align, text);
  painter->restore();
}

bool Whole(const QRectF& r) {
  return r.x() == std::floor(r.x()) && r.y() == std::floor(r.y()) && r.width() == std::floor(r.width()) &&
         r.height() == std::floor(r.height());
}

// Pictures of the label boxes without their texts, one for each size and
// painter look.  A box on whole pixels is opaque inside (the fill and its
// frame) and only its frame's stroke shades the pixels just outside, which
// the raster engine puts down from a picture with the blend it strokes
// with: the picture puts down the box's pixels over anything, and the text
// is drawn over it as over the box drawn afresh.
class BoxPictures {
 public:
  // Null where the box is drawn each time.
  const QImage& Picture(QCPPainter* painter, const QSizeF& size) {
    // Hints and modes belong to the key because they change how the frame is stroked. The font
    // does not, as the picture holds no text.
    const Look look{size, painter->renderHints(), painter->modes()};
    for (const Entry& e : pictures_)
      if (e.look == look) return e.picture;
    // The few sizes of the labels of both charts.
    if (pictures_.size() >= 8) pictures_.erase(pictures_.begin());
    // The margin is wider than a frame needs, so that a stroke reaching too far shows up in the
    // scan below instead of being cut off at the image edge. A 62 by 20 box gets a 79 by 37 image.
    constexpr int kMargin = 8;
    const QRectF box(kMargin, kMargin, size.width(), size.height());
    QImage picture(static_cast<int>(size.width()) + 2 * kMargin + 1, static_cast<int>(size.height()) + 2 * kMargin + 1,
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
      QCPPainter p(&picture);
      p.setRenderHints(painter->renderHints());
      p.setModes(painter->modes());
      DrawBoxNow(&p, box, box, Qt::AlignCenter, QString());
    }
    // The box plus the pixels its frame may touch. For 62 by 20 this is 65 by 23 starting at (7,
    // 7), while the box itself starts at (8, 8).
    const QRect kept(kMargin - 1, kMargin - 1, static_cast<int>(size.width()) + 3, static_cast<int>(size.height()) + 3);
    for (int y = 0; y < picture.height() && !picture.isNull(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      for (int x = 0; x < picture.width(); ++x) {
        // A painted pixel outside the kept part means the cropped picture would lose some of the
        // box. The picture is then made null, which also ends the outer loop.
        if (line[x] != 0 && !kept.contains(x, y)) {
          picture = QImage();
          break;
        }
      }
    }
    // A null picture is stored too, so the same look is not tried again at every draw while its
    // entry lasts.
    pictures_.push_back({look, picture.isNull() ? picture : picture.copy(kept)});
    // The reference holds until the next call, which may erase or move the entries.
    return pictures_.back().picture;
  }

 private:
  struct Look {
    QSizeF size;
    QPainter::RenderHints hints;
    QCPPainter::PainterModes modes;
    bool operator==(const Look& o) const { return size == o.size && hints == o.hints && modes == o.modes; }
  };
  struct Entry {
    Look look;
    QImage picture;
  };
  std::vector<Entry> pictures_;
};

// Uses the cached picture when its pixels can land one to one: whole coordinates, no transform, a
// device pixel ratio of 1 and plain source-over blending. In other cases, or when the picture is
// null, the box is stroked directly.
void DrawBox(QCPPainter* painter, const QRectF& box, const QRectF& text_box, int align, const QString& text) {
  if (Whole(box) && painter->transform().isIdentity() && painter->device()->devicePixelRatioF() == 1 &&
      painter->compositionMode() == QPainter::CompositionMode_SourceOver) {
    // One cache serves the labels of all the items here, as the look alone decides the picture.
    static BoxPictures pictures;
    const QImage& picture = pictures.Picture(painter, box.size());
    if (!picture.isNull()) {
      // The picture begins one pixel above and left of the box, hence the shift by (1, 1).
      painter->drawImage(box.topLeft().toPoint() - QPoint(1, 1), picture);
      // This path changes nothing but the pen, so putting the pen back replaces a full save and
      // restore.
      const QPen pen = painter->pen();
      painter->setPen(QPen(kLabelText));
      GlyphText::Of(painter->font()).Draw(painter, text_box, align, text);
      painter->setPen(pen);
      return;
    }
  }
  DrawBoxNow(painter, box, text_box, align, text);
}

// Changes the painter for the rest of the item's draw. It has to run before the labels, which pick
// their glyphs by the painter's font.
void SetLabelFont(QCPPainter* painter) {
  QFont f = painter->font();
  f.setPixelSize(10);
  f.setBold(true);
  painter->setFont(f);
}

}  // namespace

// The unit follows the width of the range, not the value, so labels on one axis share it. With a
// range of 0 to 50000, 12345.678 gives "1.23"; with 0 to 200000000, 150000000 gives "1.50". A
// width of exactly 10000 is not scaled.
QString FormatAxisValue(double value, const QCPRange& range) {
  double v = stock::Round(value, 2);
  const double size = range.upper - range.lower;
  if (size > 1e8)
    v = stock::Round(v / 1e8, 2);
  else if (size > 10000)
    v = stock::Round(v / 10000, 2);
  return QString::number(v, 'f', 2);
}

QString FormatAxisPercent(double value, const QCPRange& range) {
  const double c = (range.lower + range.upper) / 2;
  // A range centred on 0 has no base to compare with.
  const double p = c == 0 ? 0 : stock::Round((value * 100 - c * 100) / c, 2);
  return QStringLiteral("%1%2").arg(QString::number(p, 'f', 2), QStringLiteral("%"));
}

// The box ends one pixel left of the point: (100, 50) gives x from 37 to 99 and y from 40 to 60.
// The text box sits 6 px further left, so right-aligned text ends at 93 and keeps a gap to the box
// edge.
void DrawLeftAxisLabel(QCPPainter* painter, const QPointF& point, const QString& text) {
  const QRectF box(point.x() - 63, point.y() - 10, 62, 20);
  DrawBox(painter, box, box.translated(-6, 0), Qt::AlignRight | Qt::AlignVCenter, text);
}

// The box starts 2 px right of the point, and the text 6 px after that: a point at x 500 gives 502
// to 564 with text from 508.
void DrawRightAxisLabel(QCPPainter* painter, const QPointF& point, const QString& text) {
  const QRectF box(point.x() + 2, point.y() - 10, 62, 20);
  DrawBox(painter, box, box.translated(6, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

CrossLine::CrossLine(QCustomPlot* plot, const QString& layer)
    : UpdateLayerableBase(plot, layer), dashes_({3, 4, 9, 4}) {}

// The plain crosshair has no value of its own, so keyboard mode gives it a vertical line and no
// horizontal one.
bool CrossLine::GetValueAtKey(double&) { return false; }

void CrossLine::draw(QCPPainter* painter) {
  // Comes before the early return, so an item without a key leaves no old rects marked.
  ClearDrawn();
  if (key_ == kNoPositionKey) return;
  painter->save();
  QPen pen = painter->pen();
  pen.setWidthF(1.5);
  pen.setColor(kLabelText);
  // Dash lengths count in pen widths, so at a width of 1.5 the pattern 3, 4, 9, 4 runs 4.5, 6,
  // 13.5 and 6 px.
  pen.setDashPattern(dashes_);
  painter->setPen(pen);
  for (QCPAxisRect* rect : parentPlot()->axisRects()) {
    QCPAxis* bottom = rect->axis(QCPAxis::atBottom);
    if (!rect->visible() || !bottom) continue;
    const QRect r = rect->rect();
    // Cutting x to a whole pixel and adding a fixed 0.75 keeps the fraction the same at every key,
    // so DrawLine can reuse its picture as the line moves.
    const int x = static_cast<int>(bottom->coordToPixel(key_));
    DrawLine(painter, QLineF(x + 0.75, r.top(), x + 0.75, r.bottom()));
    if (WithinRows(pos_.y(), r)) {
      // The mouse row takes precedence. The value line below is for keyboard mode and is limited
      // to the rect with that object name.
      DrawLine(painter, QLineF(r.left(), pos_.y(), r.right(), pos_.y()));
    } else if (Keyboard() && rect->objectName() == QLatin1String("defaultaxisrect")) {
      QCPAxis* left = rect->axis(QCPAxis::atLeft);
      double value = 0;
      if (left && GetValueAtKey(value)) {
        const double y = left->coordToPixel(value);
        DrawLine(painter, QLineF(r.left(), y, r.right(), y));
      }
    }
  }
  painter->restore();
}

void CrossLine::DrawLine(QCPPainter* painter, const QLineF& line) {
  // Marked before either way of drawing, as the layer's partial redraw erases nothing but marked
  // rects.
  MarkDrawn(QRectF(line.p1(), line.p2()));
  // A stroke moved by whole pixels covers the same parts of them, and the
  // raster engine puts a picture's pixel (the pen's colour scaled by its
  // coverage) down with the blend it fills that coverage with: a picture of
  // the line, drawn once for its length and the fraction of its start, puts
  // down the same pixels over anything, and the dashes are stroked once
  // instead of on every move.
  const bool straight = line.x1() == line.x2() || line.y1() == line.y2();
  // The picture stands in for the stroke only with an opaque pen, one-to-one pixels and
  // source-over blending. The pen limit keeps the stroke and its caps inside kMargin; a wider pen
  // would need a larger margin.
  if (!straight || !painter->transform().isIdentity() ||
      painter->device()->devicePixelRatioF() != 1 || painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
      painter->pen().color().alpha() != 255 || painter->pen().widthF() > 4) {
    painter->drawLine(line);
    return;
  }
  constexpr int kMargin = 4;  // room for the pen's width and square caps
  // The ends are sorted just to find the top left corner. The line that is drawn keeps its
  // direction, so the dashes start from the same end.
  const QLineF shape(QPointF(std::min(line.x1(), line.x2()), std::min(line.y1(), line.y2())),
                     QPointF(std::max(line.x1(), line.x2()), std::max(line.y1(), line.y2())));
  // A line at x 100.75 from y 20 to 219 gets the origin (96, 16) and becomes x 4.75, y 4 to 203.
  // One pixel further right the origin moves to 97 and the local line stays the same, so the
  // picture is found again.
  const QPoint origin(static_cast<int>(std::floor(shape.x1())) - kMargin,
                      static_cast<int>(std::floor(shape.y1())) - kMargin);
  const QLineF local = line.translated(-QPointF(origin));
  auto found = std::find_if(pictures_.begin(), pictures_.end(), [&](const LinePicture& p) {
    return p.line == local && p.pen == painter->pen();
  });
  if (found == pictures_.end()) {
    // A few kept: the vertical line of each rect and the horizontal one.
    if (pictures_.size() >= 4) pictures_.erase(pictures_.begin());
    QImage picture(static_cast<int>(std::ceil(local.dx() < 0 ? -local.dx() : local.dx())) + 2 * kMargin + 1,
                   static_cast<int>(std::ceil(local.dy() < 0 ? -local.dy() : local.dy())) + 2 * kMargin + 1,
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // The item's painter's rules (a QCPPainter rounds a line that it does
    // not antialias itself to whole pixels) and hints.
    QCPPainter p(&picture);
    p.setRenderHints(painter->renderHints());
    p.setModes(painter->modes());
    if (painter->antialiasing()) p.setAntialiasing(true);
    p.setPen(painter->pen());
    p.drawLine(local);
    // Painting has to end before the image is copied into the list.
    p.end();
    pictures_.push_back({local, painter->pen(), picture});
    // The search result is stale after the erase and the append, so the iterator is taken anew.
    found = pictures_.end() - 1;
  }
  painter->drawImage(origin, found->picture);
}

// False without a key, a container or a price at the key; the caller then leaves out the
// horizontal line.
bool TCrossLine::GetValueAtKey(double& value) {
  return key_ != kNoPositionKey && container_ && container_->GetPrice(key_, value);
}

bool KCrossLine::GetValueAtKey(double& value) {
  return key_ != kNoPositionKey && container_ && container_->GetClose(key_, value);
}

void CrossLineLabelBase::DrawLeft(QCPPainter* painter, const QPointF& point, const QString& text) {
  // Covers the box and its shifted text box together: the box runs from x - 63 to x - 1 and the
  // text from x - 69 to x - 7, which makes 68 px from x - 69. If the offsets in DrawLeftAxisLabel
  // change, this rect must follow.
  MarkDrawn(QRectF(point.x() - 69, point.y() - 10, 68, 20), kLabelTextSlack, 3);
  DrawLeftAxisLabel(painter, point, text);
}

void CrossLineLabelBase::DrawRight(QCPPainter* painter, const QPointF& point, const QString& text) {
  // The same union for the right side: box from x + 2 to x + 64, text from x + 8 to x + 70.
  MarkDrawn(QRectF(point.x() + 2, point.y() - 10, 68, 20), kLabelTextSlack, 3);
  DrawRightAxisLabel(painter, point, text);
}

// Takes a pixel row, and the text is read back from that row through each visible axis, so the two
// sides can show different units for one height.
void CrossLineLabelBase::DrawValueLabels(QCPPainter* painter, QCPAxisRect* rect, double y) {
  if (QCPAxis* left = VisibleAxis(rect, QCPAxis::atLeft)) DrawLeft(painter, QPointF(rect->left(), y), GetLeftText(left, y));
  if (QCPAxis* right = VisibleAxis(rect, QCPAxis::atRight))
    DrawRight(painter, QPointF(rect->right(), y), GetRightText(right, y));
}

// The label is centred on the key and pinned to the bottom of the whole plot, not of the rect.
// With a width of 40, a key at pixel 200 and a plot 400 px high, the box is 180 to 220 across and
// starts at row 383. A key without text gets no label.
void CrossLineLabelBase::DrawKeyLabel(QCPPainter* painter, QCPAxisRect* rect, int width) {
  QCPAxis* bottom = rect->axis(QCPAxis::atBottom);
  if (!bottom) return;
  const QString text = GetKeyText(key_);
  if (text.isEmpty()) return;
  const int x = static_cast<int>(bottom->coordToPixel(key_));
  const int y = parentPlot()->rect().bottom() - 16;
  const QRectF box(x - width / 2, y, width, 16);
  MarkDrawn(box, kLabelTextSlack, 3);
  DrawBox(painter, box, box, Qt::AlignCenter, text);
}

QString TCrossLineLabel::GetKeyText(double key) { return container_ ? container_->FormatTime(key) : QString(); }

QString TCrossLineLabel::GetLeftText(QCPAxis* axis, double y) {
  return FormatAxisValue(axis->pixelToCoord(y), axis->range());
}

QString TCrossLineLabel::GetRightText(QCPAxis* axis, double y) {
  return FormatAxisPercent(axis->pixelToCoord(y), axis->range());
}

// Labels one rect at most: the visible one that holds the mouse row or, in keyboard mode, the
// first visible rect reached.
void TCrossLineLabel::draw(QCPPainter* painter) {
  ClearDrawn();
  if (key_ == kNoPositionKey || !container_) return;
  SetLabelFont(painter);
  for (QCPAxisRect* rect : parentPlot()->axisRects()) {
    if (!rect->visible()) continue;
    if (WithinRows(pos_.y(), rect->rect())) {
      DrawValueLabels(painter, rect, pos_.y());
      DrawKeyLabel(painter, rect, 40);
      return;
    }
    if (Keyboard()) {
      double price = 0;
      if (container_->GetPrice(key_, price)) {
        if (QCPAxis* left = VisibleAxis(rect, QCPAxis::atLeft)) {
          // The price becomes a row first and the text is read back from it, so GetLeftText and
          // GetRightText serve mouse and keyboard alike.
          const double y = left->coordToPixel(price);
          DrawLeft(painter, QPointF(rect->left(), y), GetLeftText(left, y));
        }
        if (QCPAxis* right = VisibleAxis(rect, QCPAxis::atRight)) {
          const double y = right->coordToPixel(price);
          DrawRight(painter, QPointF(rect->right(), y), GetRightText(right, y));
        }
      }
      // The key label is drawn even when the container has no price at the key.
      DrawKeyLabel(painter, rect, 40);
      return;
    }
  }
}

QString KCrossLineLabel::GetKeyText(double key) { return container_ ? container_->FormatDate(key) : QString(); }

QString KCrossLineLabel::GetLeftText(QCPAxis* axis, double y) {
  return FormatAxisValue(axis->pixelToCoord(y), axis->range());
}

// Both sides show values here, where TCrossLineLabel has a percentage on the right.
QString KCrossLineLabel::GetRightText(QCPAxis* axis, double y) {
  return FormatAxisValue(axis->pixelToCoord(y), axis->range());
}

// Works on the first axis rect alone. Unlike in TCrossLineLabel, the key label does not depend on
// the mouse row, so it stays while the mouse is over another rect.
void KCrossLineLabel::draw(QCPPainter* painter) {
  ClearDrawn();
  if (key_ == kNoPositionKey || !container_) return;
  QCPAxisRect* rect = parentPlot()->axisRectCount() > 0 ? parentPlot()->axisRect(0) : nullptr;
  if (!rect || !rect->realVisibility()) return;
  SetLabelFont(painter);
  if (WithinRows(pos_.y(), rect->rect())) {
    DrawValueLabels(painter, rect, pos_.y());
  } else if (Keyboard() && rect->objectName() == QLatin1String("defaultaxisrect")) {
    double close = 0;
    if (container_->GetClose(key_, close)) {
      if (QCPAxis* left = VisibleAxis(rect, QCPAxis::atLeft)) {
        const double y = left->coordToPixel(close);
        DrawLeft(painter, QPointF(rect->left(), y), GetLeftText(left, y));
      }
      if (QCPAxis* right = VisibleAxis(rect, QCPAxis::atRight)) {
        const double y = right->coordToPixel(close);
        DrawRight(painter, QPointF(rect->right(), y), GetRightText(right, y));
      }
    }
  }
  QCPAxis* bottom = rect->axis(QCPAxis::atBottom);
  // The key label lies over the tick label strip, so it appears only while the bottom axis shows
  // tick labels. It gets 80 px for a date, against 40 for a time.
  if (bottom && bottom->tickLabels()) DrawKeyLabel(painter, rect, 80);
}
