/*
 * Fills a popup table with cities grouped by letter and shows the rows of one tab at a time. Each
 * horizontal header caption is a set of letters; FillData places the cities of each letter and
 * records their rows in m_tabRows, and ResetTableData hides the rows outside the chosen tab's
 * range. Cities added with AddItem do not appear until CompletedData runs.
 */
#include "widgets/controls/CCityComboBox.h"

#include <QTableWidget>
#include <algorithm>

#include "CTableRowHeaderView.h"

CCityComboBox::CCityComboBox(QWidget* parent)
    : CTablePopupComboBox(CustomPopupComboBox::CheckBoxType, parent) {
  InitializeUI();
}

CCityComboBox::~CCityComboBox() = default;

void CCityComboBox::InitializeUI() {
  if (QTableWidget* table = Table()) table->setVerticalHeader(new CTableRowHeaderView(table));
}

void CCityComboBox::SetVerticalHeaderWidth(int width) {
  if (width == m_rowHeaderWidth) return;
  m_rowHeaderWidth = width;
  // The row header comes on top of the columns: 4 columns of 60 and a header of 30 make 270.
  m_view->setFixedWidth(m_columns * m_itemWidth + width);
  if (QTableWidget* table = Table()) table->verticalHeader()->setFixedWidth(width);
}

void CCityComboBox::SetVerticalHeaderVisible(bool visible) {
  if (QTableWidget* table = Table()) table->verticalHeader()->setVisible(visible);
}

void CCityComboBox::CompletedData() {
  FillData();
  ColumnHeaderClicked(0);
}

void CCityComboBox::SetCityMaps(const CityMap& cities) {
  m_cities = cities;
  CompletedData();
}

void CCityComboBox::SetCurrentCityKey(char key) {
  m_currentKey = QChar::fromLatin1(key).toLower().toLatin1();
}

// Files the city under the key last given to SetCurrentCityKey, so that call has to come first.
void CCityComboBox::AddItem(const QString& text, int id) { m_cities[m_currentKey].push_back(CityItem(text, id)); }

void CCityComboBox::ColumnHeaderClicked(int tab) {
  QTableWidget* table = Table();
  if (table && table->horizontalHeaderItem(tab)) ResetTableData(tab);
}

void CCityComboBox::FillData() {
  QTableWidget* table = Table();
  if (!table) return;
  table->setRowCount(0);
  m_rowLabels.clear();
  const int columns = table->columnCount();
  if (columns <= 0) return;

  for (int tab = 0; tab < columns; ++tab) {
    QTableWidgetItem* headerItem = table->horizontalHeaderItem(tab);
    if (!headerItem) continue;
    // An empty separator splits the caption into single characters but also yields empty ends,
    // which SkipEmptyParts drops.
    const QStringList letters = headerItem->text().split(QString(), Qt::SkipEmptyParts);
    QStringList labels;
    for (const QString& letter : letters) {
      const char key = letter.at(0).toLatin1();
      const auto found = m_cities.find(key);
      if (found == m_cities.end()) {
        // A letter without cities leaves no row; a blank keeps its place.
        if (letter == QLatin1String(" ")) labels.append(letter);
      } else {
        for (const CityItem& city : found->second) {
          const int inserted = PlaceEntry(city.name, -1);
          if (inserted >= 0) m_tabRows[tab].push_back(inserted);
        }
        const int count = static_cast<int>(found->second.size());
        // Rounded up: 10 cities in 4 columns take 3 rows, labelled with the letter once and then
        // two blanks.
        const int rows = count / columns + (count % columns != 0 ? 1 : 0);
        labels.append(letter);
        for (int extra = 1; extra < rows; ++extra) labels.append(QStringLiteral(" "));
      }
      if (m_cellCount % columns != 0) {
        CompleteItems();
        // Moves on to a full row so that the next letter starts in the first column: with 4
        // columns, 10 becomes 12.
        m_cellCount += columns - m_cellCount % columns;
      }
    }
    m_rowLabels.append(labels);
  }
  table->setVerticalHeaderLabels(m_rowLabels);
}

void CCityComboBox::ResetTableData(int tab) {
  const auto found = m_tabRows.find(tab);
  // A tab without cities leaves the rows now shown as they are.
  if (found == m_tabRows.end() || found->second.empty()) return;
  QTableWidget* table = Table();
  if (!table) return;
  const int first = *std::min_element(found->second.begin(), found->second.end());
  const int last = *std::max_element(found->second.begin(), found->second.end());
  for (int row = 0; row < table->rowCount(); ++row) table->setRowHidden(row, row < first || row > last);
  // The base version is named on purpose: this class's own ColumnHeaderClicked would call back
  // here without end.
  CTablePopupComboBox::ColumnHeaderClicked(tab);
}
