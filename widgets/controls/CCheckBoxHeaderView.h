#pragma once

#include <QHeaderView>

// Header row of a table popup painted as tabs: dark cells, a red bar under
// the middle third of the selected one.
class CCheckBoxHeaderView : public QHeaderView {
  Q_OBJECT

 public:
  CCheckBoxHeaderView(int selectedSection, Qt::Orientation orientation, QWidget* parent);

  int SelectedSection() const { return m_selectedSection; }
  // Moves the mark and repaints the old and the new section.
  void SetSelectedSection(int section) {
    const int previous = m_selectedSection;
    m_selectedSection = section;
    updateSection(previous);
    updateSection(section);
  }

 signals:
  void SectionClicked(int section);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int m_selectedSection;
};
