#pragma once

#include <QPen>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStyledItemDelegate>

#include "widgets/Export.h"

class QTableView;

// Delegate of the market tables: flashes the cells the model marks, draws no
// focus frame and keeps a selected cell's own text colour.
class FENNIMOR_EXPORT CustmoTableDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit CustmoTableDelegate(QObject* parent = nullptr);
  ~CustmoTableDelegate() override;

 protected:
  FENNIMOR_NO_EXPORT void paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const override;
  FENNIMOR_NO_EXPORT QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  // Cells with a repaint already scheduled: one pending repaint per cell,
  // however often the cell is painted meanwhile.
  mutable QSet<QPersistentModelIndex> m_pendingFlash;
};

// Adds its own grid: a line under every row and one after a chosen column.
class FENNIMOR_EXPORT CustomLineDelegate : public CustmoTableDelegate {
  Q_OBJECT

 public:
  CustomLineDelegate(QTableView* view, QObject* parent = nullptr);

  void SetColumnGrid(int column);
  void SetGridColor(const QColor& color);

 protected:
  FENNIMOR_NO_EXPORT void paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const override;

 private:
  QPen m_gridPen;
  int m_gridColumn = -1;
  QColor m_gridColor;
};
