// A window with the chart-side widgets under the client's skin, to look at
// them on a real display.  The capital-flow panel asks the service the host
// variables name (the local service: QUORVANE_API_HOST=http://127.0.0.1:PORT).
//   build/bin/charvella_side_viewer [symbol]
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "common/TimeUtils.h"
#include "marketviews/chartside/Calendar.h"
#include "marketviews/chartside/CashFlow.h"
#include "marketviews/chartside/DropBoxButton.h"
#include "marketviews/chartside/DropDataControl.h"
#include "marketviews/chartside/ExtraneousInfoToolBar.h"
#include "marketviews/chartside/Legend.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "stockmarket/StockMarket.h"

namespace {

// The current-stock argument is null, so no symbol change reaches this bar and the caller has to
// set the kind itself. `parent` owns the bar.
ExtraneousInfoToolBar* InfoBar(QWidget* parent) {
  auto* bar = new ExtraneousInfoToolBar(nullptr, parent);
  bar->setFixedHeight(24);
  const std::pair<const char*, int> buttons[] = {{"资讯", 1}, {"龙虎榜", 3}, {"公告", 4}, {"F10", 2},
                                                 {"板块", 5}, {"异动详情", 6}, {"股票", 7}};
  for (const auto& [text, type] : buttons) bar->AddButton(QString::fromUtf8(text), type);
  bar->Button(1)->setChecked(true);
  return bar;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Read in the local encoding. The symbol reaches the capital-flow panel alone; the two bars
  // below keep fixed symbols.
  const QString symbol = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("sh600000");
  QFont font(QString::fromUtf8("微软雅黑"));  // the client's font
  font.setPixelSize(14);
  QApplication::setFont(font);
  QFile skin(":/skins/Resources/classic_skin.qss");
  if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));

  // On the heap so that it can be destroyed at a chosen moment; a plain local would live until
  // main returns, after DestroyStockMarket().
  auto holder = std::make_unique<QWidget>();  // gone before the market service
  QWidget& window = *holder;
  window.setObjectName("SideViewer");
  // The object-name selector keeps the background to the window itself; a bare rule would spread
  // to the child widgets.
  window.setStyleSheet("QWidget#SideViewer{background:#141617;}");
  auto* layout = new QVBoxLayout(&window);

  auto* index = InfoBar(&window);
  // One bar gets an index and the other a stock, so the two sets of buttons can be compared one
  // above the other. Type 6 can be clicked here because an index shows that button.
  index->SetSymbolKind(ExtraneousInfoToolBar::SymbolKind(L"sh000001"));
  index->ClickButton(6);
  auto* stock = InfoBar(&window);
  stock->SetSymbolKind(ExtraneousInfoToolBar::SymbolKind(L"sh600000"));
  layout->addWidget(index);
  layout->addWidget(stock);

  auto* row = new QHBoxLayout;
  auto* calendar = new CalendarWidget(&window);
  calendar->setFixedSize(160, 173);
  row->addWidget(calendar, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  auto* date = new DropDataControl(&window);
  date->setFixedWidth(84);
  column->addWidget(date);
  auto* drop = new DropBoxButton(&window);
  drop->setFixedWidth(110);
  drop->AddItem(QString::fromUtf8("行业板块"), 1);
  drop->AddItem(QString::fromUtf8("概念板块"), 2);
  // Comes after the items are added, because selecting a value that has no item does nothing.
  drop->Select(1);
  column->addWidget(drop);
  auto* legend = new LegendWidget(&window);
  legend->setObjectName("LegendWidget");
  legend->AddItem(0, QColor(255, 204, 51))->setText("MA5");
  legend->AddItem(1, QColor(255, 55, 88))->setText("VOL");
  column->addWidget(legend);
  column->addStretch(1);
  row->addLayout(column);
  auto* tools = new ToolbarWidget(&window);
  tools->AddButton(QString::fromUtf8("涨幅榜"), 1);
  // No button is named, so the order matters: a page is added straight after the button it belongs
  // to.
  tools->AddPage(new QLabel(QString::fromUtf8("涨幅榜页")));
  tools->AddButton(QString::fromUtf8("跌幅榜"), 2);
  tools->AddPage(new QLabel(QString::fromUtf8("跌幅榜页")));
  tools->ShowDateControl(true, nullptr);
  row->addWidget(tools, 1);
  layout->addLayout(row);

  auto* flow = new CashFlow(false, GetStockInOut(), GetCurrentStock(), &window);
  flow->SetStock(symbol);
  layout->addWidget(flow);

  window.resize(720, 560);
  window.show();
  const int ret = app.exec();
  // The flow panel was built on the subjects from GetStockInOut() and GetCurrentStock(), so the
  // widget tree must go before the market service that provides them.
  holder.reset();
  DestroyStockMarket();
  return ret;
}
