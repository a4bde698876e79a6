// The stock-detail panel under the client's skin, to look at it on a real
// display: the watch-list page's form following the current symbol, and the
// quotation page's form beside it on a symbol of its own.  Quotes come from
// the service the host variables name (the local service:
// QUORVANE_API_HOST=http://127.0.0.1:PORT).
//   build/bin/charvella_handicap_viewer [current symbol] [second symbol]
// ("plate" for a symbol: the first industry plate of the reference data).
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>

#include <memory>

#include "shell/ServiceFactories.h"
#include "common/MarketStatus.h"
#include "marketviews/handicap/HandicapPanel.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("sh600000");
  const QString second = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString("sh000001");
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(14);
  QApplication::setFont(font);
  QFile skin(":/skins/Resources/classic_skin.qss");
  if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));

  bool loaded = false;
  GetStockCommon()->Init([&loaded](bool) { loaded = true; });
  for (int i = 0; i < 600 && !loaded; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  GetCurrentStock()->Init();
  auto pick = [](const QString& arg) {
    if (arg != "plate") return arg.toStdWString();
    const std::vector<BaseInfoItem> plates = GetStockCommon()->GetPlates(stock::kIndustryPlate);
    return plates.empty() ? std::wstring() : plates[0].code;
  };
  const std::wstring current = pick(first);
  const std::wstring other = pick(second);
  switch (stock::CheckSymbol(current.c_str())) {
    case stock::kIndexSymbol: GetCurrentStock()->SetCurrentIndex(current, 0); break;
    case stock::kPlateSymbol: GetCurrentStock()->SetCurrentPlate(current, 0); break;
    default: GetCurrentStock()->SetCurrentStock(current, 0); break;
  }

  {
    QWidget window;  // gone before the market service
    window.setObjectName("HandicapViewer");
    window.setStyleSheet("QWidget#HandicapViewer{background:#0b0c0d;}");
    auto* layout = new QHBoxLayout(&window);
    auto* watchPage = new HandicapPanel(shell::DataServiceFactories(), HandicapPanel::kWatchListPage, true, &window);
    watchPage->setFixedWidth(353);
    auto* quotePage = new HandicapPanel(shell::DataServiceFactories(), HandicapPanel::kQuotationPage, false, &window);
    quotePage->setFixedWidth(353);
    quotePage->SetStock(stock::CheckSymbol(other.c_str()), QString::fromStdWString(other));
    layout->addWidget(watchPage);
    layout->addWidget(quotePage);
    window.setGeometry(40, 40, 760, 900);
    window.show();
    app.exec();
  }
  DestroyStockMarket();
  return 0;
}
