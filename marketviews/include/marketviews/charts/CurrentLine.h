#pragma once
// The dashed line at the latest price across the price pane, with a tag on
// either side: the value on the left, the value or percent change on the
// right.
#include <QPointer>

#include <qcustomplot.h>

#include "marketviews/Export.h"
#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/ChartAxes.h"

// Draws the line and its two tags at value v on `axis`; nothing when v lies
// outside the axis rect.  `right_text` goes into the right tag.
CHARVELLA_EXPORT void DrawCurrentLine(QCPPainter* painter, QCPAxis* axis, double v, const QString& right_text);

class CHARVELLA_EXPORT KCurrentLine : public QCPLayerable, public stock::IKLineObserve {
 public:
  KCurrentLine(QCPAxis* axis, QCustomPlot* plot, const QString& layer);
  void OnUpdate(stock::KLineDataContainer* container) override { container_ = container; }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter*) const override {}
  void draw(QCPPainter* painter) override;

 private:
  stock::KLineDataContainer* container_ = nullptr;
  QPointer<QCPAxis> axis_;
};

// On the minute chart the tags sit on the price and percent axes, which
// leave out the labels under them.
class CHARVELLA_EXPORT TCurrentLine : public QCPLayerable, public stock::ITimeLineObserve, public AxisTag {
 public:
  TCurrentLine(QCPAxis* axis, QCustomPlot* plot, bool percent, const QString& layer);
  void OnUpdate(stock::TLineDataContainer* container) override { container_ = container; }
  bool TagRows(int* top, int* bottom) const override;

 protected:
  void applyDefaultAntialiasingHint(QCPPainter*) const override {}
  void draw(QCPPainter* painter) override;

 private:
  stock::TLineDataContainer* container_ = nullptr;
  QPointer<QCPAxis> axis_;
  bool percent_;
};
