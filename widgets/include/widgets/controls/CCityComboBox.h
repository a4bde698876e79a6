#pragma once

#include <QString>
#include <QStringList>
#include <list>
#include <map>

#include "widgets/controls/CTablePopupComboBox.h"

// One city of the picker: the id is kept, the name is shown.
struct CityItem {
  CityItem(const QString& name, int id) : id(id), name(name) {}
  int id;
  QString name;
};

// Orders the picker's initial letters as signed characters.
template <typename T>
struct CitySort {
  bool operator()(const T& left, const T& right) const {
    return static_cast<signed char>(left) < static_cast<signed char>(right);
  }
};

using CityMap = std::map<char, std::list<CityItem>, CitySort<char>>;

// Table popup for picking a city: each header tab names a run of initial
// letters, the grid shows that tab's cities one row block per letter, and
// the row header shows the letter beside its block.  The table is built
// once: set the tab labels, then hand over the cities.
class FENNIMOR_EXPORT CCityComboBox : public CTablePopupComboBox {
  Q_OBJECT

 public:
  explicit CCityComboBox(QWidget* parent = nullptr);
  ~CCityComboBox() override;

  void SetVerticalHeaderWidth(int width);
  void SetVerticalHeaderVisible(bool visible);
  // Builds the table and shows the first tab.
  void CompletedData();
  void SetCityMaps(const CityMap& cities);
  // AddText files cities under this letter (lower case).
  FENNIMOR_NO_EXPORT void SetCurrentCityKey(char key);

 protected:
  FENNIMOR_NO_EXPORT void AddItem(const QString& text, int id) override;
  FENNIMOR_NO_EXPORT void ColumnHeaderClicked(int tab) override;

 private:
  FENNIMOR_NO_EXPORT void InitializeUI();
  FENNIMOR_NO_EXPORT void FillData();
  FENNIMOR_NO_EXPORT void ResetTableData(int tab);

  char m_currentKey = 'a';
  int m_rowHeaderWidth = 0;
  QStringList m_rowLabels;
  CityMap m_cities;
  std::map<int, std::list<int>> m_tabRows;
};
