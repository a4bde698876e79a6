#pragma once
// The plotting widget under every chart: the dark look, one margin group for
// the panes of a chart, time labels on the lowest pane only, the item layer
// and the way to the chart's hub.
#include <memory>

#include <qcustomplot.h>

#include "marketviews/Export.h"

class ChartSync;
class CustomLayer;

class CHARVELLA_EXPORT CustomPlotBase : public QCustomPlot {
 public:
  // Without a margin group the plot makes its own (deleted with it).
  explicit CustomPlotBase(QWidget* parent = nullptr, QCPMarginGroup* margin_group = nullptr);
  ~CustomPlotBase() override;

  // Bars on the two axes (null: xAxis / yAxis); null when an axis is
  // missing or belongs to another plot.
  QCPBars* AddBars(QCPAxis* key_axis, QCPAxis* value_axis);
  bool RemoveBars(QCPBars* bars);
  // The hub of the first ancestor that is an ILineWidget, or null.
  ChartSync* FindChartSync() const;
  void ShowLayerItems(int flags);
  void HideLayerItems(int flags);
  // Tick labels on the bottom axis of the lowest visible pane only.
  void UpdateBottomAxisLabels();

  // Appends the plot's item layer (buffered) once and registers it with the
  // chart's hub, if any; the plot owns it from then on.
  void InstallItemLayer(CustomLayer* layer);
  CustomLayer* GetItemLayer() const { return item_layer_; }
  // True while a layer's own replot would not do (the next replot is whole).
  bool PaintBuffersInvalidated() { return hasInvalidatedPaintBuffers(); }
  QCPMarginGroup* GetMarginGroup() const { return margin_group_; }

  static void SetupAxisRect(QCPAxisRect* rect);
  static void HideAxisLabel(QCPAxis* axis);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void updateLayout() override;

 private:
  CustomLayer* item_layer_ = nullptr;
  QCPMarginGroup* margin_group_ = nullptr;
  // The hub the layer was registered with; it may go before the plot.
  ChartSync* registered_hub_ = nullptr;
  std::weak_ptr<void> hub_life_;
};
