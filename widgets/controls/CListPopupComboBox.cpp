/*
 * Fills a combo box's popup with entry widgets, one per row of a QListWidget. The constructor
 * installs the list as model and view of the inner combo, and AddItem then hangs a widget on each
 * new row. The later calls walk the rows and reach the entries through itemWidget, to resize them
 * or to set their checked state by id or text.
 */
#include "widgets/controls/CListPopupComboBox.h"

#include <QAbstractButton>
#include <QListWidget>

#include "ComboItems.h"

CListPopupComboBox::CListPopupComboBox(CustomPopupComboBox::ItemType type, QWidget* parent)
    : CComboBox(type, parent) {
  ConstructView();
  // Needs m_view, so ConstructView has to run first. An item width of 100 gives a view 112 pixels
  // wide.
  m_view->setFixedWidth(m_itemWidth + 12);
}

CListPopupComboBox::~CListPopupComboBox() = default;

void CListPopupComboBox::ConstructView() {
  auto* list = new QListWidget(nullptr);
  list->setViewMode(QListView::ListMode);
  m_view = list;
  // The model first: a list widget refuses a model of another view.
  m_combo->setModel(list->model());
  m_combo->setView(list);
  m_combo->setEditable(true);
}

bool CListPopupComboBox::eventFilter(QObject* watched, QEvent* event) { return CComboBox::eventFilter(watched, event); }

void CListPopupComboBox::AddItem(const QString& text, int id) {
  auto* list = qobject_cast<QListWidget*>(m_view);
  if (!list) return;
  QWidget* entry = NewItem(text, id);
  if (!entry) return;
  entry->setFixedSize(m_itemWidth, m_itemHeight);
  auto* row = new QListWidgetItem;
  // The row is as tall as its entry: the popup's height is the rows' sum.
  row->setSizeHint(entry->size());
  // The row has to be in the list before setItemWidget, which attaches the widget by the row's
  // index in the view.
  list->insertItem(list->count(), row);
  list->setItemWidget(row, entry);
}

void CListPopupComboBox::ResetItemWidth(int width) {
  auto* list = qobject_cast<QListWidget*>(m_view);
  if (!list) return;
  for (int i = 0; i < list->count(); ++i) {
    if (QWidget* entry = list->itemWidget(list->item(i))) {
      entry->setFixedWidth(width);
      // setFixedWidth resizes the entry at once, so size() already holds the new width beside the
      // old height.
      list->item(i)->setSizeHint(entry->size());
    }
  }
}

void CListPopupComboBox::ResetItemHeight(int height) {
  auto* list = qobject_cast<QListWidget*>(m_view);
  if (!list) return;
  for (int i = 0; i < list->count(); ++i) {
    if (QWidget* entry = list->itemWidget(list->item(i))) {
      entry->setFixedHeight(height);
      list->item(i)->setSizeHint(entry->size());
    }
  }
}

void CListPopupComboBox::SelectedItems(int id, bool checked) {
  auto* list = qobject_cast<QListWidget*>(m_view);
  if (!list) return;
  for (int i = 0; i < list->count(); ++i) {
    QWidget* entry = list->itemWidget(list->item(i));
    int entryId = 0;
    // There is no early exit, so entries sharing an id all get the same state. The cast relies on
    // EntryId succeeding only for button entries.
    if (EntryId(entry, &entryId) && entryId == id) static_cast<QAbstractButton*>(entry)->setChecked(checked);
  }
}

void CListPopupComboBox::SelectedItems(const QString& text) {
  auto* list = qobject_cast<QListWidget*>(m_view);
  if (!list) return;
  for (int i = 0; i < list->count(); ++i) {
    QWidget* entry = list->itemWidget(list->item(i));
    int entryId = 0;
    if (EntryId(entry, &entryId) && EntryText(entry) == text) static_cast<QAbstractButton*>(entry)->setChecked(true);
  }
}
