// The quote record: reading quote objects and table rows, the display rules
// by phase and status, the trend marks.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "QuoteRules.h"

using namespace stock;
using namespace stock::quote;

namespace {

// Checks how server JSON becomes quote records and what is then done to them. JSON text goes
// through JsonOf into a reader, which fills the figures of a single quote or of a table row and
// sets their valid flags. The display functions then clear valid flags by market phase and trading
// status, and the marking functions set the trend of a new record against an earlier one. The
// reader works by the kind of symbol, so Stock sets symbol and type before it calls ReadQuote; the
// table row readers set both themselves.
QJsonObject JsonOf(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// A whole stock quote as the server sends it.
const char kStockQuote[] = R"({"name":"浦发银行","last":10.5,"change":5.0,"diff":0.5,"tr":1.2,"amt":2100000,
  "vol":200000,"pe":8.1,"high":10.6,"low":9.9,"open":10.0,"preclose":10.0,"amp":7.0,"qrr":1.1,"cr":20.0,
  "mc":3.0e10,"pb":0.9,"tso":3000000000,"shares":2800000000,"cmc":2.9e10,"status":"L",
  "b1p":10.49,"b2p":10.48,"b3p":10.47,"b4p":10.46,"b5p":10.45,"s1p":10.51,"s2p":10.52,"s3p":10.53,
  "s4p":10.54,"s5p":10.55,"b1v":100,"b2v":200,"b3v":300,"b4v":400,"b5v":500,"s1v":600,"s2v":700,
  "s3v":800,"s4v":900,"s5v":1000.9,"num_u":3,"lead":"x"})";

StockMarketItem Stock(const char* text = kStockQuote, const wchar_t* symbol = L"sh600000") {
  StockMarketItem item;
  item.symbol = symbol;
  item.type = CheckSymbol(symbol);
  ReadQuote(JsonOf(text), &item);
  return item;
}

TEST(QuoteRecord, ANewRecordHasFiveValidEmptyLevelsPerBookSide) {
  StockMarketItem item;
  EXPECT_EQ(kInvalidSymbol, item.type);
  EXPECT_FALSE(item.last.valid);
  EXPECT_EQ(kListed, item.status);
  for (const auto* side : {&item.buy_prices, &item.sell_prices}) {
    ASSERT_EQ(5u, side->size());
    // Book levels start valid with value 0, unlike last, which starts invalid. A row whose book is
    // never read therefore still shows valid zeros, as the plate row test below relies on.
    for (const auto& level : *side) EXPECT_TRUE(level.valid && level.value == 0 && level.trend == 0);
  }
  ASSERT_EQ(5u, item.buy_volumes.size());
  ASSERT_EQ(5u, item.sell_volumes.size());
  EXPECT_TRUE(item.sell_volumes[4].valid);
}

TEST(QuoteReader, AStockQuoteFillsTheFiguresTheBookLimitsAndAverage) {
  const StockMarketItem q = Stock();
  EXPECT_EQ(L"浦发银行", q.name);
  EXPECT_TRUE(q.last.valid);
  EXPECT_EQ(10.5, q.last.value);
  EXPECT_EQ(200000u, q.vol.value);
  EXPECT_EQ(3000000000u, q.tso.value);
  EXPECT_EQ(kListed, q.status);
  // b1p is a field of its own beside buy_prices[0]. Floats near 10 lie about 0.000001 apart, so
  // the 1e-9 tolerance would catch b1p passing through a float, while the levels are compared as
  // floats.
  EXPECT_NEAR(10.49, q.b1p.value, 1e-9);
  EXPECT_TRUE(q.b1p.valid);
  EXPECT_NEAR(10.51, q.s1p.value, 1e-9);
  EXPECT_FLOAT_EQ(10.45f, q.buy_prices[4].value);
  EXPECT_FLOAT_EQ(10.55f, q.sell_prices[4].value);
  EXPECT_EQ(300u, q.buy_volumes[2].value);
  EXPECT_EQ(1000u, q.sell_volumes[4].value);  // truncated
  // The average is amount over volume: 2100000 / 200000 = 10.5.
  EXPECT_DOUBLE_EQ(10.5, q.average.value);
  EXPECT_TRUE(q.average.valid);
  // Ten percent either side of the previous close 10.0 gives 11 and 9. The extra 0.00000001 comes
  // from RoundPrice2, so a comparison with a plain 11.0 has to allow for it.
  EXPECT_DOUBLE_EQ(11.00000001, q.limit_up.value);
  EXPECT_DOUBLE_EQ(9.00000001, q.limit_down.value);
  EXPECT_TRUE(q.limit_up.valid && q.limit_down.valid);
  EXPECT_FALSE(q.num_u.valid);  // not a stock's figure
  EXPECT_EQ(L"", q.lead);
}

TEST(QuoteReader, IndexesAndPlatesCarryMemberCountsAndNoBookPrices) {
  // One text serves the index and the plates, so the differences below come from the symbol alone.
  // It holds b1p, s1p and lead on purpose: a member that does not belong to the kind must be
  // ignored even when the server sends it.
  const char text[] = R"({"name":"N","last":3000,"b1p":1,"s1p":2,"num_u":10,"num_d":5,"lead":"领涨","lead_change":9.9})";
  const StockMarketItem index = Stock(text, L"sh000001");
  EXPECT_EQ(kIndexSymbol, index.type);
  EXPECT_EQ(10, index.num_u.value);
  EXPECT_TRUE(index.num_z.valid);  // absent reads as 0, present
  EXPECT_EQ(0, index.num_z.value);
  // The leader belongs to plates; an index leaves it empty and invalid although the text has both
  // members.
  EXPECT_EQ(L"", index.lead);
  EXPECT_FALSE(index.lead_change.valid);
  EXPECT_FALSE(index.b1p.valid);
  EXPECT_FALSE(index.s1p.valid);
  // The plate prefix is recognised in lower and in upper case.
  for (const char* code : {"bk100001", "BK100001"}) {
    const std::wstring symbol = QString(code).toStdWString();
    const StockMarketItem plate = Stock(text, symbol.c_str());
    EXPECT_EQ(kPlateSymbol, plate.type) << code;
    EXPECT_EQ(L"领涨", plate.lead);
    EXPECT_TRUE(plate.lead_change.valid);
    EXPECT_DOUBLE_EQ(9.9, plate.lead_change.value);
    EXPECT_EQ(5, plate.num_d.value);
    EXPECT_FALSE(plate.b1p.valid);
    EXPECT_FALSE(plate.limit_up.valid);
  }
}

TEST(QuoteReader, OddMembersReadAsZeroOrEmpty) {
  // Covers text where a number belongs, a number where text belongs, a negative volume and a
  // volume too large for 32 bits.
  const StockMarketItem q = Stock(R"({"last":"high","vol":-5,"status":7,"name":3,"b2v":1e20})");
  EXPECT_TRUE(q.last.valid);
  EXPECT_EQ(0, q.last.value);
  // A negative volume becomes 0 and does not wrap round to a huge unsigned number.
  EXPECT_EQ(0u, q.vol.value);
  EXPECT_EQ(kUnknownStatus, q.status);  // not a text
  EXPECT_EQ(L"", q.name);
  // 1e20 is held at the largest 32-bit value, 4294967295.
  EXPECT_EQ(4294967295u, q.buy_volumes[1].value);
  // With a volume of 0 there is nothing to divide by, so the average stays invalid at 0.
  EXPECT_FALSE(q.average.valid);  // vol 0
  EXPECT_EQ(0, q.average.value);
}

TEST(QuoteReader, LimitsNeedAPreviousClose) {
  // Worked numbers: 10.05 * 1.1 = 11.055 rounds to 11.06, and 10.05 * 0.9 = 9.045 rounds to 9.05,
  // each with 0.00000001 on top. A missing previous close acts like a zero one and leaves both
  // limits invalid. A negative one still yields limits, mirrored below zero, so the condition is
  // "not zero" and not "positive".
  struct Case {
    const char* json;
    bool valid;
    double up;
    double down;
  } cases[] = {
      {R"({"preclose":10.05})", true, 11.06000001, 9.05000001},
      {R"({"preclose":0})", false, 0, 0},
      {R"({"last":5})", false, 0, 0},
      {R"({"preclose":-10.05})", true, -11.06000001, -9.05000001},
  };
  for (const Case& c : cases) {
    const StockMarketItem q = Stock(c.json);
    EXPECT_EQ(c.valid, q.limit_up.valid) << c.json;
    EXPECT_EQ(c.valid, q.limit_down.valid) << c.json;
    EXPECT_DOUBLE_EQ(c.up, q.limit_up.value) << c.json;
    EXPECT_DOUBLE_EQ(c.down, q.limit_down.value) << c.json;
  }
}

TEST(QuoteReader, TwoDecimalRounding) {
  // Halves round away from zero, then 0.00000001 is added in the same direction: 11.055 becomes
  // 11.06000001 and -1.235 becomes -1.24000001. Zero counts as positive.
  EXPECT_DOUBLE_EQ(11.06000001, RoundPrice2(11.055));
  EXPECT_DOUBLE_EQ(0.00000001, RoundPrice2(0));
  EXPECT_DOUBLE_EQ(-1.24000001, RoundPrice2(-1.235));
  EXPECT_DOUBLE_EQ(2.00000001, RoundPrice2(1.996));
}

// Which values show after the single-quote rules.
struct DisplayCase {
  // Ends up in the test's name through the lambda at the instantiation, so it must be unique and
  // hold just letters, digits and underscores.
  const char* name;
  MarketStatus phase;
  const char* status;
  // Several flags stand for a group: change also covers diff, high covers low, vol covers amt, b1p
  // and tso, mc covers cmc, and limits covers the average. Figures of a group must hide and show
  // together.
  bool last, change, open, preclose, high, vol, pe, mc, pb, book, limits;
};

// The instantiation prefix makes these cases run as Quote/QuoteDisplay, so they stay apart from
// the plain QuoteDisplay test further down.
class QuoteDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(QuoteDisplay, HidesByPhaseAndStatus) {
  const DisplayCase& c = GetParam();
  std::string text = kStockQuote;
  // Replaces the three characters "L", quotes included. This is the one place in kStockQuote where
  // they occur, so the rest of the quote stays the same, also when the new status is longer, such
  // as "SC".
  text.replace(text.find("\"L\""), 3, std::string("\"") + c.status + "\"");
  StockMarketItem q = Stock(text.c_str());
  // The figures checked below are valid before this call, so a false flag is the work of the rules
  // and not of the reader.
  ApplyQuoteDisplayRules(c.phase, &q);
  EXPECT_EQ(c.last, q.last.valid);
  EXPECT_EQ(c.change, q.change.valid);
  EXPECT_EQ(c.change, q.diff.valid);
  EXPECT_EQ(c.open, q.open.valid);
  EXPECT_EQ(c.preclose, q.preclose.valid);
  EXPECT_EQ(c.high, q.high.valid);
  EXPECT_EQ(c.high, q.low.valid);
  EXPECT_EQ(c.vol, q.vol.valid);
  EXPECT_EQ(c.vol, q.amt.valid);
  EXPECT_EQ(c.vol, q.b1p.valid);
  EXPECT_EQ(c.vol, q.tso.valid);
  EXPECT_EQ(c.pe, q.pe.valid);
  EXPECT_EQ(c.mc, q.mc.valid);
  EXPECT_EQ(c.mc, q.cmc.valid);
  EXPECT_EQ(c.pb, q.pb.valid);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(c.book, q.buy_prices[i].valid);
    EXPECT_EQ(c.book, q.sell_volumes[i].valid);
  }
  EXPECT_EQ(c.limits, q.limit_up.valid);
  EXPECT_EQ(c.limits, q.limit_down.valid);
  EXPECT_EQ(c.limits, q.average.valid);
}

// Suspension outweighs the phase: "suspended" and "suspended_pre_open" expect the same flags, with
// the last price still shown, while a listed stock before the opening keeps just its previous
// close. "SH" and an unknown status are shown like "L". The table rows differ there: in
// ApplyListDisplayRules an unknown status counts as not trading.
INSTANTIATE_TEST_SUITE_P(
    Quote, QuoteDisplay,
    ::testing::Values(
        //                name        phase              status last  chg    open   prec  high   vol    pe     mc     pb     book   limits
        DisplayCase{"trading", kMorningTrading, "L", true, true, true, true, true, true, true, true, true, true, true},
        DisplayCase{"closed", kClosed, "L", true, true, true, true, true, true, true, true, true, true, true},
        DisplayCase{"pre_open", kPreparation, "L", false, false, false, true, false, false, false, false, false, false, false},
        DisplayCase{"auction", kCallAuction, "L", true, true, true, true, false, false, false, true, true, false, false},
        DisplayCase{"suspended", kMorningTrading, "S", true, false, false, true, false, false, true, true, false, false, false},
        DisplayCase{"suspended_pre_open", kPreparation, "S", true, false, false, true, false, false, true, true, false, false, false},
        DisplayCase{"long_suspension", kAfternoonTrading, "SC", true, false, false, true, false, false, true, true, false, false, false},
        DisplayCase{"delisted", kClosed, "D", true, false, false, true, false, false, true, true, false, false, false},
        DisplayCase{"hour_halt_trades_on", kMorningTrading, "SH", true, true, true, true, true, true, true, true, true, true, true},
        DisplayCase{"unknown_status", kMorningTrading, "XX", true, true, true, true, true, true, true, true, true, true, true}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

TEST(QuoteDisplay, MemberCountsOfIndexesHideOutsideTrading) {
  struct Case {
    MarketStatus phase;
    const char* status;
    bool shown;
  } cases[] = {{kMorningTrading, "L", true}, {kPreparation, "L", false}, {kCallAuction, "L", false},
               {kClosed, "S", false}};
  for (const Case& c : cases) {
    // num_d is left out of the text: it reads as a valid 0, so a false flag afterwards still
    // proves that the rules hid it.
    const std::string text = std::string(R"({"last":1,"num_u":1,"lead_change":2,"status":")") + c.status + "\"}";
    // A plate symbol is used because lead_change is not read for an index.
    StockMarketItem q = Stock(text.c_str(), L"bk100001");
    ApplyQuoteDisplayRules(c.phase, &q);
    EXPECT_EQ(c.shown, q.num_u.valid) << c.phase << c.status;
    EXPECT_EQ(c.shown, q.num_d.valid);
    EXPECT_EQ(c.shown, q.lead_change.valid);
  }
}

TEST(QuoteTrend, PricesMoveBeyondATenthOfACentAndVolumesExactly) {
  struct Case {
    // The new value goes first in PriceTrend. A move of 0.0005 is ignored and one of 0.002 is
    // marked, in both directions.
    double before, now;
    int trend;
  } cases[] = {{10.0, 10.0005, 0}, {10.0, 10.002, 1}, {10.0, 9.998, -1}, {10.0, 9.9995, 0}, {10.0, 10.0, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.trend, PriceTrend(c.now, c.before)) << c.before << " " << c.now;

  // Both records come from the same text, so the marks below can come from the edited values
  // alone. A volume changed by 1 is enough for a mark, while last has to pass the price threshold
  // (10.5 to 10.502).
  StockMarketItem before = Stock();
  StockMarketItem now = Stock();
  now.last.value = 10.502;
  now.vol.value = before.vol.value + 1;
  now.amt.value = before.amt.value - 1;
  now.buy_prices[2].value = before.buy_prices[2].value - 0.01f;
  now.sell_volumes[0].value = before.sell_volumes[0].value + 1;
  MarkQuoteTrends(before, &now);
  EXPECT_EQ(1, now.last.trend);
  EXPECT_EQ(1, now.vol.trend);
  EXPECT_EQ(-1, now.amt.trend);
  EXPECT_EQ(0, now.change.trend);
  EXPECT_EQ(-1, now.buy_prices[2].trend);
  EXPECT_EQ(0, now.buy_prices[1].trend);
  EXPECT_EQ(1, now.sell_volumes[0].trend);

  StockMarketItem same_volume = Stock();
  MarkQuoteTrends(before, &same_volume);
  EXPECT_EQ(0, same_volume.vol.trend);

  StockMarketItem other = Stock(kStockQuote, L"sz000001");
  // Compared with 10.5 this would be marked as a rise; the differing symbol prevents it.
  other.last.value = 99;
  MarkQuoteTrends(before, &other);
  EXPECT_EQ(0, other.last.trend);  // another symbol is not compared
}

TEST(ListReader, AStockRowTakesItsSymbolFromCodeAndNoComputedFields) {
  // Inserts the member right after the opening brace; its trailing comma keeps the text valid
  // JSON.
  const std::string text = std::string(kStockQuote).insert(1, R"("code":"sz000001",)");
  const StockMarketItem row = ReadStockRow(JsonOf(text.c_str()));
  EXPECT_EQ(kStockSymbol, row.type);
  EXPECT_EQ(L"sz000001", row.symbol);
  EXPECT_TRUE(row.b1p.valid);
  EXPECT_EQ(500u, row.buy_volumes[4].value);
  EXPECT_FALSE(row.limit_up.valid);
  EXPECT_FALSE(row.average.valid);
  EXPECT_FALSE(row.num_u.valid);
  EXPECT_EQ(L"", row.lead);
  EXPECT_EQ(kListed, ReadStockRow(JsonOf(R"({"code":"a"})")).status);  // absent status stays 0
}

TEST(ListReader, APlateRowIgnoresStockOnlyMembers) {
  // The text holds pb, tso, b1p and status "S" although a plate row takes none of them; the status
  // stays at its default, kListed. The volume 12.7 loses its fraction.
  const StockMarketItem row = ReadPlateRow(JsonOf(
      R"({"bk":"BK100001","name":"银行","last":900,"vol":12.7,"pb":3,"tso":4,"status":"S","b1p":5,
          "lead":"华兴银行","lead_change":3.5,"num_u":4,"num_z":1,"num_d":2})"));
  EXPECT_EQ(kPlateSymbol, row.type);
  EXPECT_EQ(L"BK100001", row.symbol);
  EXPECT_EQ(L"银行", row.name);
  EXPECT_EQ(12u, row.vol.value);
  EXPECT_FALSE(row.pb.valid);
  EXPECT_FALSE(row.tso.valid);
  EXPECT_EQ(kListed, row.status);
  EXPECT_FALSE(row.b1p.valid);
  // This valid 0 is the default of a new record, not the 5 sent as b1p.
  EXPECT_TRUE(row.buy_prices[0].valid);
  EXPECT_EQ(0, row.buy_prices[0].value);
  EXPECT_EQ(L"华兴银行", row.lead);
  EXPECT_TRUE(row.lead_change.valid);
  EXPECT_EQ(4, row.num_u.value);
  EXPECT_EQ(2, row.num_d.value);
}

TEST(ListDisplay, ZerosOfAStockNotTradingHideAndTheAuctionLeavesOnlyTheLatestPrice) {
  // Suspended with "vol" 0: the zero hides, the price stays.
  StockMarketItem suspended = ReadStockRow(JsonOf(R"({"code":"a","status":"S","last":8.5,"vol":0,"pe":0.0005,"b1v":3})"));
  ApplyListDisplayRules(kMorningTrading, &suspended);
  EXPECT_FALSE(suspended.vol.valid);
  EXPECT_TRUE(suspended.last.valid);
  // 0.0005 counts as zero, so the test for zero on a fractional figure has a tolerance.
  EXPECT_FALSE(suspended.pe.valid);
  // Book levels are judged singly: the 3 stays, while the absent second level reads as 0 and
  // hides.
  EXPECT_TRUE(suspended.buy_volumes[0].valid);
  EXPECT_FALSE(suspended.buy_volumes[1].valid);  // 0
  // Any status but "L" counts, also one outside the list.
  StockMarketItem unknown = ReadStockRow(JsonOf(R"({"code":"a","status":"??","vol":0})"));
  ApplyListDisplayRules(kMorningTrading, &unknown);
  EXPECT_FALSE(unknown.vol.valid);
  // Trading normally: a zero volume shows.
  StockMarketItem trading = ReadStockRow(JsonOf(R"({"code":"a","status":"L","last":8.5,"vol":0})"));
  ApplyListDisplayRules(kMorningTrading, &trading);
  EXPECT_TRUE(trading.vol.valid);
  EXPECT_TRUE(trading.buy_prices[0].valid);

  // Stricter than the single quote, which in the auction keeps change, open, preclose, mc and pb.
  // Before the opening it is the other way round for the last price: a row keeps it, a single
  // quote hides it. The row is listed and its figures are not zero, so the phase alone hides them.
  for (MarketStatus phase : {kPreparation, kCallAuction}) {
    const std::string text = std::string(kStockQuote).insert(1, R"("code":"sh600000",)");
    StockMarketItem row = ReadStockRow(JsonOf(text.c_str()));
    ApplyListDisplayRules(phase, &row);
    EXPECT_TRUE(row.last.valid);
    for (bool shown : {row.change.valid, row.diff.valid, row.b1p.valid, row.tr.valid, row.amt.valid, row.vol.valid,
                       row.pe.valid, row.preclose.valid, row.open.valid, row.mc.valid, row.pb.valid,
                       row.tso.valid, row.shares.valid, row.buy_prices[0].valid, row.sell_volumes[4].valid})
      EXPECT_FALSE(shown) << phase;
  }
}

TEST(ListTrend, EachRowAgainstThePreviousRowOfItsSymbolOnce) {
  auto row = [](const wchar_t* symbol, double last, std::uint64_t vol) {
    StockMarketItem item;
    item.symbol = symbol;
    item.last.Set(last);
    item.vol.Set(vol);
    return item;
  };
  // The symbol "a" stands twice, as can happen when a table repeats a stock. Previous rows of one
  // symbol are used up in their order: 10.002 meets 10.0 and rises, 19.998 meets 20.0 and falls,
  // and the third "a" finds none left and stays unmarked.
  const std::vector<StockMarketItem> previous = {row(L"a", 10.0, 5), row(L"b", 10.0, 5), row(L"a", 20.0, 5)};
  std::vector<StockMarketItem> rows = {row(L"b", 10.0005, 5), row(L"a", 10.002, 6), row(L"c", 1, 1),
                                       row(L"a", 19.998, 4),  row(L"a", 50, 50)};
  MarkListTrends(previous, &rows);
  EXPECT_EQ(0, rows[0].last.trend);
  EXPECT_EQ(0, rows[0].vol.trend);
  EXPECT_EQ(1, rows[1].last.trend);
  EXPECT_EQ(1, rows[1].vol.trend);
  EXPECT_EQ(0, rows[2].last.trend);  // new symbol
  EXPECT_EQ(-1, rows[3].last.trend);  // against the second "a"
  EXPECT_EQ(-1, rows[3].vol.trend);
  EXPECT_EQ(0, rows[4].last.trend);  // both "a" rows used up
  std::vector<StockMarketItem> first = {row(L"a", 11, 1)};
  // With no previous table there is nothing to compare, so the row keeps trend 0.
  MarkListTrends({}, &first);
  EXPECT_EQ(0, first[0].last.trend);
}

}  // namespace
