/*
 * Keeps the choice of a popup combo box in two forms, the shown text in m_displayText and the ids
 * in m_ids, for push, radio and check entries. NewItem ties each entry's toggled signal to the
 * handler of its type, which updates both forms. The setters work the other way: they store the
 * wanted choice and call SelectedItems to bring the entries in line. While m_programmatic is set,
 * the push and radio handlers leave the popup open.
 */
#include "widgets/controls/CComboBox.h"

#include <QAbstractButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ComboItems.h"
#include "widgets/controls/SendPromptMessage.h"

namespace {

// The prompt in OnCheckToggled spells out the same number, so the two have to change together.
constexpr int kMaxChecked = 20;

}  // namespace

CComboBox::CComboBox(CustomPopupComboBox::ItemType type, QWidget* parent) : QWidget(parent), m_itemType(type) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_combo = new CCustomComboBox(this);
  m_combo->setContextMenuPolicy(Qt::NoContextMenu);
  m_combo->setMaxVisibleItems(100);
  layout->addWidget(m_combo);

  auto* edit = new CLineEditItem;
  m_combo->setLineEdit(edit);
  // The combo clears its text whenever its current row changes; the
  // display text is what it must show.
  connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString& text) {
    // This does not loop: the restored text is not empty, and setting an empty text on an empty
    // edit emits nothing.
    if (text.isEmpty()) edit->setText(m_displayText);
  });
}

CComboBox::~CComboBox() = default;

void CComboBox::SetItemType(CustomPopupComboBox::ItemType type) { m_itemType = type; }

char CComboBox::GetSeparatorSymbol() const { return m_separator; }

// The old separator is needed for the replacement, so m_separator changes last. The ids are kept
// as a list and need no rewrite; GetCurrentIDs joins them with the new symbol.
void CComboBox::SetSeparatorSymbol(char separator) {
  if (separator == m_separator || m_itemType != CustomPopupComboBox::CheckBoxType) return;
  QString text = m_combo->currentText();
  text.replace(QChar::fromLatin1(m_separator), QChar::fromLatin1(separator));
  ShowText(text);
  m_separator = separator;
}

void CComboBox::AddText(const QString& text, int id) { AddItem(text, id); }

void CComboBox::AddTexts(const QVector<QString>& texts) {
  for (const QString& text : texts) AddItem(text, -1);
}

void CComboBox::AddTexts(const std::vector<std::pair<std::wstring, std::wstring>>& pairs) {
  for (const auto& pair : pairs) {
    // The first of the pair is the id and the second the text. An id that is not a number becomes
    // 0.
    AddItem(QString::fromStdWString(pair.second), QString::fromStdWString(pair.first).toInt(nullptr, 10));
  }
  UpdateCurrentItems();
}

// Applies the stored choice again, for entries that were added after it was set. The loop runs
// over a copy because the toggle handlers change m_ids.
void CComboBox::UpdateCurrentItems() {
  m_programmatic = true;
  const QStringList ids = m_ids;
  for (const QString& id : ids) {
    if (!id.isEmpty()) SelectedItems(id.toInt(nullptr, 10), true);
  }
  const QStringList parts = m_displayText.split(QChar::fromLatin1(m_separator), Qt::KeepEmptyParts);
  for (const QString& part : parts) {
    if (!part.isEmpty()) SelectedItems(part);
  }
  m_programmatic = false;
}

void CComboBox::SetItemWidth(int width) {
  m_itemWidth = width;
  // With 3 columns of 80 the view is 3 * 80 + 12 = 252 wide.
  if (m_view) m_view->setFixedWidth(width * m_columns + 12);
  ResetItemWidth(width);
}

void CComboBox::SetItemHeight(int height) {
  m_itemHeight = height;
  ResetItemHeight(height);
}

void CComboBox::SetCurrentText(const QString& text) {
  // Shown before the entries are selected, so parts that match no entry stay visible.
  // OnCheckToggled then finds the text already there and just adds the id.
  ShowText(text);
  m_programmatic = true;
  const QStringList parts = text.split(QChar::fromLatin1(m_separator), Qt::KeepEmptyParts);
  for (const QString& part : parts) {
    if (!part.isEmpty()) SelectedItems(part);
  }
  m_programmatic = false;
}

QString CComboBox::GetCurrentText() { return m_combo->currentText(); }

// Touches just the difference: with 1 and 2 held and 1 and 3 wanted, 2 is deselected, 3 is
// selected and 1 is left alone.
void CComboBox::SetCurrentIDs(const QString& ids) {
  QStringList wanted = ids.split(QChar::fromLatin1(m_separator), Qt::KeepEmptyParts);
  wanted.removeAll(QString());
  const QStringList current = m_ids;
  for (const QString& id : current) {
    if (wanted.contains(id)) continue;
    SelectedItems(id.toInt(nullptr, 10), false);
    m_ids.removeAll(id);
  }
  for (const QString& id : wanted) {
    if (m_ids.contains(id)) continue;
    SelectedItems(id.toInt(nullptr, 10), true);
    // An id without an entry is still recorded.
    if (!m_ids.contains(id)) m_ids.append(id);
  }
}

QString CComboBox::GetCurrentIDs() { return m_ids.join(QChar::fromLatin1(m_separator)); }

void CComboBox::SetViewHeight(int height) {
  if (m_view && m_view->parentWidget()) m_view->parentWidget()->setFixedHeight(height);
}

bool CComboBox::eventFilter(QObject* watched, QEvent* event) { return QObject::eventFilter(watched, event); }

// This class has no list of entries to search, so both overloads do nothing here; selecting takes
// effect through an override.
void CComboBox::SelectedItems(const QString&) {}

void CComboBox::SelectedItems(int, bool) {}

// Writes the id just when it returns true. A null widget or one of another type gives false.
bool CComboBox::EntryId(QWidget* widget, int* id) {
  if (auto* push = dynamic_cast<CPushButtonItem*>(widget)) {
    *id = push->GetId();
  } else if (auto* radio = dynamic_cast<CRadioButtonItem*>(widget)) {
    *id = radio->GetId();
  } else if (auto* check = dynamic_cast<CCheckBoxItem*>(widget)) {
    *id = check->GetId();
  } else {
    return false;
  }
  return true;
}

QString CComboBox::EntryText(QWidget* widget) {
  int id = 0;
  if (!EntryId(widget, &id)) return QString();
  // The cast is valid because EntryId has found one of the three entry types, which are all
  // buttons.
  return static_cast<QAbstractButton*>(widget)->text();
}

// The entry has no parent yet, so the caller must give it one or delete it. The type is read per
// call: SetItemType affects entries made later.
QWidget* CComboBox::NewItem(const QString& text, int id) {
  switch (m_itemType) {
    case CustomPopupComboBox::PushButtonType: {
      auto* item = new CPushButtonItem(text, id, nullptr);
      // A button that is not checkable never emits toggled, and the choice would not be noticed.
      item->setCheckable(true);
      connect(item, &QAbstractButton::toggled, this, [this, item, id](bool checked) { OnPushToggled(item, id, checked); });
      return item;
    }
    case CustomPopupComboBox::RadioButtonType: {
      auto* item = new CRadioButtonItem(text, id, nullptr);
      connect(item, &QAbstractButton::toggled, this, [this, item, id](bool checked) { OnRadioToggled(item, id, checked); });
      return item;
    }
    case CustomPopupComboBox::CheckBoxType: {
      auto* item = new CCheckBoxItem(text, id, nullptr);
      item->setFocus();
      connect(item, &QAbstractButton::toggled, this, [this, item, id](bool checked) { OnCheckToggled(item, id, checked); });
      return item;
    }
  }
  return nullptr;
}

void CComboBox::ShowText(const QString& text) {
  // Must come before the edit is changed: when the new text is empty, the textChanged handler
  // would otherwise put the old one back.
  m_displayText = text;
  m_combo->setEditText(text);
}

void CComboBox::ChooseSingle(QWidget* entry, int id) {
  ShowText(EntryText(entry));
  m_ids.clear();
  m_ids.append(QString::number(id, 10));
}

// Also runs when a click unchecks the entry. Checking it again below emits toggled once more, and
// that inner call ends the chain because its own setChecked changes nothing.
void CComboBox::OnPushToggled(QWidget* entry, int id, bool) {
  if (EntryText(entry).isEmpty()) return;
  ChooseSingle(entry, id);
  // A push entry cannot be unchecked by a click.
  static_cast<QAbstractButton*>(entry)->setChecked(true);
  if (m_programmatic) return;
  QWidget* popup = entry->window();
  // An entry that sits in the combo's own window must not hide it.
  if (popup && popup != window()) popup->hide();
}

void CComboBox::OnRadioToggled(QWidget* entry, int id, bool checked) {
  if (!checked || EntryText(entry).isEmpty()) return;
  ChooseSingle(entry, id);
  if (m_programmatic) return;
  QWidget* popup = entry->window();
  if (popup && popup != window()) popup->hide();
}

void CComboBox::OnCheckToggled(QWidget* entry, int id, bool checked) {
  if (checked && m_selectedCount >= kMaxChecked) {
    auto* prompt = new SendPromptMessage(SendFailedType, this);
    prompt->SetContext(QString::fromUtf8("最多可选择20项"));
    prompt->show();
    // Undone quietly: the refused entry was never part of the choice.
    const QSignalBlocker blocker(entry);
    static_cast<QAbstractButton*>(entry)->setChecked(false);
    return;
  }
  const QString text = EntryText(entry);
  if (text.isEmpty()) return;

  const QString idText = QString::number(id, 10);
  const QChar separator = QChar::fromLatin1(m_separator);
  QString working = m_combo->currentText();
  // An empty text is handled apart because split would return one empty part, and the first choice
  // "A" would be shown as ",A".
  if (!working.isEmpty()) {
    QStringList parts = working.split(separator, Qt::KeepEmptyParts);
    if (checked) {
      if (!parts.contains(text)) working += separator + text;
      if (!m_ids.contains(idText)) m_ids.append(idText);
    } else {
      m_ids.removeAll(idText);
      // Whole parts only: "A" must not take a piece out of "AB".
      if (parts.removeAll(text) > 0) working = parts.join(separator);
    }
  } else if (checked) {
    working = text;
    if (!m_ids.contains(idText)) m_ids.append(idText);
  }
  ShowText(working);
  // Counted from the ids, so those recorded without an entry use up places too.
  m_selectedCount = static_cast<short>(m_ids.size());
}
