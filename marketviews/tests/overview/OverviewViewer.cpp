// A window with the overview tiles under the client's skin, on a local
// service of its own, to look at them on a real display.
//   build/bin/charvella_overview_viewer [yyyymmdd hhmm] [--grab <png>]
// The default is Wednesday 2026-12-16 at 10:00 China time; a Saturday shows
// a closed day.  --grab saves the window once the tiles have data and quits.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>

#include <atomic>
#include <memory>
#include <string>

#include <qcustomplot.h>

#include "shell/ServiceFactories.h"
#include "common/TimeUtils.h"
#include "marketviews/tiles/IndexTiles.h"
#include "marketviews/tiles/ProfitableEffect.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "marketviews/tiles/UnusualEventTile.h"
#include "marketviews/panes/TCustomPlot.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/LocalService.h"

namespace {

// Runs the event loop in passes of up to 50 ms until done() holds or the time is up. The condition
// is tested first, so one that already holds returns true without handling an event.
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

}  // namespace

// Exits with 2 when the service does not run, 3 when the stock data is not initialised within 60
// seconds, 4 when a grab was taken before all tiles had data, and otherwise 0 or the event loop's
// own code.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  unsigned long date = 20261216;
  int hhmm = 1000;
  QString grab;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    // An argument of eight characters is the date and what is left is the time, in either order;
    // text that is no number gives 0, which as a time is midnight.
    if (args[i] == QLatin1String("--grab") && i + 1 < args.size())
      grab = args[++i];
    else if (args[i].size() == 8)
      date = args[i].toULong();
    else
      hhmm = args[i].toInt();
  }
  // hhmm is decimal, so 1435 splits into 14 and 35.
  const std::int64_t now = common::DateToTime(date, hhmm / 100, hhmm % 100, 0);
  auto service =
      std::make_unique<testsupport::LocalService>(std::vector<std::string>{"--now=" + std::to_string(now)});
  if (!service->Running()) return 2;
  // Comes before the first use of the stock market, which has to find this service.
  service->ApplyToEnvironment();
  common::SyncServerTime(now);
  std::atomic<bool> ready{false};
  // The callback's argument is dropped: ready means that Init has finished, whatever its outcome.
  GetStockCommon()->Init([&ready](bool) { ready = true; });
  if (!WaitFor([&] { return ready.load(); }, 60)) return 3;

  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(14);
  QApplication::setFont(font);
  QFile skin(":/skins/Resources/classic_skin.qss");
  if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));

  int rc = 0;
  {
    // The inner block destroys the window and its tiles before DestroyStockMarket runs below, as
    // they watch its markets.
    QWidget window;
    window.setObjectName("OverviewViewer");
    window.setStyleSheet("QWidget#OverviewViewer{background:#141617;}");
    // The time is padded to four digits: 930 reads 0930.
    window.setWindowTitle(QStringLiteral("Overview tiles %1 %2").arg(date).arg(hhmm, 4, 10, QChar('0')));
    auto* grid = new QGridLayout(&window);
    TLineWidget* indexes[3];
    const wchar_t* symbols[] = {L"sh000001", L"sz399001", L"sz399006"};
    for (int i = 0; i < 3; ++i) {
      auto* bar = new ToolbarWidget(&window);
      bar->AddButton(QString::fromStdWString(symbols[i]), 0);
      indexes[i] = new TLineWidget(shell::DataServiceFactories(), symbols[i], bar);
      bar->AddPage(indexes[i]);
      bar->findChildren<ToolBarButton*>().first()->click();
      grid->addWidget(bar, 0, i);
    }
    auto* monitorBar = new ToolbarWidget(&window);
    monitorBar->AddButton(QString::fromUtf8("异动监控"), 1);
    auto* monitor = new UnusualEventWidget(GetIndexMarket(), UnusualEventSources::Of(shell::DataServiceFactories()), monitorBar);
    monitorBar->AddPage(monitor);
    monitorBar->findChildren<ToolBarButton*>().first()->click();
    grid->addWidget(monitorBar, 1, 0);

    auto* statistics = new ToolbarWidget(&window);
    statistics->AddButton(QString::fromUtf8("强弱评级"), 11);
    auto* other = new QLabel(QString::fromUtf8("(another tile)"), statistics);
    statistics->AddPage(other);
    ToolBarButton* effectTab = statistics->AddButton(QString::fromUtf8("赚钱效应"), 12);
    auto* effect = new ProfitableEffect(GetMoneyEffect(), statistics);
    statistics->AddPage(effect);
    // Registered before the click below, which then builds the tile; until it is built it has no
    // graph.
    statistics->AddCallbackPage(effect);
    statistics->ShowDateControl(true, [effect](ushort y, ushort m, ushort d) { effect->SetDate(QDate(y, m, d)); });
    effectTab->click();
    grid->addWidget(statistics, 1, 1);
    window.resize(1500, 700);
    window.show();

    if (!grab.isEmpty()) {
      const bool loaded = WaitFor(
          [&] {
            // A price that starts with '-' is still the placeholder, as an index level is not
            // negative.
            for (TLineWidget* tile : indexes)
              if (tile->Plot()->PriceGraph()->data()->isEmpty() || tile->Bar()->PriceLabel()->text().startsWith('-'))
                return false;
            return !monitor->Plot()->Graph()->data()->isEmpty() && effect->Graph() &&
                   !effect->Graph()->data()->isEmpty();
          },
          60);
      // A new legend text is laid out over a few passes of the event loop.
      WaitFor([&] { return effect->LegendLabel()->width() >= effect->LegendLabel()->sizeHint().width(); }, 5);
      // Saved after a timeout too; only the exit code then tells that data was absent.
      window.grab().save(grab);
      rc = loaded ? 0 : 4;
    } else {
      rc = app.exec();
    }
  }
  DestroyStockMarket();
  return rc;
}
