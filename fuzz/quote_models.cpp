// The quote tables: the number formats of every cell, the paged quote list
// (its cache, window and change marks) and the short stock and plate
// rankings, with records of any content.  A printed value that is zero
// never carries a minus sign.
//
// Input: fuzz::Bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QFont>
#include <QString>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "MarketRecords.h"
#include "shell/ServiceFactories.h"
#include "marketviews/Format.h"
#include "marketviews/quotes/QuoteListModels.h"
#include "marketviews/quotes/RankingModels.h"
#include "stockmarket/StockMarket.h"

namespace {

// "-0.00", "-0", "-0.00万": a minus before digits that are all zeros.
bool NegativeZero(const QString& text) {
  if (!text.startsWith(QLatin1Char('-'))) return false;
  bool digits = false;
  for (QChar c : text) {
    if (c.isDigit() && c != QLatin1Char('0')) return false;
    digits = digits || c.isDigit();
  }
  // Reached only when no digit from 1 to 9 was seen. The flag keeps a text with no digits, such as
  // a bare "-", from counting as zero: "-0.00" gives true, "-0.05" has already returned false at
  // the 5, and "--" gives false.
  return digits;
}

void Formats(fuzz::Bytes& in) {
  // The integer branch gives values with three decimals, many of them easy to round away: -4
  // becomes -0.004, which two decimals would print as zero, the case NegativeZero looks for.
  const double v = in.Bool() ? in.Finite() : in.Take<int32_t>() / 1000.0;
  const int i = in.Take<int32_t>();
  stock::Round(v, in.Byte());
  const QString texts[] = {
      stock::FormatPrice(v),         stock::FormatChangeRatio(v),   stock::FormatChange(v),
      stock::FormatBuyPrice(v),      stock::FormatSellPrice(v),     stock::FormatTurnoverRate(v, in.Bool()),
      stock::FormatAmount(v),        stock::FormatVolume(v, true),  stock::FormatVolume(v, false),
      stock::FormatPERatio(v),       stock::FormatHighPrice(v),     stock::FormatLowPrice(v),
      stock::FormatOpenPrice(v),     stock::FormatPreClosePrice(v), stock::FormatAmplitude(v),
      stock::FormatVolumeRatio(v),   stock::FormatCommissionRatio(v), stock::FormatMarketValue(v),
      stock::FormatNetInflow(v),     stock::FormatRiseDays(i),      stock::FormatInteger(i),
      stock::FormatTradeState(i),
  };
  // One value goes through all the formatters, so a sign left on a rounded zero stops the run
  // whichever of them printed it.
  for (const QString& text : texts) fuzz::Expect(!NegativeZero(text));
  // These results are not checked for a minus sign, because the text comes from the input and may
  // itself read "-0".
  const std::wstring code = fuzz::WideText(in, 12);
  stock::FormatCode(code, in.Bool());
  stock::FormatPlateCode(code);
  stock::FormatName(code);
}

// Every cell of a model in every role the views ask.
void ReadAll(StockModel& model) {
  // The values read are dropped; the reads themselves are the test, and they cover just the rows
  // and columns the model reports.
  for (int r = 0; r < model.rowCount(); ++r) {
    for (int c = 0; c < model.columnCount(); ++c) {
      const QModelIndex index = model.index(r, c);
      for (int role : {int(Qt::DisplayRole), int(Qt::ForegroundRole), int(Qt::FontRole), int(Qt::BackgroundRole),
                       int(Qt::TextAlignmentRole)}) {
        model.data(index, role);
      }
      model.GetItmeChangeColor(r, c);
    }
  }
  for (int c = 0; c < model.columnCount(); ++c) model.headerData(c, Qt::Horizontal, Qt::DisplayRole);
}

// The list with its subject's key held here.
class List : public QuoteListModel {
 public:
  List()
      : QuoteListModel(
            shell::DataServiceFactories(),
            {{"序", QuoteColumn::kSeq},        {"代码", QuoteColumn::kCode},       {"板块", QuoteColumn::kPlateCode},
             {"名称", QuoteColumn::kName},     {"最新", QuoteColumn::kLast},       {"涨幅", QuoteColumn::kChange},
             {"涨跌", QuoteColumn::kDiff},     {"换手", QuoteColumn::kTr},         {"金额", QuoteColumn::kAmt},
             {"总手", QuoteColumn::kVol},      {"买入", QuoteColumn::kBuy},        {"卖出", QuoteColumn::kSell},
             {"市盈", QuoteColumn::kPe},       {"最高", QuoteColumn::kHigh},       {"最低", QuoteColumn::kLow},
             {"今开", QuoteColumn::kOpen},     {"昨收", QuoteColumn::kPreClose},   {"振幅", QuoteColumn::kAmp},
             {"市值", QuoteColumn::kMarketValue}, {"量比", QuoteColumn::kVolumeRatio},
             {"委比", QuoteColumn::kCommissionRatio}},
            LogTexts{L"request", L"switched", L"sorted", L"reply"}, false, nullptr) {
    // The table above has 21 columns, so valid column indexes run from 0 to 20.
    SetListType(1);
  }
  // Set by QuoteList before the rows are laid out; ListSize returns it for whatever list type it
  // is asked about.
  int size = 0;

 protected:
  int ListSize(int) override { return size; }
  bool ReadKey(ListKey* key) override {
    // Until WriteKey has stored a key, this reports failure and leaves the caller's key untouched.
    if (!has_) return false;
    *key = key_;
    return true;
  }
  void WriteKey(const ListKey& key) override {
    key_ = key;
    has_ = true;
  }
  // Together with the empty Refresh, this keeps the overrides from starting any request; the
  // records come from QuoteList's own OnUpdate calls.
  bool Paused() override { return true; }
  void Refresh() override {}

 private:
  bool has_ = false;
  ListKey key_;
};

void QuoteList(fuzz::Bytes& in) {
  List list;
  list.size = in.Below(400);
  list.SetRowCount(list.size);
  // The list outlives the rounds, so a later reply meets the rows, window and sort order left by
  // the earlier one.
  for (int round = 0; round < 3 && !in.empty(); ++round) {
    // The window may start before the first row or beyond the last: a draw of 3 gives -7, and 400
    // gives 390 even when the list holds fewer rows. Its end is never before its start.
    const int first = in.Below(420) - 10;
    list.UpdateSectionModel(first, first + in.Below(40));
    // A draw of 21 asks to sort by a column one past the last.
    if (in.Bool()) list.UpdateSortOrderModel(in.Below(22), in.Bool() ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The number of records is drawn apart from the window, so a reply may be shorter or longer
    // than the rows asked for.
    StockMarketItems items(in.Below(30));
    for (StockMarketItem& item : items) item = fuzz::QuoteRecord(in, L"sh600000");
    list.OnUpdate(items);
    fuzz::RunPosted();
    ReadAll(list);
    // Starts one row before the list and may reach one past it. The added 1 keeps the loop moving
    // when the draw is 0.
    for (int r = -1; r <= list.size; r += 1 + in.Below(50)) {
      list.GetRowSymbol(r, 0);
      list.GetRowSymbol(r, 1);
    }
  }
}

void Rankings(fuzz::Bytes& in) {
  HSStockRankingModel stocks(shell::DataServiceFactories(), 1 + in.Below(5), in.Bool(), in.Bool());
  // The show count and the number of records are separate draws, so either may exceed the other.
  stocks.SetShowCount(in.Below(30));
  StockMarketSummaries summaries(in.Below(30));
  for (StockMarketSummary& s : summaries) {
    s.code = fuzz::WideText(in, 12);
    s.name = fuzz::WideText(in);
    fuzz::Fill(in, s.last);
    fuzz::Fill(in, s.change);
    fuzz::Fill(in, s.diff);
    fuzz::Fill(in, s.tr);
  }
  stocks.OnUpdate(summaries);
  fuzz::RunPosted();
  ReadAll(stocks);
  // Rows -1 to 31 are asked for whatever the model holds, which takes in rows outside it.
  for (int r = -1; r < 32; ++r) stocks.GetRowCode(r);

  PlateStockRankingModel plates(shell::DataServiceFactories(), 1 + in.Below(2), in.Bool());
  plates.SetShowCount(in.Below(30));
  PlateMarketSummaries plate_rows(in.Below(30));
  for (PlateMarketSummary& p : plate_rows) {
    p.code = fuzz::WideText(in, 12);
    p.name = fuzz::WideText(in);
    p.change = in.Finite();
    p.bpin = in.Finite();
    p.cud = in.Take<int32_t>();
    p.lead = fuzz::WideText(in);
    p.lead_change = in.Finite();
  }
  plates.OnUpdate(plate_rows);
  fuzz::RunPosted();
  ReadAll(plates);
  for (int r = -1; r < 32; ++r) plates.GetRowCode(r);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  fuzz::Bytes in(data, size);
  // The first draw picks one group of checks, and the bytes after it feed that group alone.
  switch (in.Below(3)) {
    case 0:
      for (int i = 0; i < 8 && !in.empty(); ++i) Formats(in);
      break;
    case 1:
      QuoteList(in);
      break;
    default:
      Rankings(in);
      break;
  }
  return 0;
}
