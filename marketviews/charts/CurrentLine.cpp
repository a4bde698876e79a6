/*
 * Draws a dashed horizontal line at the latest close or price, with a pointed tag on either side
 * of the axis rect holding the value. The two item classes differ in where LastValue reads from
 * and in the right-hand text. The base class registers each item as a tag with the value axes
 * beside it and reports the rows its tag covers, using the same row test as the drawing so that
 * both agree.
 */
#include "marketviews/charts/CurrentLine.h"

#include "marketviews/charts/CrossLine.h"

namespace {
const QColor kCurrent(255, 204, 51, 255);
constexpr int kTagHalfHeight = 8;

// The row of the line at v, when it lies inside the axis rect.
bool LineRow(QCPAxis* axis, double v, double* y) {
  const QRect area = axis->axisRect()->rect();
  *y = axis->coordToPixel(v);
  return *y >= area.top() && *y <= area.bottom();
}
}  // namespace

void DrawCurrentLine(QCPPainter* painter, QCPAxis* axis, double v, const QString& right_text) {
  const QRect area = axis->axisRect()->rect();
  double y = 0;
  // A value outside the visible range gets neither line nor tags.
  if (!LineRow(axis, v, &y)) return;
  QFont f = painter->font();
  f.setPixelSize(10);
  f.setBold(true);
  painter->setFont(f);

  painter->save();
  QPen pen = painter->pen();
  pen.setWidthF(1.5);
  pen.setStyle(Qt::DashLine);
  pen.setColor(kCurrent);
  painter->setPen(pen);
  painter->drawLine(QLineF(area.left(), y, area.right(), y));
  painter->restore();

  // The tag's tip touches the rect's edge and its body lies outside. With l at 100 and yi at 50
  // the tip is (100, 50), and the body runs from x 40 to 92 and from y 42 to 58. The text boxes
  // below are 52 px wide to fit that body.
  const int yi = static_cast<int>(y);
  const int l = area.left(), r = area.right();
  QBrush brush = painter->brush();
  brush.setStyle(Qt::SolidPattern);
  brush.setColor(kCurrent);
  painter->setBrush(brush);
  painter->setPen(Qt::NoPen);
  const int h = kTagHalfHeight;
  painter->drawPolygon(QPolygon({{l, yi}, {l - 8, yi - h}, {l - 60, yi - h}, {l - 60, yi + h}, {l - 8, yi + h}, {l, yi}}));
  painter->drawPolygon(QPolygon({{r, yi}, {r + 8, yi - h}, {r + 60, yi - h}, {r + 60, yi + h}, {r + 8, yi + h}, {r, yi}}));
  painter->setPen(QPen(QColor(0, 0, 0, 255)));
  painter->drawText(QRect(l - 60, yi - 8, 52, 16), Qt::AlignRight | Qt::AlignVCenter,
                    FormatAxisValue(v, axis->range()));
  painter->drawText(QRect(r + 8, yi - 8, 52, 16), Qt::AlignLeft | Qt::AlignVCenter, right_text);
}

CurrentLineBase::CurrentLineBase(QCPAxis* axis, QCustomPlot* plot, const QString& layer)
    : QCPLayerable(plot, layer, nullptr), axis_(axis) {
  if (!axis || !axis->axisRect()) return;
  // Both sides are told, since the tags are drawn left and right whichever axis scales the line.
  for (QCPAxis* side : axis->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight))
    if (auto* value_axis = dynamic_cast<ValueAxis*>(side)) value_axis->SetTag(this, this);
}

// Gives the rows from 8 px above the line to 8 px below it. False means no tag is showing, and top
// and bottom are then left unset.
bool CurrentLineBase::TagRows(int* top, int* bottom) const {
  double v = 0, y = 0;
  if (!axis_ || !axis_->realVisibility() || !realVisibility() || !LastValue(&v)) return false;
  if (!LineRow(axis_, v, &y)) return false;
  *top = static_cast<int>(y) - kTagHalfHeight;
  *bottom = static_cast<int>(y) + kTagHalfHeight;
  return true;
}

KCurrentLine::KCurrentLine(QCPAxis* axis, QCustomPlot* plot, const QString& layer)
    : CurrentLineBase(axis, plot, layer) {}

// Without a container v stays untouched and nothing is drawn.
bool KCurrentLine::LastValue(double* v) const {
  if (!container_) return false;
  *v = container_->GetLastClose();
  return true;
}

void KCurrentLine::draw(QCPPainter* painter) {
  double v = 0;
  if (!axis_ || !axis_->realVisibility() || !LastValue(&v)) return;
  DrawCurrentLine(painter, axis_, v, FormatAxisValue(v, axis_->range()));
}

TCurrentLine::TCurrentLine(QCPAxis* axis, QCustomPlot* plot, bool percent, const QString& layer)
    : CurrentLineBase(axis, plot, layer), percent_(percent) {}

bool TCurrentLine::LastValue(double* v) const {
  if (!container_) return false;
  *v = container_->GetLastPrice();
  return true;
}

// The left tag shows the value in either case; percent_ changes the right one alone.
void TCurrentLine::draw(QCPPainter* painter) {
  double v = 0;
  if (!axis_ || !axis_->realVisibility() || !LastValue(&v)) return;
  DrawCurrentLine(painter, axis_, v,
                  percent_ ? FormatAxisPercent(v, axis_->range()) : FormatAxisValue(v, axis_->range()));
}
