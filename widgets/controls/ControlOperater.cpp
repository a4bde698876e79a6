/*
 * Empties a row or column of a grid layout, optionally deleting the widgets in it, down through
 * nested layouts.
 */
#include "widgets/controls/ControlOperater.h"

#include <QGridLayout>
#include <QLayoutItem>
#include <QPointer>
#include <QVector>
#include <QWidget>

namespace ControlOperater {

// Takes out every item that touches the row or the column, spans included: an item at row 1
// spanning 2 rows goes when row 2 is removed. A value of -1 matches nothing, which lets removeRow
// and removeColumn select by one axis. The loop runs backwards because takeAt shifts the later
// indices.
void remove(QGridLayout* layout, int row, int column, bool deleteWidgets) {
  for (int i = layout->count() - 1; i >= 0; --i) {
    int itemRow = 0;
    int itemColumn = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    layout->getItemPosition(i, &itemRow, &itemColumn, &rowSpan, &columnSpan);
    const bool inRow = row >= itemRow && row <= itemRow + rowSpan - 1;
    const bool inColumn = column >= itemColumn && column <= itemColumn + columnSpan - 1;
    if (!inRow && !inColumn) continue;
    QLayoutItem* item = layout->takeAt(i);
    if (deleteWidgets) deleteChildWidgets(item);
    delete item;
  }
}

void deleteChildWidgets(QLayoutItem* item) {
  if (QLayout* layout = item->layout()) {
    // Deleting a widget takes its item out of the layout at once, so gather
    // first and delete afterwards.
    QVector<QLayoutItem*> children;
    for (int i = 0; i < layout->count(); ++i) children.append(layout->itemAt(i));
    QVector<QLayout*> layouts;
    QVector<QPointer<QWidget>> widgets;
    for (QLayoutItem* child : children) {
      if (QLayout* sub = child->layout()) layouts.append(sub);
      if (QWidget* widget = child->widget()) widgets.append(widget);
    }
    for (QLayout* sub : layouts) deleteChildWidgets(sub);
    // The QPointer turns null if a widget already went along with an earlier one, so nothing is
    // deleted twice.
    for (const QPointer<QWidget>& widget : widgets) delete widget.data();
  }
  if (QWidget* widget = item->widget()) delete widget;
}

void removeRow(QGridLayout* layout, int row, bool deleteWidgets) {
  remove(layout, row, -1, deleteWidgets);
  // The grid keeps the emptied row and its number, so its height and stretch are reset to stop it
  // taking up space.
  layout->setRowMinimumHeight(row, 0);
  layout->setRowStretch(row, 0);
}

void removeColumn(QGridLayout* layout, int column, bool deleteWidgets) {
  remove(layout, -1, column, deleteWidgets);
  layout->setColumnMinimumWidth(column, 0);
  layout->setColumnStretch(column, 0);
}

}  // namespace ControlOperater
