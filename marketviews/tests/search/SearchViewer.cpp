// The watch-list column and the F10 window under the client's skin, to look
// at them on a real display.  The reference data and the F10 page come from
// the service the host variables name (the local service:
// QUORVANE_API_HOST=http://127.0.0.1:PORT); the list shows a few made-up
// quotes, the first just risen, the second just fallen.
//   build/bin/charvella_search_viewer [symbol] [search text]
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QTimer>

#include <memory>

#include "shell/ServiceFactories.h"
#include "marketviews/search/SelfStocksWidget.h"
#include "marketviews/search/StockF10Dialog.h"
#include "marketviews/search/StockList.h"
#include "marketviews/search/StockSearch.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/OptionalStockMarket.h"
#include "stockmarket/StockMarket.h"

namespace {

OptionalMarketItem Quote(const wchar_t* symbol, const wchar_t* name, double change, int trend) {
  OptionalMarketItem item;
  item.type = stock::kStockSymbol;
  item.symbol = symbol;
  item.name = name;
  item.last.Set(10.5);
  item.last.trend = static_cast<std::int16_t>(trend);
  item.change.Set(change);
  item.diff.Set(change / 10);
  return item;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString symbol = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("sh600000");
  const QString search = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString("60");
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(14);
  QApplication::setFont(font);
  QFile skin(":/skins/Resources/classic_skin.qss");
  if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));

  bool loaded = false;
  GetStockCommon()->Init([&loaded](bool) { loaded = true; });
  for (int i = 0; i < 600 && !loaded; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  GetCurrentStock()->Init();

  auto holder = std::make_unique<QWidget>();  // gone before the market service
  QWidget& window = *holder;
  window.setObjectName("SearchViewer");
  window.setStyleSheet("QWidget#SearchViewer{background:#141617;}");
  auto* layout = new QHBoxLayout(&window);
  auto* panel = new SelfStocksWidget(shell::DataServiceFactories(), &window);
  panel->setFixedWidth(174);
  layout->addWidget(panel);
  layout->addStretch();
  window.setGeometry(80, 80, 420, 560);
  window.show();
  // Nobody is signed in: the subject's empty list (already on its way)
  // would replace these rows.
  if (IOptionalStockMarket* subject = GetOptionalStockMarket()) subject->Detach(panel->List());
  QTimer::singleShot(1000, panel, [panel] {
    panel->List()->OnData({Quote(L"sh600000", L"浦发银行", 1.2, 1), Quote(L"sz000002", L"万科A", -0.8, -1),
                           Quote(L"sh601398", L"工商银行", 0, 0), Quote(L"sz300059", L"东方财富", 2.5, 0)});
    panel->List()->setCurrentRow(2);
  });

  CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(shell::DataServiceFactories());
  f10->SetMoveMainWidget(nullptr);
  f10->move(700, 120);
  f10->Show(symbol, QString::fromUtf8("浦发银行"), nullptr, false);
  QTimer::singleShot(1500, panel, [panel, search] { panel->Edit()->setText(search); });

  const int status = app.exec();
  holder.reset();
  DestroyStockMarket();
  return status;
}
