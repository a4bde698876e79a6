// The stock-detail panel's order book and quote grid: quote records of any
// content (book levels of any length, any numbers, any names) and market
// phases, then every cell read and both drawn.  Server texts show as they
// are: no picture or link of theirs may appear.
//
// Input: fuzz::Bytes.
#include <cstddef>
#include <cstdint>

#include <QSet>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "MarketRecords.h"
#include "shell/ServiceFactories.h"
#include "RichTextCheck.h"
#include "marketviews/handicap/StockFiveBuySellWidget.h"
#include "marketviews/handicap/StockHandicapWidget.h"
#include "stockmarket/StockMarket.h"
#include "stockmarket/StockMarketState.h"

namespace {

const std::wstring kSymbol = L"sh600000";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  fuzz::Bytes in(data, size);
  StockFiveBuySellWidget book(shell::DataServiceFactories(), false);
  StockHandicapWidget grid(shell::DataServiceFactories(), false);
  book.SetStock(kSymbol);
  grid.SetStock(kSymbol);
  book.resize(353, 172);
  grid.resize(353, 400);
  for (int round = 0; round < 3 && !in.empty(); ++round) {
    const StockMarketItem item = fuzz::QuoteRecord(in, kSymbol);
    book.Model()->OnUpdate(item);
    grid.OnUpdate(item);
    StockMarketState state;
    state.text = fuzz::WideText(in);
    state.time = in.Take<uint32_t>();
    state.valid = 1;
    grid.OnUpdate(state);
    fuzz::RunPosted();
    FiveBuySellModel* model = book.Model();
    for (int r = 0; r < model->rowCount(); ++r) {
      for (int c = 0; c < model->columnCount(); ++c) {
        const QModelIndex index = model->index(r, c);
        for (int role : {int(Qt::DisplayRole), int(Qt::ForegroundRole), int(Qt::FontRole), int(Qt::BackgroundRole)})
          model->data(index, role);
      }
    }
    model->SetClickedIndex(model->index(in.Below(5), in.Below(8)), true);
    book.grab();
    grid.grab();
    fuzz::Expect(fuzz::WidgetsClean(&grid, {}));
    fuzz::Expect(fuzz::WidgetsClean(&book, {}));
  }
  return 0;
}
