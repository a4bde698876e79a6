// The unusual-event tab's list: events of any times and contents, today's
// and a picked day's.  A content is the server's plain text: no label shows
// it as markup.
//
// Input: fuzz::Bytes.
#include <cstddef>
#include <cstdint>

#include <QLabel>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "MarketRecords.h"
#include "RichTextCheck.h"
#include "marketviews/tiles/StockUnusualEventTab.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  fuzz::Bytes in(data, size);
  stock::InfoServices services;
  services.today = [] { return 20170321; };
  CStockUnusualEventDetailList list(services);
  list.resize(300, 400);
  for (int round = 0; round < 3 && !in.empty(); ++round) {
    StockUnusualEventItems events(in.Below(12));
    for (StockUnusualEventItem& e : events) {
      e.symbol = L"SH000001";
      e.time = fuzz::WideText(in, 24);
      e.content = fuzz::WideText(in, 160);
    }
    list.OnUpdate(events);
    fuzz::RunPosted();
    list.grab();
    for (const QLabel* label : list.findChildren<QLabel*>()) {
      if (label->isVisibleTo(&list)) fuzz::Expect(!fuzz::ShownAsMarkup(label));
    }
  }
  return 0;
}
