#pragma once
// The result table of the stock search boxes, its filter, the row delegate
// that moves the hover row while it paints, and the boxes' line edit.
#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

#include "marketviews/Export.h"

class QMenu;
class QStandardItem;
class QStandardItemModel;
struct BaseInfoItem;

// Lets the row delegate move the hover row of the view it paints.
class CHARVELLA_EXPORT IView {
 public:
  virtual void SetHoverRow(int row, bool force) = 0;

 protected:
  ~IView() = default;
};
Q_DECLARE_INTERFACE(IView, "IView")

// Highlights live in the source items' backgrounds, never in Qt's selection,
// so they survive re-filtering and sorting.  The owner keeps the focus in its
// own line edit and drives the table with MoveUpRow, MoveDownRow and
// ActivateCurrentRow.
class CHARVELLA_EXPORT StockTableView : public QTableView, public IView {
  Q_OBJECT
  Q_INTERFACES(IView)

 public:
  StockTableView(QStandardItemModel* source, QWidget* parent = nullptr);

  void SetMarkMode(bool mark) { m_markMode = mark; }
  void SetHoverColor(const QColor& colour) { m_hoverColour = colour; }
  void SetMarkedColor(const QColor& colour) { m_markedColour = colour; }
  // -1 takes the highlight away but keeps the stored row.
  void SetMarkedRow(int row);
  void SetHoverRow(int row, bool force) override;
  void MoveUpRow();
  void MoveDownRow();
  void ActivateCurrentRow();
  // Return/Enter activate, Up and Down move the mark; other keys are left.
  void HandleSearchKey(int key);

  int MarkedRow() const { return m_markedRow; }
  int HoverRow() const { return m_hoverRow; }

 signals:
  void RowClicked(const QString& code);
  void RowDbClicked(const QString& code);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QList<QStandardItem*> RowItems(int row) const;
  QString RowCode(int row) const;
  void PaintRow(int row, const QColor& colour);
  bool IsRowColor(int row, const QColor& colour) const;
  void ResetHoverRow(int row);
  void ResetMarkedRow(int row);
  void PointerHover(const QPoint& pos);
  void ScrollToCurrentRow();

  bool m_inside = false;
  bool m_pointerDriven = false;
  bool m_markMode = false;
  int m_hoverRow = -1;
  int m_markedRow = -1;
  QColor m_normalColour;
  QColor m_hoverColour;
  QColor m_markedColour;
  QList<QStandardItem*> m_hoverItems;
  QList<QStandardItem*> m_markedItems;
  QStandardItemModel* m_source;
};

// Appends one row (upper-case code, name, letters) per entry, in the search
// tables' colours; both searches fill their source model with it.
CHARVELLA_EXPORT void AppendSearchRows(QStandardItemModel* source, const std::vector<BaseInfoItem>& items);

// Keeps the rows whose code, name or letters contain the typed text, taken
// literally and without regard to case: "*", "?" and "[" are plain characters.
class CHARVELLA_EXPORT StockSortFilterProxyModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit StockSortFilterProxyModel(QObject* parent = nullptr);
  void SetFilterContent(const QString& content);
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  int m_filterColumns = 0;
  QString m_content;
};

// The row delegate of the search tables: no focus frame, and the cell under
// the pointer moves the hover row of its view.
class CHARVELLA_EXPORT StockItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit StockItemDelegate(QObject* parent = nullptr);
  void SetHoverView(IView* view) { m_view = view; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  IView* m_view = nullptr;
};

// Shows `source` in `table` through the search delegate and the filter
// `proxy`, sortable, the letters column hidden: both searches' tables.
CHARVELLA_EXPORT void AttachSearchModel(StockTableView* table, QStandardItemModel* source,
                                        StockSortFilterProxyModel* proxy);

// A line edit whose context menu always offers copy, paste, cut and select all.
class CHARVELLA_EXPORT SearchEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit SearchEdit(QWidget* parent = nullptr);
  // Built on the first right click.
  QMenu* Menu() const { return m_menu; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Esc with a search typed clears it, which closes what it opened; the
  // window's own Esc (back a page) gets it only from an empty field.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateMenu();
  QMenu* m_menu = nullptr;
};
