/*
 * Lays out a combo box's entries as a grid of cell widgets in a QTableWidget popup. Entries fill
 * the grid row by row: m_cellCount counts those placed and, with the current column count, yields
 * the next free cell. The column count should therefore be settled before the first entry is
 * added, and CompletedData called after the last one to fill the rest of the bottom row. An event
 * filter on the popup window resets its scroll position and corrects where it opens, while header
 * clicks go to the check box header.
 */
#include "widgets/controls/CTablePopupComboBox.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPushButton>
#include <QTableWidget>

#include "CCheckBoxHeaderView.h"
#include "ComboItems.h"

CTablePopupComboBox::CTablePopupComboBox(CustomPopupComboBox::ItemType type, QWidget* parent)
    : CComboBox(type, parent) {
  ConstructView();
  // setView has moved the table into the combo's popup container, so the parent here is the popup
  // window itself.
  if (QWidget* popup = m_view->parentWidget()) {
    popup->setAttribute(Qt::WA_TranslucentBackground, true);
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    popup->installEventFilter(this);
  }
}

CTablePopupComboBox::~CTablePopupComboBox() = default;

void CTablePopupComboBox::ConstructView() {
  auto* table = new QTableWidget(0, m_columns, nullptr);
  m_view = table;
  auto* header = new CCheckBoxHeaderView(0, Qt::Horizontal, table);
  connect(header, &CCheckBoxHeaderView::SectionClicked, this, &CTablePopupComboBox::HeaderClicked);
  table->setFocusPolicy(Qt::NoFocus);
  table->setAutoScrollMargin(0);
  table->setAutoScroll(false);
  // Has to be installed before horizontalHeader() is hidden below; otherwise the hiding would
  // reach the default header and not this one.
  table->setHorizontalHeader(header);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table->verticalHeader()->setVisible(false);
  table->horizontalHeader()->setVisible(false);
  table->setShowGrid(false);
  table->setColumnCount(m_columns);
  // The model first: a table widget refuses a model of another view.
  m_combo->setModel(table->model());
  m_combo->setView(table);
  m_combo->setEditable(true);
}

QTableWidget* CTablePopupComboBox::Table() const { return qobject_cast<QTableWidget*>(m_view); }

void CTablePopupComboBox::SetTableColumn(int columns) {
  if (columns == m_columns) return;
  m_columns = columns;
  if (QTableWidget* table = Table()) table->setColumnCount(columns);
  // Three columns of 100 pixel entries give a view 312 pixels wide. An unchanged count returns
  // above and leaves the width as it was.
  m_view->setFixedWidth(columns * m_itemWidth + 12);
}

int CTablePopupComboBox::GetTablleColumn() const { return m_columns; }

void CTablePopupComboBox::SetHorizontalHeaderLabels(const QStringList& labels) {
  // The columns come first, since the table ignores labels beyond its present column count.
  SetTableColumn(labels.size());
  if (QTableWidget* table = Table()) table->setHorizontalHeaderLabels(labels);
}

void CTablePopupComboBox::SetHorizontalHeaderVisible(bool visible) {
  if (QTableWidget* table = Table()) table->horizontalHeader()->setVisible(visible);
}

void CTablePopupComboBox::CompletedData() { CompleteItems(); }

bool CTablePopupComboBox::eventFilter(QObject* watched, QEvent* event) {
  // Opened again, the popup starts at its top.
  if (m_view && watched == m_view->parentWidget() && event->type() == QEvent::Hide) {
    if (QTableWidget* table = Table()) table->scrollToTop();
  }
  // A popup wider than the room right of the box is moved left, so it stays
  // over the box's window where that window is wide enough.
  if (m_view && watched == m_view->parentWidget() && event->type() == QEvent::Show) {
    QWidget* popup = m_view->parentWidget();
    const QRect window = this->window()->geometry();
    QRect placed = popup->geometry();
    // With a window spanning 0 to 799, a 300 pixel popup at 600 ends at 899 and is moved to start
    // at 500. A 900 pixel popup would then start at -100, so the left check runs second and puts
    // it at 0, letting it overhang on the right.
    if (placed.right() > window.right()) placed.moveRight(window.right());
    if (placed.left() < window.left()) placed.moveLeft(window.left());
    if (placed != popup->geometry()) popup->move(placed.topLeft());
  }
  return CComboBox::eventFilter(watched, event);
}

// Puts an entry into the next free cell and returns the index of a row it had to insert, or -1 if
// none was needed. With 3 columns and 4 entries placed, the next goes to row 1, column 1; with 6
// placed in 2 full rows, row 2 is inserted and the entry starts it.
int CTablePopupComboBox::PlaceEntry(const QString& text, int id) {
  QTableWidget* table = Table();
  if (!table) return -1;
  const int columns = table->columnCount();
  if (columns <= 0) return -1;
  int column = m_cellCount % columns;
  const int row = m_cellCount / columns;
  int inserted = -1;
  if (m_cellCount >= table->rowCount() * columns) {
    table->insertRow(row);
    table->setRowHeight(row, m_itemHeight);
    column = 0;
    inserted = row;
  }
  QWidget* entry = NewItem(text, id);
  // A row inserted above stays even without an entry. m_cellCount has not moved, so the next call
  // finds room and uses that row.
  if (!entry) return inserted;
  entry->setFixedSize(m_itemWidth, m_itemHeight);
  table->setCellWidget(row, column, entry);
  table->setColumnWidth(column, m_itemWidth);
  ++m_cellCount;
  return inserted;
}

void CTablePopupComboBox::AddItem(const QString& text, int id) { PlaceEntry(text, id); }

void CTablePopupComboBox::ForEachCell(const std::function<void(QWidget*)>& visit) const {
  QTableWidget* table = Table();
  if (!table) return;
  for (int row = 0; row < table->rowCount(); ++row) {
    for (int column = 0; column < table->columnCount(); ++column) {
      if (QWidget* cell = table->cellWidget(row, column)) visit(cell);
    }
  }
}

void CTablePopupComboBox::ResetItemWidth(int width) {
  // Also reaches the fillers set by CompleteItems, so they keep the size of the real entries.
  ForEachCell([width](QWidget* cell) { cell->setFixedWidth(width); });
}

void CTablePopupComboBox::ResetItemHeight(int height) {
  ForEachCell([height](QWidget* cell) { cell->setFixedHeight(height); });
}

// Fills the unused cells of the last row with blank buttons, from the right. With 3 columns and 4
// entries, one cell is used and columns 2 and 1 get fillers; a full row needs none. m_cellCount
// stays unchanged, so an entry added later replaces a filler.
void CTablePopupComboBox::CompleteItems() {
  QTableWidget* table = Table();
  if (!table) return;
  const int columns = table->columnCount();
  if (columns <= 0 || table->rowCount() == 0) return;
  const int used = m_cellCount % columns;
  if (used == 0) return;
  const int lastRow = table->rowCount() - 1;
  for (int i = 1; i <= columns - used; ++i) {
    auto* filler = new QPushButton;
    filler->setFixedSize(m_itemWidth, m_itemHeight);
    table->setCellWidget(lastRow, columns - i, filler);
  }
}

// Searches column by column and changes at most one cell per call. Cells already in the wanted
// state are passed over, so with duplicate ids a repeated call moves on to the next match.
void CTablePopupComboBox::SelectedItems(int id, bool checked) {
  QTableWidget* table = Table();
  if (!table) return;
  for (int column = 0; column < table->columnCount(); ++column) {
    for (int row = 0; row < table->rowCount(); ++row) {
      QWidget* cell = table->cellWidget(row, column);
      int entryId = 0;
      if (!EntryId(cell, &entryId) || entryId != id) continue;
      auto* button = static_cast<QAbstractButton*>(cell);
      if (button->isChecked() == checked) continue;
      button->setChecked(checked);
      return;
    }
  }
}

void CTablePopupComboBox::SelectedItems(const QString& text) {
  QTableWidget* table = Table();
  if (!table) return;
  for (int column = 0; column < table->columnCount(); ++column) {
    for (int row = 0; row < table->rowCount(); ++row) {
      QWidget* cell = table->cellWidget(row, column);
      int entryId = 0;
      // Unlike the lookup by id, this checks every entry with the text and unchecks none.
      if (EntryId(cell, &entryId) && EntryText(cell) == text) static_cast<QAbstractButton*>(cell)->setChecked(true);
    }
  }
}

void CTablePopupComboBox::ColumnHeaderClicked(int column) {
  QTableWidget* table = Table();
  if (!table) return;
  auto* header = qobject_cast<CCheckBoxHeaderView*>(table->horizontalHeader());
  if (!header) return;
  header->SetSelectedSection(column);
}

void CTablePopupComboBox::HeaderClicked(int index) { ColumnHeaderClicked(index); }
