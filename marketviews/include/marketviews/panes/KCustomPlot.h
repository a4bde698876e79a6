#pragma once
// The K-line plots: the candle chart with its moving-average overlay
// (KCustomPlot) and the indicator panes under it (KQuotaPlot), both bound to
// a K-line controller and sharing key range and crosshair through the
// chart's hub; and the legend records they hand to their host's legend bars.
// GUI thread only.  The controller must outlive the plot; the hub may not.
#include <QColor>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <qcustomplot.h>

#include "base/Observer.h"
#include "marketviews/Export.h"
#include "marketviews/KLineController.h"
#include "marketviews/charts/ChartAxes.h"
#include "marketviews/charts/ChartSync.h"
#include "marketviews/charts/CustomPlotBase.h"

struct CHARVELLA_EXPORT QuotaLegendItem {
  QString name;
  double value = 0;
  QColor color;
  bool has_value = false;  // false: the bar shows the name without a number
};

struct CHARVELLA_EXPORT QuotaLegend {
  QString title;
  // 1, 10000 or 100000000; the bars divide the values by it (0 counts as 1).
  std::uint64_t divisor = 0;
  std::list<QuotaLegendItem> items;
};

using QuotaLegendCallback = boost::function<void(QuotaLegend)>;

// The colour of an indicator line by its series name; (204,204,204) for others.
CHARVELLA_EXPORT QColor QuotaColor(const QString& name);
// One entry per series: its value at the bar of `key` (or the next newer bar
// with a point), none for keys older than the series or kNoPositionKey.
CHARVELLA_EXPORT void FillLegendItems(const std::vector<stock::QuotaSeries>& series, double key,
                                      std::list<QuotaLegendItem>& items);
// Whether any series has a point: an empty container still names its
// lines, and a legend refreshed for a new stock from those would show no
// figures until the crosshair moved.
CHARVELLA_EXPORT bool HasPoints(const std::vector<stock::QuotaSeries>& series);
// The legend title of an indicator flag; "unknow" for an unknown or empty one.
CHARVELLA_EXPORT QString QuotaTitle(int flag);

// A plot bound to a K-line controller that reports the mouse entering and
// leaving it.  Keeps the hub it found when it was made.
class CHARVELLA_EXPORT KCustomPlotBase : public CustomPlotBase, public stock::IKLineObserve {
  Q_OBJECT
 public:
  KCustomPlotBase(stock::IKLineController* controller, QWidget* parent, QCPMarginGroup* margin_group);
  ~KCustomPlotBase() override;

  void OnUpdate(stock::KLineDataContainer* container) override { container_ = container; }
  stock::IKLineController* Controller() const { return controller_; }
  stock::KLineDataContainer* Container() const { return container_; }

 signals:
  void MouseLeave(QEvent* event);
  void MouseEnter(QEvent* event);

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // The hub found at construction, null once it is gone.
  ChartSync* Hub() const { return hub_life_.expired() ? nullptr : hub_; }
  // Attaches a K-line ticker to the controller; the plot takes it off again.
  QSharedPointer<QCPAxisTicker> AttachTicker(KLineTicker* ticker);
  // Takes the tickers and crosshair items off the controller and the hub;
  // the most-derived destructor calls it while the plot is still whole.
  void Unbind();

  stock::IKLineController* controller_;
  stock::KLineDataContainer* container_ = nullptr;

 private:
  ChartSync* hub_ = nullptr;
  std::weak_ptr<void> hub_life_;
  std::vector<QSharedPointer<QCPAxisTicker>> tickers_;
  bool bound_ = true;
};

class CHARVELLA_EXPORT KCustomPlot : public KCustomPlotBase,
                                     public IUpdate2<double, QPoint>,
                                     public IUpdate1<QCPRange> {
 public:
  KCustomPlot(stock::IKLineController* controller, QWidget* parent, QCPMarginGroup* margin_group = nullptr);
  ~KCustomPlot() override;

  void SetQuota(int flag);
  int GetQuota() const { return flag_; }
  void SetTickLabelsVisible(bool visible);
  void SetPanMode(bool on);
  void SetAutoRange(bool on) { auto_range_ = on; }
  bool AutoRange() const { return auto_range_; }
  void SetLegendCallback(QuotaLegendCallback callback) { legend_callback_ = std::move(callback); }
  void ResetRange();
  // A zoom step about the last crosshair key: positive in, negative out.
  void OnZoom(int power);
  int DefaultBarCount() const;

  void OnUpdate(stock::KLineDataContainer* container) override;
  void OnUpdate2(const double& key, const QPoint& global_pos) override;
  void OnUpdate(const QCPRange& range) override;

  QCPFinancial* Candles() const { return candles_; }
  KIntegerAxis* KeyAxis() const { return key_axis_; }
  QCPAxisRect* Rect() const { return rect_; }
  // The MA line of index 0..3 (MA5 .. MA30), null until first drawn.
  QCPGraph* MAGraph(int index) const { return ma_[index]; }
  double LegendKey() const { return legend_key_; }
  double ZoomCentre() const { return zoom_centre_; }
  QuotaLegend BuildLegend();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct AxisForward;
  // The window of the default bar count, no wider than `bars` loaded bars
  // (0: not known).
  QCPRange DefaultWindow(int bars) const;
  std::vector<stock::QuotaSeries> MainSeries();
  void DrawOverlay(const std::vector<stock::QuotaSeries>& series);
  void SendLegend();
  void RefreshLegend(const QCPRange& old_range, const QCPRange& new_range);

  bool overlay_shown_ = false;
  int flag_ = 0;
  QCPFinancial* candles_ = nullptr;
  QCPGraph* ma_[4] = {nullptr, nullptr, nullptr, nullptr};
  KIntegerAxis* key_axis_ = nullptr;
  QCPAxisRect* rect_ = nullptr;
  bool auto_range_ = true;
  bool range_initialised_ = false;
  double legend_key_ = 0;
  double zoom_centre_ = 0;
  QPoint mouse_pos_;
  QCPRange range_{0, 0};
  QuotaLegendCallback legend_callback_;
  std::wstring last_symbol_;
  int last_period_ = 0;
  std::unique_ptr<AxisForward> forward_;
};

class CHARVELLA_EXPORT KQuotaPlot : public KCustomPlotBase,
                                    public IUpdate2<double, QPoint>,
                                    public IUpdate1<QCPRange> {
 public:
  KQuotaPlot(QuotaLegendCallback callback, stock::IKLineController* controller, QWidget* parent,
             QCPMarginGroup* margin_group = nullptr);
  ~KQuotaPlot() override;

  virtual QuotaLegend BuildLegend();
  void SetQuota(int flag);
  int GetQuota() const { return flag_; }
  void SetTickLabelsVisible(bool visible);

  void OnUpdate(stock::KLineDataContainer* container) override;
  void OnUpdate2(const double& key, const QPoint& global_pos) override;
  void OnUpdate(const QCPRange& range) override;

  QCPAxisRect* Rect() const { return rect_; }
  QCPBars* UpBars() const { return up_bars_; }
  QCPBars* DownBars() const { return down_bars_; }
  double LegendKey() const { return legend_key_; }
  // 1, 10000 or 100000000 by the largest value of the series.
  static std::uint64_t LegendDivisor(const std::vector<stock::QuotaSeries>& series);

 private:
  std::vector<stock::QuotaSeries> IndicatorSeries();
  void DrawSeries(const std::vector<stock::QuotaSeries>& series, const QCPRange& keys);
  void SendLegend();
  void RefreshLegend(const QCPRange& old_range, const QCPRange& new_range);

  int flag_ = 0;
  QuotaLegendCallback legend_callback_;
  UnitAxisRect* rect_ = nullptr;
  QCPAxis* key_axis_ = nullptr;
  QCPBars* up_bars_ = nullptr;
  QCPBars* down_bars_ = nullptr;
  double legend_key_ = 0;
  QPoint mouse_pos_;
  QCPRange range_{0, 0};
  std::wstring last_symbol_;
  int last_period_ = 0;
};
