#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QMap>
#include <QSortFilterProxyModel>

#include "widgets/Export.h"

// Base of the models a CustomTableView shows.  It holds no rows: it keeps the
// state view, delegate and concrete model share (hover row and colour, sort
// column and order, alignment per column) and three hooks the framework calls.
class FENNIMOR_EXPORT CustomTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CustomTableModel(QObject* parent = nullptr);
  ~CustomTableModel() override;

  int GetHoverRow() const;
  void SetHoverRow(int row);
  void SetHoverColor(const QColor& color);
  QColor GetHoverColor() const;
  // Repaints the whole row in the views.
  FENNIMOR_NO_EXPORT void SetHoverState(int row);

  void GetSortOrder(int& column, Qt::SortOrder& order);
  // Only stores; the view's header path follows it with UpdateSortOrderModel.
  void SetSortOrder(int column, Qt::SortOrder order);

  int GetColumAilgnment(int column) const;
  void SetDefaultAlignment(int alignment);
  FENNIMOR_NO_EXPORT void SetColumAlignment(int column, int alignment);

  void UpdateDateChange(const QModelIndex& index);

  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The user picked another sort column or order: re-sort or re-fetch here.
  virtual void UpdateSortOrderModel(int column, Qt::SortOrder order);
  // These rows are on screen; the default repaints them.  The range is
  // clamped to the rows the model has.
  virtual void UpdateSectionModel(int first, int last);
  // Non-zero makes the delegate flash the cell.
  virtual int GetItmeChangeColor(int row, int column);

 private:
  int m_hoverRow = -1;
  int m_sortColumn = 0;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
  int m_defaultAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
  QMap<int, int> m_columnAlignments;
  QColor m_hoverColor{20, 22, 23, 255};
};

// A plain sort-filter proxy; CustomTableView takes any QSortFilterProxyModel.
class CustomSortFilterProxyModel : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
    return QSortFilterProxyModel::lessThan(left, right);
  }
};
