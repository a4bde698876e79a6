/*
 * Builds a legend as a row of coloured marks, each followed by a name label. AddItem creates the
 * mark and its label together and hands the label back without text, so the caller fills in the
 * name. A separate item delegate paints table cells without their focus state.
 */
#include "marketviews/chartside/Legend.h"

#include <QHBoxLayout>
#include <QPainter>

LegendIcon::LegendIcon(int style, const QColor& colour, QWidget* parent)
    : QLabel(parent), m_style(style), m_colour(colour) {}

void LegendIcon::paintEvent(QPaintEvent*) {
  QRect r = rect();
  // Style 0 becomes a 2-pixel bar and style 1 a block of 10 or 11 pixels. Height 21 gives d = 10,
  // so style 0 keeps 21 - 18 = 3 rows, then 2 once the top moves down. Other styles fill the whole
  // rect.
  const int d = height() / 2;
  if (m_style == 0) {
    r.adjust(0, d - 1, 0, -(d - 1));
    if (r.height() > 2) r.setTop(r.top() + 1);  // odd heights: still a 2-pixel bar
  } else if (m_style == 1) {
    r.adjust(0, d - 5, 0, -(d - 5));
  }
  QPainter painter(this);
  painter.setPen(Qt::transparent);
  painter.setBrush(m_colour);
  painter.drawRect(r);
}

LegendItem::LegendItem(int style, const QColor& colour, QWidget* parent)
    : QWidget(parent), m_style(style), m_colour(colour) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 6, 6, 0);
  layout->setSpacing(2);
  auto* icon = new LegendIcon(style, colour, this);
  icon->setFixedWidth(15);
  m_label = new QLabel(this);
  m_label->setObjectName("LegendItemName");
  layout->addWidget(icon);
  layout->addWidget(m_label);
}

LegendWidget::LegendWidget(QWidget* parent) : QWidget(parent) {
  m_layout = new QHBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 10, 0);
  m_layout->setSpacing(5);
  // The leading stretch pushes the items added after it to the right edge.
  m_layout->addStretch(1);
}

QLabel* LegendWidget::AddItem(int style, const QColor& colour) {
  auto* item = new LegendItem(style, colour, this);
  m_layout->addWidget(item);
  return item->GetLabel();
}

void NoFocusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem copy(option);
  copy.state &= ~QStyle::State_HasFocus;
  QStyledItemDelegate::paint(painter, copy, index);
}
