// Unusual events and capital in and out.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "MarketTestSupport.h"
#include "SingleStockMarketImpl.h"
#include "StockFlows.h"
#include "base/TestHooks.h"
#include "stockmarket/StockMarket.h"
#include "base/ServiceRegistry.h"

using namespace markettest;

namespace {

const char kMonitor[] = "/pc/monitor/get_monitor";
const char kInOut[] = "/pc/rt/stock_in_out";

// Takes the date out of the last request in the recorded text, because rfind searches from the
// end. For {"date":"123"} the key starts at 1 and is 8 long, so the value runs from 9 to the quote
// at 12 and gives "123". Without a date the result is empty, which matches no expected time.
std::string SentDate(const std::string& requests) {
  const std::string key = "\"date\":\"";
  const std::size_t at = requests.rfind(key);
  if (at == std::string::npos) return std::string();
  return requests.substr(at + key.size(), requests.find('"', at + key.size()) - at - key.size());
}

// Adds nothing to MarketDayTest; it names the group and is the base of both failure suites below.
class FlowsTest : public MarketDayTest {};

// --- unusual events --------------------------------------------------------------

TEST_F(FlowsTest, TodaysEventsArePolledUpToTheServerTime) {
  IStockUnusualEvent* events = GetStockUnusualEvent();
  Recorder<StockUnusualEventItems> today, past;
  events->Attach(&today);
  events->Attach(&past);
  events->SetKey(&today, kToday);
  events->SetKey(&past, kYesterday);
  // Starts at 1 so that the 0 read below must have been written by GetKey.
  unsigned long key = 1;
  ASSERT_TRUE(events->GetKey(&today, &key));
  EXPECT_EQ(0ul, key);  // today is kept as 0
  // The past day is resumed first, so it is already active when the next call starts the polling;
  // its count of 0 is then not due to a late start.
  events->Resume(&past, false);
  events->Resume(&today, true);
  ASSERT_TRUE(today.WaitForCount(1));
  DestroyStockMarket();  // stops the polls before the observers go
  base::testing::ReopenServiceRegistries();
  DrainTasks();
  EXPECT_EQ(0u, past.Count());  // a past day is never polled
  // A poll for today asks for events up to the current server time, here 10:00:00, and not up to
  // the end of the day.
  EXPECT_EQ(std::to_string(common::DateToTime(kToday, 10, 0, 0)), SentDate(Service().Requests(kMonitor)));
  const StockUnusualEventItems list = today.Last();
  ASSERT_EQ(3u, list.size());  // 09:40, 09:50 and 10:00
  EXPECT_EQ(L"SH000001", list.front().symbol);
  EXPECT_EQ(L"2026-12-16 09:40:00", list.front().time);
  EXPECT_EQ(L"2026-12-16 10:00:00", list.back().time);
  // Non-ASCII text has to survive the way from the reply into the wide string.
  EXPECT_NE(std::wstring::npos, list.front().content.find(L"5分钟"));
}

TEST_F(FlowsTest, APastDayIsAskedForItsLastSecond) {
  CStockUnusualEvent events;
  std::mutex mutex;
  StockUnusualEventItems got;
  std::atomic<int> calls{0};
  events.FetchUnusualEvent(kYesterday, [&](const StockUnusualEventItems& items) {
    // The callback may run on another thread. The list is stored before `calls` is raised, so a
    // waiter that sees 1 finds it complete.
    std::lock_guard<std::mutex> lock(mutex);
    got = items;
    ++calls;
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return calls == 1; }));
  EXPECT_EQ(std::to_string(common::DateToTime(kYesterday, 23, 59, 59)), SentDate(Service().Requests(kMonitor)));
  std::lock_guard<std::mutex> lock(mutex);
  // Twelve events from 09:40 to 11:30 and twelve from 13:10 to 15:00.
  ASSERT_EQ(24u, got.size());  // every ten minutes of the session
  EXPECT_EQ(L"2026-12-15 15:00:00", got.back().time);
}

TEST_F(FlowsTest, AnEventWithoutItsMembersHasEmptyTexts) {
  // The first element has none of the expected members and the second has a number as its content.
  // Neither is dropped: what is missing or not a string becomes empty text, and the symbol is set
  // although the reply names none.
  const StockUnusualEventItems items =
      stock::ReadUnusualEvents(Json(R"({"data":{"list":[{"other":1},{"time":"10:01","content":7}]}})"));
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ(L"SH000001", items.front().symbol);
  EXPECT_TRUE(items.front().time.empty() && items.front().content.empty());
  EXPECT_EQ(L"10:01", items.back().time);
  EXPECT_TRUE(items.back().content.empty());
}

struct EventFailure {
  const char* name;
  const char* fault;
  const wchar_t* line;
};

class UnusualEventFailure : public FlowsTest, public ::testing::WithParamInterface<EventFailure> {};

// A failed poll leaves the events on show (it used to clear them); a caller's
// own request still hears of the failure, with an empty list.
TEST_P(UnusualEventFailure, APollDeliversNothingACallerGetsAnEmptyList) {
  const EventFailure& c = GetParam();
  CStockUnusualEvent events;
  Recorder<StockUnusualEventItems> today;
  events.Attach(&today);
  events.SetKey(&today, 0);
  events.Resume(&today, true);
  // A good poll comes first, so there are events on show that a failed one could wrongly replace.
  ASSERT_TRUE(today.WaitForCount(1));
  // Two uses of the fault: one for the poll from OnTimer, one for the direct request further down.
  ASSERT_TRUE(Service().SetFault(kMonitor, std::string(c.fault) + R"(,"count":2)"));
  events.OnTimer();
  // The count includes the good poll, so 2 means that the failing request has arrived. Draining
  // afterwards lets a wrong delivery show up before the count is checked.
  ASSERT_TRUE(Service().WaitForRequests(kMonitor, 2));
  DrainTasks();
  EXPECT_EQ(1u, today.Count());
  std::atomic<int> calls{0};
  // Starts at 99 so that a final 0 proves the callback was given an empty list.
  std::atomic<std::size_t> size{99};
  events.FetchUnusualEvent(0, [&](const StockUnusualEventItems& items) {
    size = items.size();
    ++calls;
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return calls == 1; }));
  EXPECT_EQ(0u, size.load());
  // The answer to a direct request goes to its callback only; the observer still has the one
  // delivery from the start.
  EXPECT_EQ(1u, today.Count());
  // One line from the poll and one from the direct request, which fail in the same way.
  EXPECT_EQ(2, CountInLog(c.line)) << LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Events, UnusualEventFailure,
    ::testing::Values(EventFailure{"transport", R"("body":"drop")", L"StockUnusualEvent::FetchUnusualEvent Failed."},
                      EventFailure{"errno", R"("errno":21)", L"StockUnusualEvent::FetchUnusualEvent Response Error Code: 21"},
                      EventFailure{"json", R"("body":"malformed")", L"StockUnusualEvent::FetchUnusualEvent Json Parse Error Code: "}),
    [](const ::testing::TestParamInfo<EventFailure>& info) { return info.param.name; });

// The poll interval at several moments of a trading day.
TEST_F(FlowsTest, IntervalsKeepTheirOwnFloor) {
  // Expected seconds for both subjects at the same moment. In the session and just before 09:15
  // they stay at their own floors, 30 for events and 20 for flows. At 08:59 and 20:00 the
  // interval, 60 or 3600, lies above both floors, so the two agree.
  struct Case {
    int hour, minute, second;
    int events, flows;
  } cases[] = {{10, 0, 0, 30, 20}, {9, 14, 55, 30, 20}, {9, 14, 40, 30, 20}, {20, 0, 0, 3600, 3600}, {8, 59, 0, 60, 60}};
  CStockUnusualEvent events;
  CStockInOut flows;
  // The subjects are created once and only the clock moves, so GetInterval has to read the time at
  // each call.
  for (const Case& c : cases) {
    server_.Set(kToday, c.hour, c.minute, c.second);
    EXPECT_EQ(c.events, events.GetInterval()) << c.hour << ":" << c.minute;
    EXPECT_EQ(c.flows, flows.GetInterval()) << c.hour << ":" << c.minute;
  }
}

// --- capital in and out ------------------------------------------------------------

std::uint64_t DayTotal(const StockInOutItem& item) {
  // Adds what came in and what went out, so this is the day's turnover and not the net flow. The
  // fields are unsigned and cannot cancel each other out.
  return item.d1BigIn + item.d1BigOut + item.d1SmallIn + item.d1SmallOut;
}

TEST_F(FlowsTest, OneRequestServesEverySymbolAndEachObserverGetsItsOwn) {
  IStockInOut* flows = GetStockInOut();
  Recorder<StockInOutItem> a, b, c;
  for (auto* o : {&a, &b, &c}) flows->Attach(o);
  flows->SetKey(&a, L"sh600000");
  flows->SetKey(&b, L"sz300001");
  flows->SetKey(&c, L"sh600000");
  // The first two are resumed with false and start nothing. The last call, with true, begins the
  // fetch when all three are active, so that one request can carry both symbols.
  for (auto* o : {&a, &b}) flows->Resume(o, false);
  flows->Resume(&c, true);
  ASSERT_TRUE(a.WaitForCount(1));
  ASSERT_TRUE(b.WaitForCount(1));
  ASSERT_TRUE(c.WaitForCount(1));
  for (auto* o : {&a, &b, &c}) flows->Pause(o);
  DrainTasks();
  const std::string sent = Service().Requests(kInOut);
  // One symbol array for both stocks, each once.
  EXPECT_TRUE(sent.find(R"("stock_arr":"[\"sh600000\",\"sz300001\"]")") != std::string::npos ||
              sent.find(R"("stock_arr":"[\"sz300001\",\"sh600000\"]")") != std::string::npos)
      << sent;
  const StockInOutItem x = a.Last();
  EXPECT_EQ(L"sh600000", x.symbol);
  EXPECT_EQ(L"sz300001", b.Last().symbol);
  EXPECT_EQ(L"sh600000", c.Last().symbol);
  EXPECT_EQ(static_cast<std::uint64_t>(common::DateToTime(kToday, 10, 0, 0)), x.mtime);
  EXPECT_GT(x.d1BigIn, 0u);
  // The five-day figure has to exceed the one-day figure, and ten days exceed five, which would
  // show up periods that were swapped while reading.
  EXPECT_GT(x.d5BigIn, x.d1BigIn);
  EXPECT_GT(x.d10SmallOut, x.d5SmallOut);

  // The day's flows add up to the amount in the stock's quote.
  Recorder<StockMarketItem> quote;
  ISingleStockMarket* single = GetSingleStockMarket();
  single->Attach(&quote);
  single->SetKey(&quote, L"sh600000");
  single->Resume(&quote, true);
  ASSERT_TRUE(quote.WaitForCount(1));
  single->Pause(&quote);
  EXPECT_EQ(static_cast<std::uint64_t>(quote.Last().amt.value), DayTotal(x));
  DestroyStockMarket();  // before the observers go
  base::testing::ReopenServiceRegistries();
  DrainTasks();
}

TEST_F(FlowsTest, AnotherStockDeliversAnEmptyRecordOfItFirst) {
  CStockInOut flows;
  Recorder<StockInOutItem> a;
  flows.Attach(&a);
  flows.SetKey(&a, L"sh600000");  // the first key: nothing
  EXPECT_EQ(0u, a.Count());
  flows.SetKey(&a, L"sh600000");  // the same: nothing
  EXPECT_EQ(0u, a.Count());
  flows.SetKey(&a, L"sz000001");
  ASSERT_EQ(1u, a.Count());
  EXPECT_EQ(L"sz000001", a.Last().symbol);
  // All terms are unsigned, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(0u, a.Last().mtime + DayTotal(a.Last()) + a.Last().d10BigIn);
  flows.Resume(&a, true);
  ASSERT_TRUE(a.WaitForCount(2));
  EXPECT_EQ(L"sz000001", a.Last().symbol);
  EXPECT_GT(DayTotal(a.Last()), 0u);
}

TEST_F(FlowsTest, AMissingPeriodReadsAsZeros) {
  // The first element has no d5, and its d10 has only half of each pair. The empty second element
  // is skipped, while the third is kept with its name and nothing else, so three elements give two
  // items.
  const std::vector<StockInOutItem> items = stock::ReadInOut(Json(
      R"({"data":{"list":[{"sh600001":{"mtime":17,"d1":{"big":{"in":1,"out":2},"small":{"in":3,"out":4}},)"
      R"("d10":{"big":{"in":9},"small":{"out":12}}}},{},{"sz000002":{}}]}})"));
  ASSERT_EQ(2u, items.size());  // an element without a name has no symbol to go to
  const StockInOutItem& x = items[0];
  EXPECT_EQ(L"sh600001", x.symbol);
  EXPECT_EQ(17u, x.mtime);
  EXPECT_EQ(1u, x.d1BigIn);
  EXPECT_EQ(2u, x.d1BigOut);
  EXPECT_EQ(3u, x.d1SmallIn);
  EXPECT_EQ(4u, x.d1SmallOut);
  EXPECT_EQ(0u, x.d5BigIn + x.d5BigOut + x.d5SmallIn + x.d5SmallOut);
  EXPECT_EQ(9u, x.d10BigIn);
  EXPECT_EQ(0u, x.d10BigOut);
  EXPECT_EQ(12u, x.d10SmallOut);
  EXPECT_EQ(L"sz000002", items[1].symbol);
}

// Holds a list of log lines, because one failure may write more than one.
struct FlowFailure {
  const char* name;
  const char* fault;
  std::vector<const wchar_t*> lines;
};

class InOutFailure : public FlowsTest, public ::testing::WithParamInterface<FlowFailure> {};

TEST_P(InOutFailure, IsLoggedAndDeliversNothing) {
  ASSERT_TRUE(Service().SetFault(kInOut, std::string(GetParam().fault) + R"(,"count":1)"));
  CStockInOut flows;
  Recorder<StockInOutItem> a;
  flows.Attach(&a);
  flows.SetKey(&a, L"sh600000");
  flows.Resume(&a, true);
  // The single faulty request has been received here; after the drain, a count of 0 means it
  // delivered nothing.
  ASSERT_TRUE(Service().WaitForRequests(kInOut, 1));
  DrainTasks();
  EXPECT_EQ(0u, a.Count());
  for (const wchar_t* line : GetParam().lines) EXPECT_EQ(1, CountInLog(line)) << LogText();
}

// A dropped connection logs both the failure and a JSON parse error, unlike the unusual events,
// where its case expects the failure line alone.
INSTANTIATE_TEST_SUITE_P(
    Flows, InOutFailure,
    ::testing::Values(FlowFailure{"errno", R"("errno":31)", {L"StockInOut::FetchStockInOutInfo Response Error Code: 31"}},
                      FlowFailure{"json", R"("body":"malformed")", {L"StockInOut::FetchStockInOutInfo Json Parse Error Code: "}},
                      FlowFailure{"transport",
                                  R"("body":"drop")",
                                  {L"StockInOut::FetchStockInOutInfo Failed.",
                                   L"StockInOut::FetchStockInOutInfo Json Parse Error Code: "}}),
    [](const ::testing::TestParamInfo<FlowFailure>& info) { return info.param.name; });

}  // namespace
