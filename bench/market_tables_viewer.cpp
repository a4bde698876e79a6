// A test-only viewer of the market tables against the local stand-in
// service: a Shanghai A stock table, a five-minute ranking tile and the index
// and plate right panels, under the client's skin.  Not installed.
//   market_tables_viewer [--grab <png>]   (--grab saves the window and quits)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <string>

#include "shell/ServiceFactories.h"
#include "common/TimeUtils.h"
#include "marketviews/tables/MarketTables.h"
#include "marketviews/quotes/QuoteListModels.h"
#include "marketviews/quotes/RankingModels.h"
#include "marketviews/tables/RightPanels.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/LocalService.h"
#include "widgets/table/CustomTableView.h"

namespace {

// Friday 2024-01-05, 10:00 China time: the market trades.
constexpr int64_t kFriday10 = 1704420000;

// Checks done before the clock, so a condition that already holds returns true at once. Events are
// processed between checks because the awaited results may need this thread's event loop; blocking
// here would hold them up. One round may take about 50 ms, so the limit can be overrun slightly.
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

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString grab;
  const QStringList args = app.arguments();
  // The path after --grab is consumed together with it. A --grab at the very end has no path and
  // is ignored, and if the option is repeated the last path wins.
  for (int i = 1; i < args.size(); ++i)
    if (args[i] == QLatin1String("--grab") && i + 1 < args.size()) grab = args[++i];

  // The service is started at the fixed time, and SyncServerTime below gives the client the same
  // one, so both sides agree on the hour whenever the viewer is run.
  auto service = std::make_unique<testsupport::LocalService>(
      std::vector<std::string>{"--now=" + std::to_string(kFriday10)});
  // Exit codes: 2 if the service is not running, 3 if the reference data gives no answer within 60
  // seconds, 4 if the picture was taken before all tables had filled.
  if (!service->Running()) return 2;
  // Must come before Init, whose requests should already go to the local service.
  service->ApplyToEnvironment();
  common::SyncServerTime(kFriday10);
  // Atomic, so the callback may set it from any thread. The callback ignores its argument: ready
  // means that loading has finished, not that it succeeded.
  std::atomic<bool> ready{false};
  GetStockCommon()->Init([&ready](bool) { ready = true; });
  if (!WaitFor([&] { return ready.load(); }, 60)) return 3;
  GetCurrentStock()->Init();

  QFile skin(":/skins/Resources/classic_skin.qss");
  // Without the skin resource the viewer still runs, in Qt's default look.
  if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(12);
  QApplication::setFont(font);

  int rc = 0;
  {
    // The window lives in its own block so that it and its child widgets are destroyed before
    // DestroyStockMarket is called.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane market tables viewer"));
    // The selector names the window's object, so the dark background does not spread to the child
    // widgets. WA_StyledBackground makes the window paint it.
    window.setStyleSheet(QStringLiteral("QWidget#ViewerBack { background: #141617; }"));
    window.setObjectName("ViewerBack");
    window.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(&window);
    auto* stocks = new StockMarketPlateTableWidget(shell::DataServiceFactories(), StockMarketPlateTableWidget::kStockTable, &window);
    stocks->SetStockType(stock::kShanghaiAShares);
    layout->addWidget(stocks, 3);
    auto* column = new QVBoxLayout;
    auto* tile = new StockRankingTableWidget(shell::DataServiceFactories(), stock::kShanghaiAShares, true, false, &window);
    tile->setFixedHeight(200);
    column->addWidget(tile);
    auto* index = new IndexRightPanelWidget(shell::DataServiceFactories(), &window);
    column->addWidget(index);
    auto* plates = new PlateStockRightPanelWidget(shell::DataServiceFactories(), true, &window);
    column->addWidget(plates);
    column->addStretch(1);
    layout->addLayout(column, 1);
    window.resize(1500, 800);
    window.show();
    GetCurrentStock()->SetCurrentIndex(L"sh000001", 1);
    // The world's first industry plate picks the industry ranking.
    plates->PlateTable()->SetCurrentSymbol(L"BK100001");

    if (!grab.isEmpty()) {
      const bool loaded = WaitFor(
          [&] {
            // Row count is tested first, so that cell (0, 1) exists when its text is read. A "-"
            // there counts as not loaded yet, and each of the three rankings must have a code in
            // its first row.
            return stocks->Table()->model()->rowCount() > 0 &&
                   stocks->Table()->model()->index(0, 1).data().toString() != "-" &&
                   !tile->StockRankingModel()->GetRowCode(0).isEmpty() &&
                   !index->ChangeTable()->StockRankingModel()->GetRowCode(0).isEmpty() &&
                   !plates->PlateTable()->PlateRankingModel()->GetRowCode(0).isEmpty();
          },
          60);
      // Runs after a timeout too: the picture is still saved, and only the exit code tells that it
      // is incomplete. Processing events lets the selection take effect before the grab.
      stocks->Table()->selectRow(1);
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
