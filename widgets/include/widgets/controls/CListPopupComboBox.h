/*
 * A popup combo with one entry per row, which fills in the pure virtual entry and size hooks of
 * CComboBox, the holder of the display text and chosen ids.
 */
#pragma once

#include "widgets/controls/CComboBox.h"

// Popup combo showing its entries one per row in a list.
class FENNIMOR_EXPORT CListPopupComboBox : public CComboBox {
  Q_OBJECT

 public:
  explicit CListPopupComboBox(CustomPopupComboBox::ItemType type = CustomPopupComboBox::RadioButtonType,
                              QWidget* parent = nullptr);
  ~CListPopupComboBox() override;

 protected:
  FENNIMOR_NO_EXPORT bool eventFilter(QObject* watched, QEvent* event) override;
  // Public in the base but protected here, so outside code can call it through a CComboBox, not
  // through this type.
  FENNIMOR_NO_EXPORT void AddItem(const QString& text, int id) override;
  FENNIMOR_NO_EXPORT void ResetItemWidth(int width) override;
  FENNIMOR_NO_EXPORT void ResetItemHeight(int height) override;
  // The base's SetSelectedItem(id) arrives here with checked true.
  FENNIMOR_NO_EXPORT void SelectedItems(int id, bool checked) override;
  FENNIMOR_NO_EXPORT void SelectedItems(const QString& text) override;

 private:
  FENNIMOR_NO_EXPORT virtual void ConstructView();
};
