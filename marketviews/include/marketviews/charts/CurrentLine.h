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

// A current-price line over `axis`: its tags sit on the value axes of the
// axis' rect, which leave out the labels under them.
class CHARVELLA_EXPORT CurrentLineBase : public QCPLayerable, public AxisTag {
 public:
  bool TagRows(int* top, int* bottom) const override;

 protected:
  CurrentLineBase(QCPAxis* axis, QCustomPlot* plot, const QString& layer);
  void applyDefaultAntialiasingHint(QCPPainter*) const override {}
  // The value the line marks, once there is data.
  virtual bool LastValue(double* v) const = 0;

  QPointer<QCPAxis> axis_;
};

class CHARVELLA_EXPORT KCurrentLine : public CurrentLineBase, public stock::IKLineObserve {
 public:
  KCurrentLine(QCPAxis* axis, QCustomPlot* plot, const QString& layer);
  void OnUpdate(stock::KLineDataContainer* container) override { container_ = container; }

 protected:
  void draw(QCPPainter* painter) override;
  bool LastValue(double* v) const override;

 private:
  stock::KLineDataContainer* container_ = nullptr;
};

class CHARVELLA_EXPORT TCurrentLine : public CurrentLineBase, public stock::ITimeLineObserve {
 public:
  TCurrentLine(QCPAxis* axis, QCustomPlot* plot, bool percent, const QString& layer);
  void OnUpdate(stock::TLineDataContainer* container) override { container_ = container; }

 protected:
  void draw(QCPPainter* painter) override;
  bool LastValue(double* v) const override;

 private:
  stock::TLineDataContainer* container_ = nullptr;
  bool percent_;
};
