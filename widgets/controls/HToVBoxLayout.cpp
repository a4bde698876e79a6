/*
 * Spreads widgets over a fixed number of horizontal rows to suit the parent's width. addWidget
 * fills only the first row; ReLayouts, reached through onResizing, empties the rows in order and
 * deals the items out again from the top.
 */
#include "widgets/controls/HToVBoxLayout.h"

#include <QHBoxLayout>
#include <QList>
#include <QWidget>

HToVBoxLayout::HToVBoxLayout(QWidget* parent) : QVBoxLayout(parent) {
  for (int row = 0; row < kRows; ++row) {
    m_rows[row] = new QHBoxLayout;
    m_rows[row]->setContentsMargins(0, 0, 0, 0);
    m_rows[row]->setSpacing(0);
    addLayout(m_rows[row], 0);
    if (row > 0) m_rows[row]->setAlignment(Qt::AlignLeft);
  }
}

void HToVBoxLayout::addWidget(QWidget* widget) { m_rows[0]->addWidget(widget, 0); }

void HToVBoxLayout::setAlignment(Qt::Alignment alignment) {
  for (QHBoxLayout* row : m_rows) row->setAlignment(alignment);
}

void HToVBoxLayout::onResizing() { ReLayouts(); }

void HToVBoxLayout::ReLayouts() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  const int width = parent->width();
  if (width <= 25) return;

  QList<QLayoutItem*> items;
  for (QHBoxLayout* row : m_rows) {
    while (row->count() > 0) items.append(row->takeAt(0));
  }

  int running = 0;
  int current = 0;
  for (QLayoutItem* item : items) {
    const int itemWidth = item->widget() ? item->widget()->minimumWidth() : 0;
    running += itemWidth;
    // Each row but the last keeps 25 pixels free: at width 300, three widgets of 100 leave 0, so
    // the third opens the next row.
    if (width - running < 25 && current < kRows - 1) {
      // The widget that opens a row takes its width there with it.
      ++current;
      running = itemWidth;
    }
    m_rows[current]->addItem(item);
  }
}
