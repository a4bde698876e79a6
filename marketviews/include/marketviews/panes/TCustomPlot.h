#pragma once
// The time-share chart: price and average lines over one or more days, with
// optional volume (4) and volume-ratio (8) panes below.  GUI thread only.
// A given controller must outlive the plot; one the plot makes is its own.
#include <QList>
#include <QPoint>

#include <memory>

#include <qcustomplot.h>

#include "base/Observer.h"
#include "marketviews/Export.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/ChartAxes.h"
#include "marketviews/charts/ChartSync.h"
#include "marketviews/charts/CustomPlotBase.h"

// A dot on a line that follows the crosshair key.
class CHARVELLA_EXPORT CustomTracer : public QCPItemTracer, public IUpdate2<double, QPoint> {
 public:
  explicit CustomTracer(QCustomPlot* plot);
  void OnUpdate2(const double& key, const QPoint& global_pos) override;
};

class CHARVELLA_EXPORT TCustomPlot : public CustomPlotBase, public stock::ITimeLineObserve {
 public:
  enum SubPane { kVolumePane = 4, kRatioPane = 8 };

  // Without `controller` the plot keys one of its own on `mline`.
  TCustomPlot(stock::ITLineController* controller, QWidget* parent, bool wheel_changes_days,
              IStockMLine* mline = nullptr);
  ~TCustomPlot() override;

  virtual void SetSymbol(const wchar_t* symbol);
  virtual void SetMode(int mode);
  virtual void SetSubPanes(int flags);

  void OnUpdate(stock::TLineDataContainer* container) override;

  stock::ITLineController* Controller() const { return controller_; }
  QCPGraph* PriceGraph() const { return price_; }
  QCPGraph* AverageGraph() const { return average_; }
  QCPBars* RisingBars() const { return rising_; }
  QCPBars* FallingBars() const { return falling_; }
  QCPGraph* RatioGraph() const { return ratio_; }
  QCPAxisRect* MainRect() const { return main_rect_; }
  QCPAxisRect* VolumeRect() const { return volume_rect_; }
  QCPAxisRect* RatioRect() const { return ratio_rect_; }

 protected:
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildMainPane();
  CustomTracer* AddTracer(QCPGraph* graph);
  void AddPaneRect(QCPAxisRect* rect);
  void RemovePaneRect(QCPAxisRect* rect);
  void ApplyRowStretch();
  void RescaleValueAxes();
  void OnMouseWheel(QWheelEvent* event);
  ChartSync* Hub() const { return hub_life_.expired() ? nullptr : hub_; }

  stock::ITLineController* controller_;
  std::unique_ptr<stock::ITLineController> own_controller_;
  stock::TLineDataContainer* container_ = nullptr;
  QCPGraph* price_ = nullptr;
  QCPGraph* average_ = nullptr;
  QCPBars* rising_ = nullptr;
  QCPBars* falling_ = nullptr;
  QCPGraph* ratio_ = nullptr;
  QCPAxisRect* main_rect_ = nullptr;
  QCPAxisRect* volume_rect_ = nullptr;
  QCPAxisRect* ratio_rect_ = nullptr;
  QList<RGAxis*> value_axes_;
  QList<CustomTracer*> tracers_;
  int wheel_serial_ = 0;
  ChartSync* hub_ = nullptr;
  std::weak_ptr<void> hub_life_;
};
