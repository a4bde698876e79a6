#pragma once

#include "widgets/Export.h"

class QGridLayout;
class QLayoutItem;

// Removing a row or a column from a grid layout.  The grid keeps its row and
// column count; the emptied line only loses its minimum size and stretch.
namespace ControlOperater {

// Removes every item that covers `row` or `column` (−1 matches nothing);
// with deleteWidgets its widgets are deleted, else they stay alive unmanaged.
void remove(QGridLayout* layout, int row, int column, bool deleteWidgets);
// Deletes the widget of the item and, for a layout, those of all its items.
void deleteChildWidgets(QLayoutItem* item);
FENNIMOR_EXPORT void removeRow(QGridLayout* layout, int row, bool deleteWidgets);
FENNIMOR_NO_EXPORT void removeColumn(QGridLayout* layout, int column, bool deleteWidgets);

}  // namespace ControlOperater
