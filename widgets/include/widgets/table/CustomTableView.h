#pragma once

#include <QHeaderView>
#include <QItemSelection>
#include <QTableView>

#include "widgets/Export.h"

class QSortFilterProxyModel;
class QTimer;
class CustomHeaderView;
class CustomTableModel;

// A table view with a CustomHeaderView, whole-row single selection, mouse
// tracking and signals for the cursor keys and the hovered cell.
class FENNIMOR_EXPORT CustomTableViewBase : public QTableView {
  Q_OBJECT

 public:
  explicit CustomTableViewBase(QWidget* parent = nullptr);
  ~CustomTableViewBase() override;

  CustomHeaderView* horizontalHeader() const;

 signals:
  FENNIMOR_NO_EXPORT void MoveDownUpCursorItem(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void MoveLeftCursorItem(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void MoveRightCursorItem(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void MovePageUpCursorItem(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void MovePageDownCursorItem(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void CustomMouseHover(const QModelIndex& index);

 protected:
  FENNIMOR_NO_EXPORT void mouseMoveEvent(QMouseEvent* event) override;
  FENNIMOR_NO_EXPORT void leaveEvent(QEvent* event) override;
  FENNIMOR_NO_EXPORT void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  FENNIMOR_NO_EXPORT QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  CustomHeaderView* m_header;
};

// The table of the market lists: an optional companion keeps the first
// columns fixed while the rest scrolls sideways, header clicks reach the
// model's sort hook, and the model hears which rows are on screen once
// scrolling pauses, so long lists load only those.
class FENNIMOR_EXPORT CustomTableView : public CustomTableViewBase {
  Q_OBJECT

 public:
  CustomTableView(bool frozen, QWidget* parent = nullptr);
  ~CustomTableView() override;

  void SetCustomModel(CustomTableModel* model, QSortFilterProxyModel* proxy, int frozenColumns);

  int GetTableHeaderHegiht();
  void SetTableHeaderHegiht(int height);
  int GetDefaultRowHeight();
  void SetDefaultRowHeight(int height);
  FENNIMOR_NO_EXPORT void SetDefaultColumWidth(int width);
  void SetColumWidth(int column, int width);
  // Widens every column whose header or cells in view need more room than
  // it has, so no value is cut; a column never narrows here.  Filling the
  // width, each column gets what it needs and the room left is shared.
  void GrowColumnsToContents();
  // The columns fill the view's width by their contents (see above), also
  // on every resize, instead of keeping the widths set.
  void SetColumnsFillWidth(bool fill);
  void SetVerticalHeadVisible(bool visible);
  void SetHorizontalHeaderVisible(bool visible);
  void SetHorizontalBar(bool on);
  void SetVerticalBar(bool on);
  void SetHorizontalResizeMode(QHeaderView::ResizeMode mode);
  void SetForbidColumnSort(int column, bool forbid);
  void SetMinColumnWidth(int column, int width);
  void SetShowGrid(bool show);
  void SetItemDelegate(QAbstractItemDelegate* delegate);
  FENNIMOR_NO_EXPORT void SetSelectionBehavior(QAbstractItemView::SelectionBehavior behavior);
  void SetSelectionMode(QAbstractItemView::SelectionMode mode);
  void SetInitSelectRow(int row);
  FENNIMOR_NO_EXPORT void SetHoverFixedColumn(int column);
  FENNIMOR_NO_EXPORT void SetSortIndicatorShow(bool show);
  void ResetView();

  // The frozen companion, null without one.
  CustomTableViewBase* FrozenView() const { return m_frozenView; }

 signals:
  void DoubleCilckItem(const QModelIndex& index);
  void ClickItem(const QModelIndex& index);
  void RightMenu(const QPoint& pos);

 protected:
  FENNIMOR_NO_EXPORT void resizeEvent(QResizeEvent* event) override;
  FENNIMOR_NO_EXPORT QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  FENNIMOR_NO_EXPORT void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  FENNIMOR_NO_EXPORT void changeEvent(QEvent* event) override;
  FENNIMOR_NO_EXPORT void wheelEvent(QWheelEvent* event) override;
  FENNIMOR_NO_EXPORT void showEvent(QShowEvent* event) override;
  // Paints nothing under the frozen companion, which covers it.
  FENNIMOR_NO_EXPORT void paintEvent(QPaintEvent* event) override;

 private slots:
  FENNIMOR_NO_EXPORT void UpdateSectionWidth(int logicalIndex, int oldSize, int newSize);
  FENNIMOR_NO_EXPORT void UpdateFrozenSectionWidth(int logicalIndex, int oldSize, int newSize);
  FENNIMOR_NO_EXPORT void DoubleCilckItemSlots(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void CilckItemSlots(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void VerticalScrollBarChangeSlots(int value);
  FENNIMOR_NO_EXPORT void FrozenScrollBarChangeSlots(int value);
  FENNIMOR_NO_EXPORT void SelectionSlots(const QItemSelection& selected, const QItemSelection& deselected);
  FENNIMOR_NO_EXPORT void FrozenSelectionSlots(const QItemSelection& selected, const QItemSelection& deselected);
  FENNIMOR_NO_EXPORT void ClickHorizontalHeaderViewSlots(int logicalIndex, Qt::SortOrder order);
  FENNIMOR_NO_EXPORT void UpdateSectionView();
  FENNIMOR_NO_EXPORT void CustomMouseHoverSlots(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void ClickedRightMenu(const QPoint& pos);
  FENNIMOR_NO_EXPORT void FrozenMoveLeftCursorSlots(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void FrozenMoveRightCursorSlots(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void MovePageDownCursorItemSlots(const QModelIndex& index);
  FENNIMOR_NO_EXPORT void MovePageUpCursorItemSlots(const QModelIndex& index);

 private:
  FENNIMOR_NO_EXPORT void InitializeUi(bool frozen);
  FENNIMOR_NO_EXPORT void InitFrozenTableView();
  FENNIMOR_NO_EXPORT void UpdateFrozenTableGeometry();
  // Reports [first, last] to the model, clamped to its rows; nothing for an
  // empty model.
  FENNIMOR_NO_EXPORT void ReportSection();
  FENNIMOR_NO_EXPORT void RepaintRow(int row);
  FENNIMOR_NO_EXPORT void ScrollHorizontallyBy(int pixels);
  // The width a column's header asks for.
  FENNIMOR_NO_EXPORT int HeaderNeed(int column) const;

  CustomTableViewBase* m_frozenView = nullptr;
  CustomTableModel* m_model = nullptr;
  int m_frozenCount = 0;
  int m_rowHeight = 30;
  QTimer* m_settleTimer = nullptr;
  int m_firstRow = 0;
  int m_sectionFirst = 0;
  int m_sectionLast = 0;
  bool m_firstShowPending = true;
  int m_visibleRows = 0;
  int m_hoverRow = -1;
  bool m_resizing = false;
  Qt::SortOrder m_lastSortOrder = Qt::AscendingOrder;
  int m_lastSortColumn = -1;
  int m_initSelectRow = -1;
  int m_hoverColumn = -1;
  bool m_sortingOn = true;
  bool m_fillWidth = false;
};
