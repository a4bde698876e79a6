// The new-share purchase tile: rows of any names, codes, days and numbers,
// then hovering over rows (any row, also past the end).
//
// Input: fuzz::Bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "MarketRecords.h"
#include "RichTextCheck.h"
#include "marketviews/tiles/StockPurchaseTile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Also called from LLVMFuzzerInitialize, so this call has to bear being repeated for every
  // input.
  fuzz::Application();
  fuzz::Bytes in(data, size);
  CStockPurchaseWidget tile(nullptr, stock::StatisticsServices());
  tile.Construct();
  tile.resize(in.Below(1200), 300);
  // The same tile serves both rounds, so the second list replaces one already shown.
  for (int round = 0; round < 2 && !in.empty(); ++round) {
    StockPurchaseItems items(in.Below(40));
    for (StockPurchaseItem& item : items) {
      item.code = fuzz::WideText(in, 12);
      item.name = fuzz::WideText(in);
      item.publishTime = fuzz::WideText(in, 16);
      item.publishOnlineTime = fuzz::WideText(in, 16);
      item.buyCode = fuzz::WideText(in, 12);
      item.publishNum = in.Take<float>();
      item.publishOnlineNum = in.Take<float>();
      item.publishPrice = in.Take<float>();
      item.pe = in.Take<float>();
      item.buyLimit = in.Take<float>();
    }
    tile.OnUpdate(items);
    fuzz::RunPosted();
    // Subtracting 5 lets the row go negative: a draw of 2 hovers over row -3, and a large draw
    // passes the end of a short list.
    for (int i = 0; i < 4; ++i) tile.cellEnter(in.Below(50) - 5, in.Below(6));
    tile.OnBarShow(true);
    tile.grab();
    // The empty set permits no link at all, since the tile makes none from these texts.
    fuzz::Expect(fuzz::WidgetsClean(&tile, {}));
  }
  return 0;
}
