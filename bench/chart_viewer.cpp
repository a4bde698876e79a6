// A test-only viewer of the chart panes against the local stand-in service:
// a day K-line chart with its MA overlay and MAVOL and MACD panes beside the
// mini chart's time-share page, for one symbol; with --page the K-line page
// on the symbol's tab (1 time-share ... 5 month, 6 the index's monitor)
// beside the monitor in the overview's mode.  Not installed.
//   chart_viewer [symbol] [--page <tab>] [--grab <png>]
//   (--grab saves the window and quits)
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <string>

#include "common/TimeUtils.h"
#include "marketviews/KLineController.h"
#include "marketviews/KLineWidget.h"
#include "marketviews/UnusualEventPlot.h"
#include "marketviews/charts/CustomLayer.h"
#include "marketviews/panes/KCustomPlot.h"
#include "marketviews/panes/KLineMiniWidget.h"
#include "marketviews/panes/QuotaWidgets.h"
#include "common/MarketStatus.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockMarket.h"
#include "widgets/controls/TabBar.h"
#include "testsupport/LocalService.h"

namespace {

// Friday 2024-01-05, 15:00 China time: the session is over.
constexpr int64_t kFridayClose = 1704438000;

// Runs the event loop until `done` holds or the seconds pass.
template <class Done>
bool WaitFor(Done done, int seconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::sendPostedEvents();
  }
  return true;
}

// A K-line chart: legend bar, main plot and two indicator panes on one hub.
class KChartHost : public QWidget, public ILineWidget {
 public:
  explicit KChartHost(const std::wstring& symbol) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    hub_.AttachRange(&controller_);  // more history as the user scrolls left
    auto* group = new QCPMarginGroup(nullptr);
    group_.reset(group);
    bar_ = new KKBarWidget(
        [this](int id, bool) {
          if (id == 1) plot_->OnZoom(1);
          if (id == 2) plot_->OnZoom(-1);
          if (id == 4) plot_->ResetRange();
        },
        this);
    bar_->setFixedHeight(25);
    layout->addWidget(bar_);
    plot_ = new KCustomPlot(&controller_, this, group);
    plot_->SetLegendCallback([this](const QuotaLegend& legend) { bar_->SetLegend(legend); });
    plot_->ShowLayerItems(kItemKCrossLine | kItemKCrossLineLabel | kItemKCurrentLine);
    plot_->SetTickLabelsVisible(false);
    layout->addWidget(plot_, 3);
    for (int flag : {stock::kQuotaMAVOL, stock::kQuotaMACD}) {
      auto* pane = new KQuotaWidget({}, &controller_, this, group);
      pane->SetQuota(flag);
      pane->setMinimumHeight(120);
      layout->addWidget(pane, 1);
      panes_.push_back(pane);
    }
    panes_.back()->SetTickLabelsVisible(true);
    controller_.SetRights(2);
    controller_.SetPeriod(1);
    controller_.SetSymbol(symbol.c_str());
    plot_->SetQuota(stock::kQuotaMA);
    panes_[0]->SetQuota(stock::kQuotaMAVOL);
    panes_[1]->SetQuota(stock::kQuotaMACD);
  }
  ~KChartHost() override {
    hub_.DetachRange(&controller_);
    // The plots observe the controller and the hub: they go first.
    for (KQuotaWidget* pane : panes_) delete pane;
    delete plot_;
  }
  ChartSync* GetChartSync() override { return &hub_; }
  stock::KLineController& Controller() { return controller_; }
  void Refresh() {
    plot_->SetQuota(stock::kQuotaMA);
    for (KQuotaWidget* pane : panes_) pane->SetQuota(pane->GetQuota());
  }

 private:
  stock::KLineController controller_;
  ChartSync hub_{1};
  std::unique_ptr<QCPMarginGroup> group_;
  KKBarWidget* bar_ = nullptr;
  KCustomPlot* plot_ = nullptr;
  std::vector<KQuotaWidget*> panes_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::wstring symbol = L"sh600000";
  QString grab;
  int page_tab = 0;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--grab") && i + 1 < args.size())
      grab = args[++i];
    else if (args[i] == QLatin1String("--page") && i + 1 < args.size())
      page_tab = args[++i].toInt();
    else
      symbol = args[i].toStdWString();
  }

  auto service = std::make_unique<testsupport::LocalService>(
      std::vector<std::string>{"--now=" + std::to_string(kFridayClose)});
  if (!service->Running()) return 2;
  service->ApplyToEnvironment();
  common::SyncServerTime(kFridayClose);
  std::atomic<bool> ready{false};
  GetStockCommon()->Init([&ready](bool) { ready = true; });
  if (!WaitFor([&] { return ready.load(); }, 60)) return 3;

  int rc = 0;
  if (page_tab) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane K-line page viewer"));
    window.setStyleSheet(QStringLiteral("QWidget { background: #141517; color: #8fa2ad; }"));
    auto* layout = new QHBoxLayout(&window);
    auto* page = new KLineWidget(&window);
    layout->addWidget(page, 3);
    auto* monitor = new CustomUnusualEventPlot(2, &window);
    monitor->setMinimumWidth(420);
    layout->addWidget(monitor, 2);
    window.resize(1500, 800);
    window.show();
    monitor->SetDate(static_cast<int>(stock::GetLatestTradingDate()));
    if (ICurrentStock* current = GetCurrentStock()) {
      if (stock::CheckSymbol(symbol.c_str()) == stock::kIndexSymbol)
        current->SetCurrentIndex(symbol, 0);
      else
        current->SetCurrentStock(symbol, 0);
    }
    WaitFor([&] { return page->GetSymbol() == symbol; }, 10);
    page->PeriodBar()->ClickButton(page_tab);
    if (page_tab >= 3 && page_tab <= 5) {
      page->KQuotaBar()->ClickButton(1024);
      page->KQuotaBar()->ClickButton(1);
    }
    if (!grab.isEmpty()) {
      auto* tline = static_cast<stock::TLineController*>(page->TController());
      auto* kline = static_cast<stock::KLineController*>(page->KController());
      const bool loaded = WaitFor(
          [&] {
            bool shown = false;
            if (page_tab <= 2) {
              auto prices = tline->Container()->GetPriceGraph();
              shown = prices && !prices->isEmpty();
            } else if (page_tab <= 5) {
              auto candles = kline->Container()->GetCandles();
              shown = candles && candles->size() > 0;
            } else {
              shown = !page->UnusualEventPlot()->Graph()->data()->isEmpty();
            }
            return shown && !monitor->Graph()->data()->isEmpty();
          },
          60);
      QApplication::processEvents();
      window.grab().save(grab);
      rc = loaded ? 0 : 4;
    } else {
      rc = app.exec();
    }
  } else {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane chart viewer"));
    window.setStyleSheet(QStringLiteral("QWidget { background: #141617; color: #cccccc; }"));
    auto* layout = new QHBoxLayout(&window);
    auto* kchart = new KChartHost(symbol);
    layout->addWidget(kchart, 3);
    auto* mini = new KLineMiniWidget(&window);
    mini->setMinimumWidth(420);
    layout->addWidget(mini, 2);
    window.resize(1500, 800);
    window.show();
    mini->SetStock(symbol);

    if (!grab.isEmpty()) {
      const bool loaded = WaitFor(
          [&] {
            auto candles = kchart->Controller().Container()->GetCandles();
            auto prices = mini->TController()->Container()->GetPriceGraph();
            return candles && candles->size() > 0 && prices && !prices->isEmpty();
          },
          60);
      kchart->Refresh();
      QApplication::processEvents();
      window.grab().save(grab);
      rc = loaded ? 0 : 4;
    } else {
      rc = app.exec();
    }
  }
  DestroyStockMarket();
  return rc;
}
