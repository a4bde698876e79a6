// A window with the panorama's statistics, margin and new-share tiles under
// the skin, against the local stand-in service, each on a tool bar tab of
// its own, at a trading minute or on a closed day; to look at them on a
// display.  With --hover the mouse rests on a bar of each bar chart.
//   charvella_statistics_viewer [--closed] [--hover] [--grab <png>]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QGridLayout>
#include <QTableWidget>
#include <QTimer>

#include <memory>
#include <string>

#include "shell/ServiceFactories.h"
#include "common/TimeUtils.h"
#include "marketviews/tiles/MarginTradeTile.h"
#include "marketviews/tiles/StockPurchaseTile.h"
#include "marketviews/tiles/StocksUpdown.h"
#include "marketviews/tiles/StrengthGrade.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "marketviews/chartside/TooltipBars.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/LocalService.h"

namespace {

// Friday 2024-01-05, 10:30 China time, and Saturday 2024-01-13, 12:00.
constexpr int64_t kFriday1030 = 1704421800;
constexpr int64_t kSaturdayNoon = 1705118400;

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

// One tool bar holding `tile` on its only tab, checked.
ToolbarWidget* OneTab(const char* title, int id, QWidget* tile, BarWidgetCallback* callback) {
  auto* bar = new ToolbarWidget;
  ToolBarButton* button = bar->AddButton(QString::fromUtf8(title), id);
  bar->AddPage(tile);
  bar->AddCallbackPage(callback);
  button->setChecked(true);
  return bar;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QFont font(QString::fromUtf8("微软雅黑"));  // the client's font
  font.setPixelSize(14);
  QApplication::setFont(font);
  QFile skin(":/skins/Resources/classic_skin.qss");
  if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));
  bool closed = false;
  bool hover = false;
  QString grab;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--closed") closed = true;
    if (arg == "--hover") hover = true;
    if (arg == "--grab" && i + 1 < argc) grab = QString::fromLocal8Bit(argv[++i]);
  }
  const int64_t now = closed ? kSaturdayNoon : kFriday1030;
  auto service = std::make_unique<testsupport::LocalService>(
      std::vector<std::string>{"--now=" + std::to_string(now)});
  if (!service->Running()) return 1;
  service->ApplyToEnvironment();
  common::SyncServerTime(now);

  int code = 0;
  {
    QWidget window;
    window.setWindowTitle(closed ? "statistics tiles: closed day" : "statistics tiles: trading minute");
    window.setObjectName("StatisticsViewer");
    window.setStyleSheet("QWidget#StatisticsViewer{background:#141617;}");
    auto* grid = new QGridLayout(&window);
    const stock::StatisticsServices services = stock::StatisticsServicesOf(shell::DataServiceFactories());
    auto* strength = new StrengthGrade(nullptr, services);
    auto* distribution = new StocksUpdown(nullptr, services);
    auto* margin = new CMarginTradeWidget(nullptr, services);
    auto* shares = new CStockPurchaseWidget(nullptr, services);
    grid->addWidget(OneTab("强弱评级", 11, strength, strength), 0, 0);
    grid->addWidget(OneTab("个股涨跌", 13, distribution, distribution), 0, 1);
    grid->addWidget(OneTab("融资融券", 16, margin, margin), 1, 0);
    grid->addWidget(OneTab("新股申购", 17, shares, shares), 1, 1);
    window.resize(1500, 760);
    window.show();
    WaitFor([&] {
      return strength->UpGraph()->dataCount() > 0 && distribution->UpBars()->dataCount() > 0 &&
             margin->Bars()->dataCount() > 0 && shares->Table()->rowCount() > 0;
    }, 30);
    WaitFor([] { return false; }, 1);
    if (hover) {
      // The tallest rising bar of the distribution and the fifth margin day.
      const auto moveTo = [](QCustomPlot* plot, double key, double value) {
        const QPoint pos(static_cast<int>(plot->xAxis->coordToPixel(key)),
                         static_cast<int>(plot->yAxis->coordToPixel(value)));
        QMouseEvent move(QEvent::MouseMove, pos, plot->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plot, &move);
      };
      auto tallest = distribution->UpBars()->data()->constBegin();
      for (auto it = tallest; it != distribution->UpBars()->data()->constEnd(); ++it)
        if (it->value > tallest->value) tallest = it;
      moveTo(distribution->Plot(), tallest->key, tallest->value / 2);
      moveTo(margin->Plot(), 4, margin->Plot()->yAxis->range().lower + 10);
      moveTo(strength->Plot(), 20, 10);
      WaitFor([] { return false; }, 1);
    }
    if (!grab.isEmpty()) {
      code = window.grab().save(grab) ? 0 : 2;
    } else {
      code = app.exec();
    }
  }
  DestroyStockMarket();
  return code;
}
