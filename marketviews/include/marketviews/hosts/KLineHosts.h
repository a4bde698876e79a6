#pragma once
// The hosts of the stock pages' charts.  KTWidget puts the time-share plot
// under a bar of day buttons and owns its hub; KKWidget puts the K-line plot
// under the indicator legend bar, with range selection ("区域放大",
// "区域统计"), the area mark, the range statistics window and the
// announcement marks.  Both offer the watch-list entry on a right click;
// KKWidget also the pan mode.  GUI thread only; controllers outlive hosts.
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

#include <qcustomplot.h>

#include "marketviews/Export.h"
#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/ChartSync.h"
#include "marketviews/hosts/AreaMark.h"
#include "marketviews/hosts/HostServices.h"
#include "widgets/framework/PageSupport.h"

class AreaMark;
class InformationMime;
class KCustomPlot;
class KKBarWidget;
class RangeDataStatistics;
class TCustomPlot;
class QDate;

// The K-line plot's selection rectangle: only the left button starts it, and
// it stays drawn after the release until the host cancels it.
class CHARVELLA_EXPORT SelectionRect : public QCPSelectionRect {
  Q_OBJECT
 public:
  explicit SelectionRect(QCustomPlot* plot) : QCPSelectionRect(plot) {}
  QRect Rect() const { return mRect; }

 protected:
  void startSelection(QMouseEvent* event) override;
  void endSelection(QMouseEvent* event) override;
};

class CHARVELLA_EXPORT KTWidget : public QWidget, public ILineWidget {
 public:
  KTWidget(stock::ITLineController* controller, QWidget* parent,
           const stock::ChartHostServices& services);
  ~KTWidget() override;

  ChartSync* GetChartSync() override { return &hub_; }
  TCustomPlot* Plot() const { return plot_; }
  QWidget* Bar() const { return bar_; }
  void OnTabClicked(int id, bool checked);
  // The right-click menu at a plot position; shown unless `popup` is false.
  QMenu* OnContextMenu(const QPoint& pos, bool popup = true);

 private:
  void OnPlotMouseMove(QMouseEvent* event);

  stock::ITLineController* controller_;
  ChartSync hub_{0};
  stock::ChartHostServices services_;
  TCustomPlot* plot_ = nullptr;
  QWidget* bar_ = nullptr;
};

class CHARVELLA_EXPORT KKWidget : public QWidget, public stock::IKLineObserve, public ISwitchCallBack {
  Q_OBJECT
 public:
  KKWidget(stock::IKLineController* controller, QWidget* parent, QCPMarginGroup* margin_group,
           const stock::ChartHostServices& services);
  ~KKWidget() override;

  void SetQuota(int flag);
  int GetQuota() const;
  void SetTickLabelsVisible(bool visible);
  void SetAutoRange(bool on);
  void CloseRangeTools();
  bool IsRangeToolShown() const;

  void OnUpdate(stock::KLineDataContainer* container) override;
  void OnPageShow(bool shown) override;
  void OnTabClicked(int id, bool checked);
  // The right-click menu at a plot position (null in state 2); shown
  // unless `popup` is false.
  QMenu* OnContextMenu(const QPoint& pos, bool popup = true);
  void TogglePan();
  void ZoomToSelection();

  // 0 pan mode, 1 range selection armed, 2 range statistics open.
  int State() const { return state_; }
  void SetState(int state) { state_ = state; }
  int LeftKey() const { return left_key_; }
  int RightKey() const { return right_key_; }
  QRect Selection() const { return selection_; }
  KCustomPlot* Plot() const { return plot_; }
  KKBarWidget* Bar() const { return bar_; }
  QMenu* SelectionMenu() const { return selection_menu_; }
  SelectionRect* Selector() const { return selection_rect_; }
  AreaMark* Mark() const { return area_mark_; }
  InformationMime* Marks() const { return mime_; }
  RangeDataStatistics* Statistics() const { return statistics_.get(); }
  stock::KLineDataContainer* Container() const { return container_; }
  // The shared pan flag of every K-line host.
  static bool PanFlag();

 public slots:
  void ProcessMouseSelected(QRect rect, QMouseEvent* event);
  void AreaStatisticsSlot();
  void MarkAreaSlot(int& left, int& right, bool& success);
  void DSRangeChangedSlot(QDate& startDate, QDate& endDate, bool left, bool forward, bool success);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  void CancelSelection();
  void RefreshStatistics();
  double KeyAt(int x) const;
  int PixelOf(double key) const;

  int state_ = 1;
  stock::IKLineController* controller_;
  QCPMarginGroup* margin_group_;
  stock::ChartHostServices services_;
  int left_key_ = 0;
  int right_key_ = 0;
  QRect selection_;
  QMenu* selection_menu_ = nullptr;
  InformationMime* mime_ = nullptr;
  AreaMark* area_mark_ = nullptr;
  std::unique_ptr<RangeDataStatistics> statistics_;
  SelectionRect* selection_rect_ = nullptr;
  KCustomPlot* plot_ = nullptr;
  stock::KLineDataContainer* container_ = nullptr;
  KKBarWidget* bar_ = nullptr;
};
