#pragma once

#include <QHeaderView>

// Row header of the city picker: the initial letter in red on dark.
class CTableRowHeaderView : public QHeaderView {
  Q_OBJECT

 public:
  explicit CTableRowHeaderView(QWidget* parent);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
