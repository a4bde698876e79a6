/*
 * Paints hover tips over a QCustomPlot: a crosshair with markers and a time box, and value boxes
 * beside or above an anchor point. Each tip is a layerable on a named, buffered layer above the
 * rest, so moving or toggling it repaints that layer and not the curves. The layer starts hidden;
 * SetVisible switches it, after which QCustomPlot calls draw. ToolTipBase leaves the painting to
 * DrawTip, where subclasses take their position from Anchor and their text from Line.
 */
#include "marketviews/chartside/ChartToolTips.h"

#include <QTime>

#include <cmath>

namespace {

const QColor kMarker(255, 181, 26, 255);
const QColor kTipPen(255, 204, 51, 255);
const QColor kTipFill(0, 0, 0, 178);

QFont TipFont(int pixels) {
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(pixels);
  return font;
}

// Moves the layerable onto the named layer above every other layer, making
// the layer on first use, and hides it.
void PlaceOnOwnLayer(QCPLayerable* item, QCustomPlot* plot, const char* name) {
  // Layers are looked up by name, so tips of the same family on one plot share a layer and are
  // shown or hidden together.
  if (!plot) return;
  if (!plot->layer(name)) {
    plot->addLayer(name, nullptr, QCustomPlot::limAbove);
    // Buffered mode gives the layer its own paint buffer; without it, layer->replot() would redraw
    // the whole plot on each mouse move.
    plot->layer(name)->setMode(QCPLayer::lmBuffered);
  }
  item->setLayer(name);
  plot->layer(name)->setVisible(false);
}

void SetLayerVisible(QCustomPlot* plot, const char* name, bool visible) {
  QCPLayer* layer = plot ? plot->layer(name) : nullptr;
  // An unchanged state returns early, which spares a repaint when callers repeat the same request.
  if (!layer || layer->visible() == visible) return;
  layer->setVisible(visible);
  layer->replot();
}

}  // namespace

const char GraphToolTip::kLayer[] = "GraphToolTip";
const char ToolTipBase::kLayer[] = "ToolTipBase";

GraphToolTip::GraphToolTip(QSharedPointer<QMap<int, double>> times, QCustomPlot* plot)
    : QCPLayerable(plot), m_times(std::move(times)) {
  PlaceOnOwnLayer(this, plot, kLayer);
}

GraphToolTip::~GraphToolTip() = default;

void GraphToolTip::SetVisible(bool visible) { SetLayerVisible(mParentPlot, kLayer, visible); }

void GraphToolTip::SetPos(const QPointF& pos) {
  QCPLayer* layer = mParentPlot ? mParentPlot->layer(kLayer) : nullptr;
  if (!layer) return;
  if (std::fabs(pos.x() - m_pos.x()) <= 1e-12 && std::fabs(pos.y() - m_pos.y()) <= 1e-12) return;
  m_pos = pos;
  layer->replot();
}

// Does not repaint; the new date appears with the next draw, for example after SetPos.
void GraphToolTip::SetDate(const QDate& date) {
  if (date != m_date) m_date = date;
}

QString GraphToolTip::BoxText(double key) const {
  // Keys are truncated to an int and looked up as hhmm numbers: 930 becomes "930" and then 09:30,
  // 1305 becomes 13:05. A key not in the map gives 0, which does not fit "hmm", so only the date
  // is written.
  const double hhmm = m_times ? m_times->value(static_cast<int>(key), 0) : 0;
  const QTime time = QTime::fromString(QString::number(hhmm, 'f', 0), "hmm");
  return QString("%1 %2").arg(m_date.toString("MM-dd"), time.isValid() ? time.toString("hh:mm") : QString());
}

// QCPLayerable requires this override; left empty, it keeps the painter's current antialiasing.
void GraphToolTip::applyDefaultAntialiasingHint(QCPPainter*) const {}

void GraphToolTip::draw(QCPPainter* painter) {
  QCustomPlot* plot = mParentPlot;
  QCPAxisRect* rect = plot ? plot->axisRect() : nullptr;
  if (!rect || !plot->xAxis || !plot->yAxis) return;
  double x = static_cast<int>(m_pos.x());
  const double c = plot->xAxis->pixelToCoord(m_pos.x());
  if (c > plot->xAxis->range().upper) return;
  double key = -1;
  bool found = false;
  for (int i = 0; i < plot->graphCount(); ++i) {
    QSharedPointer<QCPGraphDataContainer> data = plot->graph(i)->data();
    if (!data || data->isEmpty()) continue;
    // With the expanded range, findBegin steps back to the point just below c: for keys 1, 2, 3
    // and c = 2.4 it gives 2. Left of the data it gives the first point, right of it the last.
    auto it = data->findBegin(c, true);
    if (it == data->constEnd()) continue;
    found = true;
    key = it->key;
    // Each graph with data overwrites key and x, so the vertical line and the time follow the last
    // such graph, snapped to its point and not to the mouse.
    x = plot->xAxis->coordToPixel(key);
    painter->setPen(Qt::transparent);
    painter->setBrush(kMarker);
    painter->drawEllipse(QPointF(x, plot->yAxis->coordToPixel(it->value)), 3, 3);
  }
  // No graph has a point here: no marker and no empty time box.
  if (!found) return;

  painter->setPen(kMarker);
  const QRect inner = rect->rect();
  const QRect outer = rect->outerRect();
  painter->drawLine(QPointF(x, inner.top()), QPointF(x, inner.bottom()));
  // The line is already drawn, so only the box shifts here. With outer.right() 400 and x 390, x
  // becomes 372 and the box spans 344.5 to 399.5.
  if (outer.right() < x + 28) x = outer.right() - 28;
  if (x - 28 < outer.left()) x = outer.left() + 28;
  painter->setBrush(kTipFill);
  // Centred vertically in the strip between the plot area and the outer edge: bottoms of 200 and
  // 230 put the box at 205 to 225.
  const QRectF box(x - 27.5, (inner.bottom() + outer.bottom()) / 2.0 - 10, 55, 20);
  painter->drawRect(box);
  painter->setFont(TipFont(9));
  painter->drawText(box, Qt::AlignCenter, BoxText(key));
}

ToolTipBase::ToolTipBase(QCustomPlot* plot) : QCPLayerable(plot) { PlaceOnOwnLayer(this, plot, kLayer); }

ToolTipBase::~ToolTipBase() = default;

void ToolTipBase::SetVisible(bool visible) { SetLayerVisible(mParentPlot, kLayer, visible); }

void ToolTipBase::applyDefaultAntialiasingHint(QCPPainter*) const {}

void ToolTipBase::draw(QCPPainter* painter) { DrawTip(painter); }

void SideToolTip::DrawTip(QCPPainter* painter) {
  const QPoint anchor = Anchor();
  painter->setPen(Qt::transparent);
  painter->setBrush(kMarker);
  painter->drawEllipse(QPointF(anchor), 3, 3);
  QRect box(anchor.x() - 8 - 100, anchor.y() - 30, 100, 30);
  QCPAxisRect* rect = mParentPlot ? mParentPlot->axisRect() : nullptr;
  // The box normally sits left of the anchor and flips to the right when it would cross the outer
  // edge. With that edge at 0 and the anchor at 90, the left side would be -18, so the box starts
  // at 98.
  if (rect && box.left() < rect->outerRect().left()) box = QRect(anchor.x() + 8, anchor.y() - 30, 100, 30);
  painter->setPen(kTipPen);
  painter->setBrush(kTipFill);
  painter->drawRect(box);
  painter->setFont(TipFont(10));
  painter->drawText(box.topLeft() + QPoint(8, 13), QString::fromUtf8("两融余额：%1").arg(Line(0)));
  painter->drawText(box.topLeft() + QPoint(8, 25), QString::fromUtf8("上证指数：%1").arg(Line(1)));
}

void TopToolTip::DrawTip(QCPPainter* painter) {
  QCPAxisRect* rect = mParentPlot ? mParentPlot->axisRect() : nullptr;
  if (!rect) return;
  const QRect inner = rect->rect();
  const QRect outer = rect->outerRect();
  painter->save();
  painter->setPen(kTipPen);
  painter->setBrush(kTipFill);
  const int a = m_arrowSize, h = m_boxHeight, w = m_boxWidth;
  QPoint anchor = Anchor();
  // s slides the body sideways to stay in view while the arrow tip stays on the anchor. With w =
  // 120 and the anchor at 40, s is 20: the body covers 0 to 120 and the tip lies at 60 - 20 = 40.
  int s = 0;
  if (anchor.x() - w / 2 < 0) {
    s = w / 2 - anchor.x();
  } else if (outer.right() < anchor.x() + w / 2) {
    s = outer.right() - anchor.x() - w / 2;
  }
  // The tip hangs below the anchor when fewer than h pixels remain above it; sign mirrors the
  // outline for that case.
  const bool down = anchor.y() - h < inner.top();
  const int sign = down ? 1 : -1;
  if (down && anchor.y() < inner.top()) anchor.setY(inner.top());
  QPainterPath path;
  path.moveTo(-s, 0);
  path.lineTo(a - s, sign * a);
  path.lineTo(w / 2, sign * a);
  path.lineTo(w / 2, sign * h / 2);
  path.lineTo(-w / 2, sign * h / 2);
  path.lineTo(-w / 2, sign * a);
  path.lineTo(-a - s, sign * a);
  path.closeSubpath();
  const QPoint origin = anchor + QPoint(s, down ? 1 : 0);
  path.translate(origin);
  painter->drawPath(path);
  painter->setFont(TipFont(10));
  // These offsets are fixed and do not follow m_boxWidth or m_boxHeight, so a change of either
  // size needs them adjusted too.
  painter->drawText(origin + (down ? QPoint(-58, 17) : QPoint(-58, -9)), Line(0));
  painter->restore();
}
