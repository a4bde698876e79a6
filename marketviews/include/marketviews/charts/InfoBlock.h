#pragma once
// The small table of figures for the minute or bar under the crosshair, at
// the top of the plot on the side away from the crosshair.  A plot shorter
// than the block shows it over the panes below the plot.
#include <QPointer>
#include <QWidget>

#include <qcustomplot.h>

#include "marketviews/Export.h"
#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/CustomLayer.h"

// Colour of a value against its reference: rise, fall or unchanged.
CHARVELLA_EXPORT QColor InfoValueColor(double value, double reference);

class CHARVELLA_EXPORT TInfoBlock : public UpdateLayerableBase, public stock::ITimeLineObserve {
 public:
  using UpdateLayerableBase::UpdateLayerableBase;
  ~TInfoBlock() override;
  void OnUpdate(stock::TLineDataContainer* container) override { container_ = container; }

 protected:
  void draw(QCPPainter* painter) override;

 private:
  stock::TLineDataContainer* container_ = nullptr;
  QPointer<QWidget> spill_;  // made when the plot is first too short
};

class CHARVELLA_EXPORT KInfoBlock : public UpdateLayerableBase, public stock::IKLineObserve {
 public:
  using UpdateLayerableBase::UpdateLayerableBase;
  ~KInfoBlock() override;
  void OnUpdate(stock::KLineDataContainer* container) override { container_ = container; }

 protected:
  void draw(QCPPainter* painter) override;

 private:
  stock::KLineDataContainer* container_ = nullptr;
  QPointer<QWidget> spill_;  // made when the plot is first too short
};
