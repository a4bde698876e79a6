#pragma once
// The small chart of a stock's side panel: five period tabs over a
// time-share chart and a K-line chart, each with its own controller and
// hub.  GUI thread only.
#include <QWidget>

#include <memory>
#include <string>

#include "marketviews/Export.h"
#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/ChartSync.h"
#include "widgets/framework/ShellServices.h"

class KCustomPlot;
class TCustomPlot;
class TabBar;
class QStackedLayout;
class IStockKLine;
class IStockMLine;
class ICurrentStock;

class CHARVELLA_EXPORT KLineMiniWidget : public QWidget, public ILineWidget {
  Q_OBJECT
 public:
  // On the K-line and minute-line subjects of `services` (null: nothing is
  // fetched); the current stock is started when there is one.
  explicit KLineMiniWidget(const shell::Services& services, QWidget* parent = nullptr);
  ~KLineMiniWidget() override;

  // Takes effect 10 ms later; the same symbol (any letter case) or an empty
  // one changes nothing.
  void SetStock(const std::wstring& symbol);
  ChartSync* GetChartSync() override { return current_hub_; }

  static QString PeriodText(int id);
  void OnPeriodTab(int id, bool checked);
  void OnZoomTab(int id, bool checked);

  int CurrentTab() const { return current_tab_; }
  int CurrentPage() const;
  KCustomPlot* KPlot() const { return kplot_; }
  TCustomPlot* TPlot() const { return tplot_; }
  TabBar* PeriodBar() const { return period_bar_; }
  stock::TLineController* TController() const { return tcontroller_.get(); }
  stock::KLineController* KController() const { return kcontroller_.get(); }

 private:
  void Build(ICurrentStock* current);
  void ApplyStock(const std::wstring& symbol);

  int current_tab_ = 0;
  std::wstring symbol_;
  // Declared before the hubs and plots: they go last.
  std::unique_ptr<stock::TLineController> tcontroller_;
  std::unique_ptr<stock::KLineController> kcontroller_;
  ChartSync khub_{1};
  ChartSync thub_{0};
  ChartSync* current_hub_ = nullptr;
  KCustomPlot* kplot_ = nullptr;
  TCustomPlot* tplot_ = nullptr;
  TabBar* period_bar_ = nullptr;
  QStackedLayout* pages_ = nullptr;
};
