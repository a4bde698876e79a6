#pragma once

#include <QStringList>
#include <functional>

#include "widgets/controls/CComboBox.h"

class QTableWidget;

// Popup combo laying its entries out in a grid of a fixed number of
// columns, with an optional row of column headers that acts as tabs.
class FENNIMOR_EXPORT CTablePopupComboBox : public CComboBox {
  Q_OBJECT

 public:
  explicit CTablePopupComboBox(CustomPopupComboBox::ItemType type = CustomPopupComboBox::CheckBoxType,
                               QWidget* parent = nullptr);
  ~CTablePopupComboBox() override;

  void SetTableColumn(int columns);
  int GetTablleColumn() const;
  void SetHorizontalHeaderLabels(const QStringList& labels);
  void SetHorizontalHeaderVisible(bool visible);
  FENNIMOR_NO_EXPORT void CompletedData();

 protected:
  FENNIMOR_NO_EXPORT bool eventFilter(QObject* watched, QEvent* event) override;
  FENNIMOR_NO_EXPORT void AddItem(const QString& text, int id) override;
  FENNIMOR_NO_EXPORT void ResetItemWidth(int width) override;
  FENNIMOR_NO_EXPORT void ResetItemHeight(int height) override;
  // Fills the rest of the last row with blank buttons.
  FENNIMOR_NO_EXPORT virtual void CompleteItems();
  FENNIMOR_NO_EXPORT void SelectedItems(int id, bool checked) override;
  FENNIMOR_NO_EXPORT void SelectedItems(const QString& text) override;
  FENNIMOR_NO_EXPORT virtual void ColumnHeaderClicked(int column);

  FENNIMOR_NO_EXPORT QTableWidget* Table() const;
  // Puts a new entry into the next cell; returns the row it had to insert,
  // or −1 when the entry went into an existing row or none was created.
  FENNIMOR_NO_EXPORT int PlaceEntry(const QString& text, int id);

 private slots:
  FENNIMOR_NO_EXPORT void HeaderClicked(int index);

 private:
  FENNIMOR_NO_EXPORT virtual void ConstructView();
  FENNIMOR_NO_EXPORT void ForEachCell(const std::function<void(QWidget*)>& visit) const;
};
