/*
 * Extends QCustomPlot bars with value labels above them and a hover signal. Drawing and hit
 * testing both walk the visible points through ForEachVisible, so they agree on which bars count.
 * They also share m_labelHeight, which draw measures from the label font and CheckHover uses to
 * let the label area count as part of the bar.
 */
#include "marketviews/chartside/TooltipBars.h"

TooltipBars::TooltipBars(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPBars(keyAxis, valueAxis) {}

TooltipBars::~TooltipBars() = default;

// Six significant digits, so 1234567 reads 1.23457e+06.
QString TooltipBars::LabelText(double value) { return QString::number(value, 'g', 6); }

void TooltipBars::SetValueLabelsVisible(bool visible) {
  if (visible == m_labelsVisible) return;
  m_labelsVisible = visible;
  // The labels are painted by draw, so replotting this layer is enough to show or remove them.
  if (layer()) layer()->replot();
}

// The visible points, unselected segments first, each in key order; stops
// when visit returns false.
template <class Visit>
void TooltipBars::ForEachVisible(Visit visit) const {
  QCPBarsDataContainer::const_iterator visibleBegin, visibleEnd;
  getVisibleDataBounds(visibleBegin, visibleEnd);
  QList<QCPDataRange> selected, unselected;
  getDataSegments(selected, unselected);
  const QList<QCPDataRange> segments = unselected + selected;
  for (const QCPDataRange& segment : segments) {
    QCPBarsDataContainer::const_iterator begin = visibleBegin, end = visibleEnd;
    // Narrows the pair in place to the part of the segment that is visible, which is why each
    // segment starts from fresh copies.
    mDataContainer->limitIteratorsToDataRange(begin, end, segment);
    for (auto it = begin; it != end; ++it) {
      if (!visit(*it)) return;
    }
  }
}

void TooltipBars::draw(QCPPainter* painter) {
  QCPBars::draw(painter);
  if (!m_labelsVisible) return;
  painter->save();
  painter->setPen(QColor(130, 168, 189, 255));
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(9);
  painter->setFont(font);
  const QFontMetrics metrics(font);
  m_labelHeight = metrics.height();
  const QRect inner = mParentPlot->axisRect() ? mParentPlot->axisRect()->rect() : QRect();
  ForEachVisible([&](const QCPBarsData& point) {
    const QRectF bar = getBarRect(point.key, point.value);
    QRectF label(QPointF(bar.left(), bar.top() - m_labelHeight), QPointF(bar.right(), bar.top()));
    const QString text = LabelText(point.value);
    const int textWidth = metrics.horizontalAdvance(text);
    // A text wider than its bar is centred over it: a bar of 10 and a text of 30 overhang by 10 on
    // each side.
    if (textWidth > label.width()) {
      const double centre = label.center().x();
      label.setLeft(centre - textWidth / 2.0);
      label.setWidth(textWidth);
    }
    // Labels of the outermost bars are pushed back inside the axis rect. The right edge is handled
    // last and wins if a label is wider than the rect.
    if (label.left() < inner.left()) label.moveLeft(inner.left());
    if (label.right() > inner.right()) label.moveRight(inner.right());
    painter->drawText(label, Qt::AlignCenter, text);
    return true;
  });
  painter->restore();
}

void TooltipBars::CheckHover(QMouseEvent* event) {
  if (!event) return;
  // -1 means no bar; otherwise the signal carries the point's key. It is emitted for each event,
  // also when nothing changed, so receivers learn that the pointer has left.
  double index = -1;
  const QPointF pos = event->pos();
  ForEachVisible([&](const QCPBarsData& point) {
    // Raises the top by the label height: a bar from y = 100 with 12-pixel labels reacts from y =
    // 88.
    const QRectF bar = getBarRect(point.key, point.value).adjusted(0, -m_labelHeight, 0, 0);
    if (!bar.contains(pos)) return true;
    index = point.key;
    return false;
  });
  if (!mParentPlot->axisRect() || !mParentPlot->axisRect()->rect().contains(event->pos())) index = -1;
  emit HoverIndex(index);
}
