#pragma once

#include <QVBoxLayout>

#include "widgets/Export.h"

class QHBoxLayout;

// Vertical layout of ten horizontal rows.  Widgets go to the first row;
// onResizing spreads them over the rows so that each row fits the parent
// widget's width (the last row takes whatever is left).
class FENNIMOR_EXPORT HToVBoxLayout : public QVBoxLayout {
  Q_OBJECT

 public:
  explicit HToVBoxLayout(QWidget* parent);

  using QVBoxLayout::addWidget;
  void addWidget(QWidget* widget);
  using QVBoxLayout::setAlignment;
  void setAlignment(Qt::Alignment alignment);

 public slots:
  void onResizing();

 private:
  FENNIMOR_NO_EXPORT void ReLayouts();

  static constexpr int kRows = 10;
  QHBoxLayout* m_rows[kRows];
  int m_spare = 0;
};
