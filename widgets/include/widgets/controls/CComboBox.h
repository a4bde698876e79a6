#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "widgets/Export.h"

class CCustomComboBox;

namespace CustomPopupComboBox {
// Kind of entry widget a popup combo creates.
enum ItemType {
  PushButtonType = 0,   // one entry; choosing it closes the popup
  RadioButtonType = 1,  // one entry; choosing it closes the popup
  CheckBoxType = 2,     // up to 20 entries; the popup stays open
};
}  // namespace CustomPopupComboBox

// Base of the popup combo boxes: an inner QComboBox whose popup shows one
// button-like widget per entry, every entry carrying an integer id.  It
// keeps the display text (chosen entries' texts joined by the separator)
// and the chosen ids side by side.
class FENNIMOR_EXPORT CComboBox : public QWidget {
 public:
  FENNIMOR_NO_EXPORT CComboBox(CustomPopupComboBox::ItemType type, QWidget* parent);
  FENNIMOR_NO_EXPORT ~CComboBox() override;

  virtual void AddItem(const QString& text, int id) = 0;
  virtual void ResetItemWidth(int width) = 0;
  virtual void ResetItemHeight(int height) = 0;

  // Only entries added afterwards take the new kind.
  void SetItemType(CustomPopupComboBox::ItemType type);
  FENNIMOR_NO_EXPORT char GetSeparatorSymbol() const;
  // Check-box combos only; push and radio combos keep the comma.
  FENNIMOR_NO_EXPORT void SetSeparatorSymbol(char separator);
  FENNIMOR_NO_EXPORT void AddText(const QString& text, int id);
  FENNIMOR_NO_EXPORT void AddTexts(const QVector<QString>& texts);
  // Pairs of (decimal id, text); then re-applies the stored choice.
  void AddTexts(const std::vector<std::pair<std::wstring, std::wstring>>& pairs);
  void UpdateCurrentItems();
  void SetItemWidth(int width);
  void SetItemHeight(int height);
  void SetCurrentText(const QString& text);
  QString GetCurrentText();
  void SetCurrentIDs(const QString& ids);
  QString GetCurrentIDs();
  void SetSelectedItem(int id) { SelectedItems(id, true); }
  void SetViewHeight(int height);

 protected:
  FENNIMOR_NO_EXPORT bool eventFilter(QObject* watched, QEvent* event) override;
  FENNIMOR_NO_EXPORT QWidget* NewItem(const QString& text, int id);
  FENNIMOR_NO_EXPORT virtual void SelectedItems(const QString& text);
  FENNIMOR_NO_EXPORT virtual void SelectedItems(int id, bool checked);

  // Id of an entry widget; false for anything that is not an entry.
  FENNIMOR_NO_EXPORT static bool EntryId(QWidget* widget, int* id);
  // Text of an entry widget (empty for anything else).
  FENNIMOR_NO_EXPORT static QString EntryText(QWidget* widget);

  bool m_programmatic = false;
  CustomPopupComboBox::ItemType m_itemType;
  char m_separator = ',';
  int m_cellCount = 0;
  short m_selectedCount = 0;
  QString m_displayText;
  QStringList m_ids;
  CCustomComboBox* m_combo = nullptr;
  QWidget* m_view = nullptr;
  int m_columns = 1;
  int m_itemWidth = 165;
  int m_itemHeight = 35;

 private:
  FENNIMOR_NO_EXPORT void OnPushToggled(QWidget* entry, int id, bool checked);
  FENNIMOR_NO_EXPORT void OnRadioToggled(QWidget* entry, int id, bool checked);
  FENNIMOR_NO_EXPORT void OnCheckToggled(QWidget* entry, int id, bool checked);
  FENNIMOR_NO_EXPORT void ChooseSingle(QWidget* entry, int id);
  FENNIMOR_NO_EXPORT void ShowText(const QString& text);
};
