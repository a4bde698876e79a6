// A test-only viewer of the chart panes against the local stand-in service:
// the K-line host (MA overlay, range selection and statistics, announcement
// marks) with MAVOL and MACD panes, beside the time-share host and the mini
// chart's time-share page, for one symbol; with --page the K-line page on
// the symbol's tab (1 time-share ... 5 month, 6 the index's monitor) beside
// the monitor in the overview's mode.  Not installed.
//   chart_viewer [symbol] [--page <tab>] [--grab <png>]
//   (--grab saves the window and quits)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <string>

#include "shell/ServiceFactories.h"
#include "common/TimeUtils.h"
#include "marketviews/KLineController.h"
#include "marketviews/kline/KLineWidget.h"
#include "marketviews/kline/UnusualEventPlot.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/CustomLayer.h"
#include "marketviews/hosts/KLineHosts.h"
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

// A K-line chart as the K-line page builds it: the K-line host and two
// indicator panes on the page's hub.
class KChartHost : public QWidget, public ILineWidget {
 public:
  explicit KChartHost(const std::wstring& symbol) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    hub_.AttachRange(&controller_);  // more history as the user scrolls left
    auto* group = new QCPMarginGroup(nullptr);
    group_.reset(group);
    host_ = new KKWidget(&controller_, this, group, stock::ChartHostServicesOf(shell::DataServiceFactories()));
    host_->SetTickLabelsVisible(false);
    host_->Plot()->ShowLayerItems(kItemKCurrentLine);
    layout->addWidget(host_, 3);
    for (int flag : {stock::kQuotaMAVOL, stock::kQuotaMACD}) {
      auto* pane = new KQuotaWidget({}, &controller_, this, group);
      pane->SetQuota(flag);
      pane->setMinimumHeight(120);
      layout->addWidget(pane, 1);
      panes_.push_back(pane);
      (void)flag;
    }
    panes_.back()->SetTickLabelsVisible(true);
    controller_.SetRights(2);
    controller_.SetPeriod(1);
    controller_.SetSymbol(symbol.c_str());
    host_->SetQuota(stock::kQuotaMA);
    panes_[0]->SetQuota(stock::kQuotaMAVOL);
    panes_[1]->SetQuota(stock::kQuotaMACD);
  }
  ~KChartHost() override {
    hub_.DetachRange(&controller_);
    // The plots observe the controller and the hub: they go first.
    for (KQuotaWidget* pane : panes_) delete pane;
    delete host_;
  }
  ChartSync* GetChartSync() override { return &hub_; }
  stock::KLineController& Controller() { return controller_; }
  KKWidget* Host() const { return host_; }
  void Refresh() {
    host_->SetQuota(stock::kQuotaMA);
    for (KQuotaWidget* pane : panes_) pane->SetQuota(pane->GetQuota());
  }

 private:
  stock::KLineController controller_{GetStockKLine()};
  ChartSync hub_{1};
  std::unique_ptr<QCPMarginGroup> group_;
  KKWidget* host_ = nullptr;
  std::vector<KQuotaWidget*> panes_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The client's font and skin, for the hosts' menus and windows.
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(14);
  QApplication::setFont(font);
  QFile skin(":/skins/Resources/classic_skin.qss");
  if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));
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
    auto* layout = new QHBoxLayout(&window);
    auto* page = new KLineWidget(KLinePageServices::Of(shell::DataServiceFactories()), &window);
    layout->addWidget(page, 3);
    auto* monitor = new CustomUnusualEventPlot(2, UnusualEventSources::Of(shell::DataServiceFactories()), &window);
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
    stock::TLineController tcontroller{GetStockMLine()};  // outlives the time-share host
              shown = !page->UnusualEventPlot()->Graph()->data()->isEmpty();
            }
            return shown && !monitor->Graph()->data()->isEmpty();
          },
          60);
      QApplication::processEvents();
      window.grab().save(grab);
      rc = loaded ? 0 : 4;
    } else {
    stock::TLineController tcontroller{GetStockMLine()};  // outlives the time-share host
      rc = app.exec();
    }
  } else {
    stock::TLineController tcontroller{GetStockMLine()};  // outlives the time-share host
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane chart viewer"));
    window.setStyleSheet(QStringLiteral("QWidget { background: #141617; color: #cccccc; }"));
    auto* layout = new QHBoxLayout(&window);
    auto* kchart = new KChartHost(symbol);
    layout->addWidget(kchart, 3);
    auto* right = new QVBoxLayout;
    auto* tshare = new KTWidget(&tcontroller, &window, stock::ChartHostServicesOf(shell::DataServiceFactories()));
    tshare->setMinimumWidth(420);
    right->addWidget(tshare, 1);
    auto* mini = new KLineMiniWidget(shell::DataServiceFactories(), &window);
    right->addWidget(mini, 1);
    layout->addLayout(right, 2);
    window.resize(1500, 800);
    window.show();
    tcontroller.SetSymbol(symbol.c_str());
    mini->SetStock(symbol);
    // The announcement marks follow the current stock.
    if (GetCurrentStock()->Init()) GetCurrentStock()->SetCurrentStock(symbol, 0);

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
