#include "marketviews/charts/CurrentLine.h"

#include "marketviews/charts/CrossLine.h"

namespace {
const QColor kCurrent(255, 204, 51, 255);
}

void DrawCurrentLine(QCPPainter* painter, QCPAxis* axis, double v, const QString& right_text) {
  const QRect area = axis->axisRect()->rect();
  const double y = axis->coordToPixel(v);
  if (y < area.top() || y > area.bottom()) return;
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

  const int yi = static_cast<int>(y);
  const int l = area.left(), r = area.right();
  QBrush brush = painter->brush();
  brush.setStyle(Qt::SolidPattern);
  brush.setColor(kCurrent);
  painter->setBrush(brush);
  painter->setPen(Qt::NoPen);
  painter->drawPolygon(QPolygon({{l, yi}, {l - 8, yi - 8}, {l - 60, yi - 8}, {l - 60, yi + 8}, {l - 8, yi + 8}, {l, yi}}));
  painter->drawPolygon(QPolygon({{r, yi}, {r + 8, yi - 8}, {r + 60, yi - 8}, {r + 60, yi + 8}, {r + 8, yi + 8}, {r, yi}}));
  painter->setPen(QPen(QColor(0, 0, 0, 255)));
  painter->drawText(QRect(l - 60, yi - 8, 52, 16), Qt::AlignRight | Qt::AlignVCenter,
                    FormatAxisValue(v, axis->range()));
  painter->drawText(QRect(r + 8, yi - 8, 52, 16), Qt::AlignLeft | Qt::AlignVCenter, right_text);
}

KCurrentLine::KCurrentLine(QCPAxis* axis, QCustomPlot* plot, const QString& layer)
    : QCPLayerable(plot, layer, nullptr), axis_(axis) {}

void KCurrentLine::draw(QCPPainter* painter) {
  if (!container_ || !axis_ || !axis_->realVisibility()) return;
  const double v = container_->GetLastClose();
  DrawCurrentLine(painter, axis_, v, FormatAxisValue(v, axis_->range()));
}

TCurrentLine::TCurrentLine(QCPAxis* axis, QCustomPlot* plot, bool percent, const QString& layer)
    : QCPLayerable(plot, layer, nullptr), axis_(axis), percent_(percent) {}

void TCurrentLine::draw(QCPPainter* painter) {
  if (!container_ || !axis_ || !axis_->realVisibility()) return;
  const double v = container_->GetLastPrice();
  DrawCurrentLine(painter, axis_, v,
                  percent_ ? FormatAxisPercent(v, axis_->range()) : FormatAxisValue(v, axis_->range()));
}
