#pragma once
// The bars of the tiles' bar charts: each bar's value may be printed above
// it, and the bar under the mouse is reported for the tile's tooltip.
#include <qcustomplot.h>

#include "marketviews/Export.h"

class CHARVELLA_EXPORT TooltipBars : public QCPBars {
  Q_OBJECT

 public:
  TooltipBars(QCPAxis* keyAxis, QCPAxis* valueAxis);
  ~TooltipBars() override;

  void SetValueLabelsVisible(bool visible);
  bool ValueLabelsVisible() const { return m_labelsVisible; }
  static QString LabelText(double value);

 signals:
  // The key of the bar under the mouse, or -1.
  void HoverIndex(double index);

 public slots:
  void CheckHover(QMouseEvent* event);

 protected:
  void draw(QCPPainter* painter) override;

 private:
  template <class Visit>
  void ForEachVisible(Visit visit) const;

  bool m_labelsVisible = false;
  int m_labelHeight = 0;
};
