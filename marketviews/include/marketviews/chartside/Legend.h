#pragma once
// Legend rows of the tiles' charts (a coloured icon and a label per entry),
// and the item delegate that never paints the keyboard-focus frame.
#include <QColor>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QWidget>

#include "marketviews/Export.h"

class QHBoxLayout;

// Style 0 a 2-pixel bar (a line series), 1 a box (a bar series), any other
// value fills the whole icon.
class CHARVELLA_EXPORT LegendIcon : public QLabel {
 public:
  LegendIcon(int style, const QColor& colour, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_style;
  QColor m_colour;
};

class CHARVELLA_EXPORT LegendItem : public QWidget {
 public:
  LegendItem(int style, const QColor& colour, QWidget* parent = nullptr);
  QLabel* GetLabel() const { return m_label; }

 private:
  [[maybe_unused]] int m_style;  // the icon draws it; the item keeps its own copy
  QColor m_colour;
  QLabel* m_label = nullptr;
};

// Entries sit at the right end, in the order added.
class CHARVELLA_EXPORT LegendWidget : public QWidget {
 public:
  explicit LegendWidget(QWidget* parent = nullptr);
  QLabel* AddItem(int style, const QColor& colour);

 private:
  QHBoxLayout* m_layout = nullptr;
};

class CHARVELLA_EXPORT NoFocusDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
