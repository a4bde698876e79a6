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
  bool eventFilter(QObject* watched, QEvent* event) override;
  void AddItem(const QString& text, int id) override;
  void ResetItemWidth(int width) override;
  void ResetItemHeight(int height) override;
  void SelectedItems(int id, bool checked) override;
  void SelectedItems(const QString& text) override;

 private:
  virtual void ConstructView();
};
