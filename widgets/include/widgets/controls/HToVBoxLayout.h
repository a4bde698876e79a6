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

  // One argument: the first row.  With a stretch: the layout itself (no
  // default arguments here, so a call with one argument has one candidate).
  void addWidget(QWidget* widget);
  void addWidget(QWidget* widget, int stretch, Qt::Alignment alignment = Qt::Alignment()) {
    QVBoxLayout::addWidget(widget, stretch, alignment);
  }
  using QVBoxLayout::setAlignment;
  FENNIMOR_NO_EXPORT void setAlignment(Qt::Alignment alignment);

 public slots:
  void onResizing();

 private:
  FENNIMOR_NO_EXPORT void ReLayouts();

  static constexpr int kRows = 10;
  QHBoxLayout* m_rows[kRows];
  int m_spare = 0;
};
