#pragma once

#include <QHeaderView>
#include <QList>
#include <QMap>
#include <QPen>

#include "widgets/Export.h"

class QLabel;
class CustomTableViewBase;

// The horizontal header of every CustomTableViewBase: columns that refuse
// sorting clicks, per-column width limits, optional separator lines, no
// dragging over the frozen columns, a drag image of the moved column, and
// width reports that keep a view and its frozen companion in step.
class FENNIMOR_EXPORT CustomHeaderView : public QHeaderView {
  Q_OBJECT

 public:
  CustomHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~CustomHeaderView() override;

  FENNIMOR_NO_EXPORT void SetsCustomSectionsClickable(bool clickable);
  // A column may be forbidden more than once; allowing removes every entry.
  void SetForbidSort(int column, bool forbid);
  FENNIMOR_NO_EXPORT QList<int> GetForbidSortList() const;
  void SetMinColumWidth(int column, int width);
  FENNIMOR_NO_EXPORT void SetMaxColumWidth(int column, int width);
  void SetColumnLine(const QColor& color);
  void SetFrozenColumn(int count);
  FENNIMOR_NO_EXPORT void SetCustomTableView(CustomTableViewBase* view);

 signals:
  // Only while frozen columns exist.
  void CustomSectionResized(int logicalIndex, int oldSize, int newSize);

 protected:
  FENNIMOR_NO_EXPORT bool event(QEvent* event) override;
  FENNIMOR_NO_EXPORT void mousePressEvent(QMouseEvent* event) override;
  FENNIMOR_NO_EXPORT void mouseReleaseEvent(QMouseEvent* event) override;
  FENNIMOR_NO_EXPORT void mouseDoubleClickEvent(QMouseEvent* event) override;
  FENNIMOR_NO_EXPORT void mouseMoveEvent(QMouseEvent* event) override;
  FENNIMOR_NO_EXPORT void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private slots:
  FENNIMOR_NO_EXPORT void SectionResizedSlots(int logicalIndex, int oldSize, int newSize);
  FENNIMOR_NO_EXPORT void SectionHandleDoubleClickedSlots(int cloumn);

 private:
  FENNIMOR_NO_EXPORT int PositionOf(const QPoint& point) const;

  Qt::Orientation m_orientation;
  int m_hoverSection = -1;
  int m_pressedSection = -1;
  bool m_clickable = true;
  QList<int> m_forbidden;
  QMap<int, int> m_minWidths;
  QMap<int, int> m_maxWidths;
  bool m_columnLine = false;
  QPen m_columnLinePen;
  int m_frozenCount = 0;
  CustomTableViewBase* m_tableView = nullptr;
  QLabel* m_dragLabel = nullptr;
  int m_pressOffset = 0;
  int m_pressPosition = 0;
};
