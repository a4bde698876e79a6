// Marks on the charts from server records: the announcement diamonds' shapes,
// bubbles and row texts (any publish time, any number of rows, any tip), and
// the unusual-event marks of the minute chart (any time and content texts,
// any number of events) drawn on a plot.
//
// Input: fuzz::Bytes.
#include <cstddef>
#include <cstdint>
#include <list>

#include <QPixmap>
#include <qcustomplot.h>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "MarketRecords.h"
#include "marketviews/kline/UnusualEventPlot.h"
#include "marketviews/hosts/InformationMime.h"

namespace {

void AnnouncementMarks(fuzz::Bytes& in) {
  for (int i = 0; i < 4 && !in.empty(); ++i) {
    const QPointF tip(in.Finite(), in.Finite());
    MakeDiamond(tip, in.Finite());
    const QRectF bounds(in.Finite(), in.Finite(), in.Finite(), in.Finite());
    // Rows: the entries of one bar, as many as a reply may hold.
    MakePopupPolygon(tip, in.Below(60000), bounds);
    MakePopupPolygon(QPointF(in.Below(800), in.Below(400)), in.Below(30), QRectF(0, 0, 800, 400));
    StockLandMineEntry entry;
    entry.publish_time = in.Take<uint64_t>();
    entry.title = fuzz::WideText(in, 128);
    LandMineRowText(entry);
  }
}

void UnusualEvents(fuzz::Bytes& in) {
  QCustomPlot plot;
  plot.resize(400 + in.Below(800), 100 + in.Below(400));
  QCPGraph* graph = plot.addGraph();
  const int points = in.Below(250);
  for (int i = 0; i < points; ++i) graph->addData(i - 240, in.Bool() ? in.Finite() : 10 + in.Below(100) / 10.0);
  plot.xAxis->setRange(-241, 1);
  plot.yAxis->setRange(0, 30);
  UnusualEventGroup group(&plot, graph);
  for (int round = 0; round < 2 && !in.empty(); ++round) {
    std::list<StockUnusualEventItem> events(in.Below(12));
    for (StockUnusualEventItem& e : events) {
      e.symbol = L"SH000001";
      e.time = in.Bool() ? QStringLiteral("2017-03-21 %1:%2:00")
                               .arg(in.Below(30), 2, 10, QLatin1Char('0'))
                               .arg(in.Below(70), 2, 10, QLatin1Char('0'))
                               .toStdWString()
                         : fuzz::WideText(in, 24);
      e.content = fuzz::WideText(in, 96);
    }
    const std::wstring selected = events.empty() || in.Bool() ? fuzz::WideText(in, 24) : events.front().time;
    group.SetSelection(in.Below(3), selected, in.Bool());
    group.SetEvents(events);
    group.SetSelection(in.Below(3), selected, true);
    plot.toPixmap(plot.width(), plot.height());
    for (UnusualEventItem* mark : group.Marks()) {
      mark->LabelRow();
      mark->LabelRect();
    }
  }
  group.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  fuzz::Bytes in(data, size);
  if (in.Bool()) {
    AnnouncementMarks(in);
  } else {
    UnusualEvents(in);
  }
  return 0;
}
