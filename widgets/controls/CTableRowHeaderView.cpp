/*
 * Paints each section of a vertical header itself, as centred text from the model on a flat fill.
 */
#include "CTableRowHeaderView.h"

#include <QPainter>

CTableRowHeaderView::CTableRowHeaderView(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

void CTableRowHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  painter->fillRect(rect, QColor("#23272d"));
  // Without a model the section is still filled but carries no text.
  const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                               : QString();
  painter->setPen(QColor("#ff3824"));
  painter->drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, text);
  painter->restore();
}
