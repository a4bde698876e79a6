#pragma once
// The chart column of the watch-list and stock-detail pages: the current
// stock as a time-share chart (1 day or several), as day, week or month
// K-lines with up to three indicator panes, or, for "sh000001" only, as the
// market monitor.  It follows the process-wide current stock, remembers its
// tab, display options and each user's last stock, and pages through stocks
// with the wheel.  GUI thread only; the current-stock subject's updates are
// posted to it.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "marketviews/Export.h"
#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "marketviews/TradedDayFollower.h"
#include "marketviews/kline/UnusualEventPlot.h"
#include "marketviews/charts/ChartSync.h"
#include "marketviews/hosts/HostServices.h"
#include "stockmarket/CurrentStock.h"

class IStockKLine;
class IStockMLine;
class KKWidget;
class KQuotaWidget;
class KTWidget;
class QAbstractButton;
class QCPMarginGroup;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedLayout;
class TabBar;

// What the page talks to; Service() gives the client's.
struct CHARVELLA_EXPORT KLinePageServices {
  std::function<ICurrentStock*()> currentStock = [] { return static_cast<ICurrentStock*>(nullptr); };
  // The signed-in user's id, 0 when nobody is signed in.
  std::function<unsigned int()> uid = [] { return 0u; };
  IStockKLine* kline = nullptr;
  IStockMLine* mline = nullptr;
  stock::ChartHostServices hosts;
  UnusualEventSources monitor;
  // Over the frame's services.
  static KLinePageServices Of(const shell::Services& frame);
};

class CHARVELLA_EXPORT KLineWidget : public QWidget, public ICurrentStockObserver, public ILineWidget {
  Q_OBJECT
 public:
  explicit KLineWidget(const KLinePageServices& services, QWidget* parent = nullptr);
  ~KLineWidget() override;

  void SwitchTLineKLine();
  void MoveCrossLineLeft();
  void MoveCrossLineRight();
  void ZoomIn();
  void ZoomOut();
  void SetUnusualEventMode(bool on, bool force);
  void SetLeftSpreadChecked(bool checked);
  void SetRightSpreadChecked(bool checked);
  void SetUnusualEventDate(int date);
  void SelectUnusualEvent(const QString& time);
  std::wstring GetSymbol() const { return symbol_; }

  // Any thread: the item is copied and handled on the GUI thread.
  void OnUpdate(const CurrentStockItem& item) override;
  ChartSync* GetChartSync() override { return &hub_; }

  static QString PeriodText(int id);
  static QString KQuotaText(int flag);
  static QString TQuotaText(int flag);
  static QString RightsText(int rights);

  // For the pages' tests and the viewer.
  int CurrentTab() const { return current_tab_; }
  int LastKLineTab() const { return last_kline_tab_; }
  int CurrentPage() const;
  int Rights() const { return rights_; }
  bool UnusualEventMode() const { return unusual_event_mode_; }
  TabBar* PeriodBar() const { return period_bar_; }
  TabBar* KQuotaBar() const { return kquota_bar_; }
  TabBar* MaBar() const { return ma_bar_; }
  TabBar* TQuotaBar() const { return tquota_bar_; }
  QAbstractButton* PeriodButton(int id) const;
  QAbstractButton* KQuotaButton(int flag) const;
  QAbstractButton* TQuotaButton(int flag) const;
  QAbstractButton* MaButton() const { return ma_button_; }
  QAbstractButton* UnusualEventButton() const { return unusual_event_button_; }
  QPushButton* RightsButton() const { return rights_button_; }
  QScrollArea* KQuotaArea() const { return kquota_area_; }
  QMenu* RightsMenu() const { return rights_menu_; }
  QMenu* ShowMenu() const { return show_menu_; }
  QLabel* StockLabel() const { return stock_label_; }
  KKWidget* KHost() const { return kk_widget_; }
  KTWidget* THost() const { return kt_widget_; }
  const std::vector<KQuotaWidget*>& Panes() const { return panes_; }
  CustomUnusualEventPlot* UnusualEventPlot() const { return unusual_event_plot_; }
  stock::ITLineController* TController() const { return tcontroller_.get(); }
  stock::IKLineController* KController() const { return kcontroller_.get(); }

 signals:
  void ClickLeftButton(bool value);
  void ClickRightButton(bool value);
  void ClickMaxButton(bool value);
  void ClickUnusualEventState(bool value);
  // The monitor moved on to a new session's day (yyyymmdd) by itself.
  void UnusualEventDayFollowed(int date);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The hub of the chart on show (time-share or K-line), null elsewhere.
  ChartSync* ShownHub();
  void Build();
  QWidget* BuildTopBar();
  QWidget* BuildTLinePage();
  QWidget* BuildKLinePage();
  void OnPeriodTab(int id);
  void SelectPage(int tab);
  int GetSwitchTarget() const;
  void SetQuotas(int mask);
  void SetMainQuota(int flag);
  void SetRights(int rights);
  void OnShowMenu(QAction* action);
  void SetCrossLineVisible(bool on);
  void SetCurrentLineVisible(bool on);
  void UpdateCurrentStock(const CurrentStockItem& item);
  void RestoreCurrentStock();
  int LoadKLinePage() const;
  void SaveKLinePage(int tab) const;
  int LoadShowFlag() const;
  void SaveShowFlag(int bit, bool on) const;
  std::wstring UserTable() const;
  int LatestTradedDay() const;
  void FollowLatestTradedDay();
  void FillMoreMenu();

  int current_tab_ = 0;
  int last_kline_tab_ = 0;
  QAbstractButton* unusual_event_button_ = nullptr;
  KKWidget* kk_widget_ = nullptr;
  std::vector<KQuotaWidget*> panes_;
  KTWidget* kt_widget_ = nullptr;
  int rights_ = 2;
  std::wstring symbol_;
  bool wheel_gate_ = true;
  // Vertical wheel angle not yet spent on a stock switch (touchpads send
  // parts of a notch).
  int wheel_delta_ = 0;
  KLinePageServices services_;
  // The controllers outlive the hub, hosts, panes and plots that observe
  // them: those go first in the destructor.
  std::unique_ptr<stock::TLineController> tcontroller_;
  std::unique_ptr<stock::KLineController> kcontroller_;
  ChartSync hub_{1};
  // Shared by the K-line host and the panes; it outlives them all.
  std::unique_ptr<QCPMarginGroup> margin_group_;
  QSplitter* splitter_ = nullptr;
  TabBar* period_bar_ = nullptr;
  TabBar* kquota_bar_ = nullptr;
  TabBar* ma_bar_ = nullptr;
  TabBar* tquota_bar_ = nullptr;
  QPushButton* left_spread_ = nullptr;
  QPushButton* right_spread_ = nullptr;
  QStackedLayout* pages_ = nullptr;
  QLabel* stock_label_ = nullptr;
  CustomUnusualEventPlot* unusual_event_plot_ = nullptr;
  // The monitor's day: the latest traded day, until a day is picked.
  stock::TradedDayFollower monitor_day_{[this] { return LatestTradedDay(); }};
  bool unusual_event_mode_ = false;

  QAbstractButton* ma_button_ = nullptr;
  QPushButton* rights_button_ = nullptr;
  QScrollArea* kquota_area_ = nullptr;
  QPushButton* more_button_ = nullptr;
  QMenu* more_menu_ = nullptr;
  QMenu* rights_menu_ = nullptr;
  QMenu* show_menu_ = nullptr;
  QAction* cross_action_ = nullptr;
  QAction* current_action_ = nullptr;
  std::vector<QWidget*> page_widgets_;
  QPointer<QObject> guard_;
};
