/*
 * Paints each header section itself and reports presses on a section other than the selected one.
 * A press does not move the mark here; that takes a call to SetSelectedSection.
 */
#include "CCheckBoxHeaderView.h"

#include <QMouseEvent>
#include <QPainter>

CCheckBoxHeaderView::CCheckBoxHeaderView(int selectedSection, Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), m_selectedSection(selectedSection) {}

void CCheckBoxHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  painter->fillRect(rect, QColor("#23272d"));
  const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                               : QString();
  painter->setPen(QColor("#141617"));
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  // Set before the test because the captions of all sections are drawn with this pen too.
  painter->setPen(QPen(QBrush(QColor("#ff3824")), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  if (logicalIndex == m_selectedSection) {
    // A section 90 pixels wide at x = 0 gets its bar from 30 to 59.
    const QPoint third(rect.width() / 3, 0);
    painter->drawLine(rect.bottomLeft() + third, rect.bottomRight() - third);
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
  }
  painter->drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, text);
  painter->restore();
}

void CCheckBoxHeaderView::mousePressEvent(QMouseEvent* event) {
  // This is -1 beyond the last section, and it is emitted like any other index.
  const int index = visualIndexAt(event->pos().x());
  if (index != m_selectedSection) emit SectionClicked(index);
  QHeaderView::mousePressEvent(event);
  // The press may move the mark from one section to another: repaint all.
  setUpdatesEnabled(false);
  setUpdatesEnabled(true);
  viewport()->update();
}
