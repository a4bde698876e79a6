/*
 * Checks the minute-line subject against a local service fixed at Friday 10:00, by the days it
 * delivers and the requests it makes. A fetch with date 0 gives an empty record at once and then
 * the days up to today, while a fetch with a date gives just the days before it, in one record.
 * Past days are kept in a cache, so repeated or longer requests ask for what is lacking. Other
 * tests cover polling for active observers, the single-day callback and replies that arrive after
 * the market teardown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <mutex>
#include <set>
#include <memory>
#include <string>

#include "Services.h"
#include "StockMLineImpl.h"
#include "base/ServiceRegistry.h"
#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "stockmarket/StockMarket.h"
#include "common/TimeUtils.h"
#include "testsupport/LocalService.h"
#include "testsupport/Recorder.h"
#include "testsupport/TestEnv.h"
#include "MarketTestSupport.h"

namespace {

using markettest::kFriday10;

typedef testsupport::Recorder<StockMLineData> MLineObserver;

// Reduces a record to its dates in delivered order, so one comparison checks both which days came
// and how they are sorted.
std::vector<uint32_t> Dates(const StockMLineData& data) {
  std::vector<uint32_t> dates;
  for (const MLineDay& day : data.days) dates.push_back(day.date);
  return dates;
}

class StockMLineTest : public ::testing::Test {
 protected:
  StockMLineTest() : service_({"--now=" + std::to_string(kFriday10)}) {
    service_.ApplyToEnvironment();
    common::SyncServerTime(kFriday10);
  }
  // The destructor body runs before the members are destroyed, so the subject and its polling
  // worker end while the service is still there.
  ~StockMLineTest() override { delete subject_; }

  // What FetchMLine with date 0 delivers after its empty record.
  StockMLineData FetchToday(const wchar_t* symbol, int days) {
    // Waits for two records, the empty one and the one with days. Detaching before the return
    // matters because the observer is a local that the subject must not call afterwards.
    MLineObserver observer;
    subject_->Attach(&observer);
    subject_->FetchMLine(symbol, days, 0);
    EXPECT_TRUE(observer.WaitForCount(2));
    subject_->Detach(&observer);
    EXPECT_TRUE(observer.At(0).days.empty());
    return observer.At(1);
  }

  testsupport::LocalService service_;
  CStockMLine* subject_ = stock::StartPolling<CStockMLine>();
};

TEST_F(StockMLineTest, TodayAloneMakesNoHistoryRequest) {
  const StockMLineData data = FetchToday(L"sh600000", 1);
  EXPECT_EQ(data.symbol, L"sh600000");
  ASSERT_EQ(data.days.size(), 1u);
  const MLineDay& today = data.days.front();
  EXPECT_EQ(today.date, 20240105u);
  // From 9:30 to 10:00 with both ends included makes 31 minutes, which is why the first is 930 and
  // the last 1000.
  ASSERT_EQ(today.minutes.size(), 31u);
  EXPECT_EQ(today.minutes.front().time, 930);
  EXPECT_EQ(today.minutes.back().time, 1000);
  EXPECT_GT(today.preclose, 0);
  EXPECT_EQ(service_.RequestCount("/pc/rt/get_choice_htime"), 0);
  // Per-minute volumes add up to the day's cumulative volume, and the
  // average is the running volume-weighted price.
  uint64_t volume = 0;
  // Recomputes the last average from the minutes. With 100 shares at 10.0 and 300 at 11.0 it would
  // be (1000 + 3300) / 400 = 10.75, where a plain mean of the prices would give 10.5.
  double weighted = 0;
  for (const MLineItem& minute : today.minutes) {
    volume += minute.volume;
    weighted += static_cast<double>(minute.volume) * minute.price;
  }
  EXPECT_GT(volume, 0u);
  EXPECT_NEAR(today.minutes.back().average, weighted / static_cast<double>(volume), 1e-9);
  EXPECT_NEAR(today.minutes.back().change, today.minutes.back().price - today.preclose, 1e-12);
}

// Plates and indexes have minutes of their own, at their own level, as stocks do.
TEST_F(StockMLineTest, PlatesAndIndexesHaveTheirOwnMinutes) {
  // The stock's previous close is the value to differ from: a plate or index that was served the
  // stock's data by mistake would show the same one.
  const double stock = FetchToday(L"sh600000", 1).days.front().preclose;
  for (const wchar_t* symbol : {L"BK100010", L"BK300001", L"sh000001"}) {
    SCOPED_TRACE(std::string(symbol, symbol + std::wcslen(symbol)));
    const StockMLineData data = FetchToday(symbol, 1);
    EXPECT_EQ(data.symbol, symbol);
    ASSERT_EQ(data.days.size(), 1u);
    EXPECT_EQ(data.days.front().minutes.size(), 31u);
    EXPECT_GT(data.days.front().preclose, 0);
    EXPECT_NE(data.days.front().preclose, stock);
  }
}

// Before the open the last session shows whole, as the quotes do, never an
// empty day without a previous close.
TEST_F(StockMLineTest, BeforeTheOpenTodayIsTheLastSessionWhole) {
  // Two hours before 10:00, so 8:00 on the same Friday.
  constexpr int64_t kFriday8 = kFriday10 - 2 * 3600;
  std::string body;
  // The service's clock and the client's have to move together. If one stayed at 10:00, the two
  // sides would disagree on which session is the last.
  ASSERT_EQ(200, service_.Http("POST", "/__control/clock", "{\"now\":" + std::to_string(kFriday8) + "}", &body));
  common::SyncServerTime(kFriday8);
  const StockMLineData data = FetchToday(L"sh600000", 1);
  ASSERT_EQ(data.days.size(), 1u);
  EXPECT_EQ(data.days.front().date, 20240104u);
  EXPECT_EQ(data.days.front().minutes.size(), 241u);
  EXPECT_GT(data.days.front().preclose, 0);
}

TEST_F(StockMLineTest, PastDaysComeOnceThenFromTheCache) {
  // Five days include today, so four past days are requested and cached.
  const StockMLineData data = FetchToday(L"sz000001", 5);
  EXPECT_EQ(Dates(data), (std::vector<uint32_t>{20231227, 20231228, 20231229, 20240104, 20240105}));
  for (const MLineDay& day : data.days) EXPECT_EQ(day.minutes.size(), day.date == 20240105u ? 31u : 241u);
  EXPECT_EQ(service_.RequestCount("/pc/rt/get_choice_htime"), 1);
  // Today is still growing and may be asked for again; the check below counts requests for past
  // days alone.
  const StockMLineData again = FetchToday(L"sz000001", 5);
  EXPECT_EQ(Dates(again), Dates(data));
  EXPECT_EQ(service_.RequestCount("/pc/rt/get_choice_htime"), 1) << "served from the cache";
  // Ten days ask only for the five the cache lacks, ending before its oldest.
  const StockMLineData ten = FetchToday(L"sz000001", 10);
  EXPECT_EQ(ten.days.size(), 10u);
  EXPECT_EQ(service_.RequestCount("/pc/rt/get_choice_htime"), 2);
  // 27 December is the oldest cached day. Ten days need nine past ones, four are cached, and the
  // remaining five are asked for as those before this date.
  EXPECT_NE(service_.Requests("/pc/rt/get_choice_htime").find("\"20231227\""), std::string::npos);
}

TEST_F(StockMLineTest, HistoryOnlyRequestDeliversTheDaysBeforeTheDate) {
  MLineObserver observer;
  subject_->Attach(&observer);
  // The given date itself is left out: asking for three days before 4 January gives 27 to 29
  // December. This kind of request has no empty record in front, so one delivery is the whole
  // answer.
  subject_->FetchMLine(L"sh600000", 3, 20240104);
  ASSERT_TRUE(observer.WaitForCount(1));
  EXPECT_EQ(Dates(observer.At(0)), (std::vector<uint32_t>{20231227, 20231228, 20231229}));
  // A failing history request delivers nothing at all.
  service_.SetFault("/pc/rt/get_choice_htime", R"("errno":9,"count":1)");
  subject_->FetchMLine(L"sz000002", 3, 20240104);
  // The total of two includes the successful request above, so this waits until the failing one
  // has arrived.
  service_.WaitForRequests("/pc/rt/get_choice_htime", 2);
  subject_->FetchMLine(L"sh600000", 1, 20240104);  // from the cache, after the failed one
  ASSERT_TRUE(observer.WaitForCount(2));
  // The second record belongs to the cached request. Had the failed one delivered anything, even
  // an empty record, sz000002 could have taken this place.
  EXPECT_EQ(observer.At(1).symbol, L"sh600000");
  subject_->Detach(&observer);
}

TEST_F(StockMLineTest, PollFetchesAllActiveSymbolsInOneRequest) {
  MLineObserver first, second, paused;
  for (MLineObserver* o : {&first, &second, &paused}) subject_->Attach(o);
  // Setting a key does not make an observer active. The first two are resumed without asking for a
  // fetch, so Refresh is what starts the poll, and the third stays paused.
  subject_->SetKey(&first, L"sh600000");
  subject_->SetKey(&second, L"sz000001");
  subject_->SetKey(&paused, L"sz300001");
  subject_->SetKey(&paused, L"sz300001");
  subject_->Resume(&first, false);
  subject_->Resume(&second, false);
  subject_->Refresh();
  ASSERT_TRUE(first.WaitForCount(2));
  ASSERT_TRUE(second.WaitForCount(2));
  // One request per poll (the worker may have polled too, 3 s apart while trading).
  EXPECT_GE(service_.RequestCount("/pc/rt/get_day_time"), 1);
  const std::string query = service_.Requests("/pc/rt/get_day_time");
  EXPECT_NE(query.find("sh600000"), std::string::npos);
  EXPECT_NE(query.find("sz000001"), std::string::npos);
  EXPECT_EQ(query.find("sz300001"), std::string::npos) << "a paused observer's key is not polled";
  // Each record holds today only, its own average line.
  std::set<std::wstring> symbols;
  // The first observer holds one key yet receives the records of both polled symbols, so observers
  // have to look at the symbol of a record. The two can come in either order, hence the set.
  for (size_t i = 0; i < 2; ++i) {
    const StockMLineData record = first.At(i);
    symbols.insert(record.symbol);
    ASSERT_EQ(record.days.size(), 1u);
    EXPECT_EQ(record.days.front().minutes.size(), 31u);
  }
  EXPECT_EQ(symbols, (std::set<std::wstring>{L"sh600000", L"sz000001"}));
  for (MLineObserver* o : {&first, &second, &paused}) subject_->Detach(o);
}

TEST_F(StockMLineTest, OneDayGoesToTheCallbackOnly) {
  MLineObserver observer;
  subject_->Attach(&observer);
  std::atomic<int> calls{0};
  std::shared_ptr<MLineDay> got = std::make_shared<MLineDay>();
  std::mutex mutex;
  subject_->FetchMLineOfDay(L"sh600000", 20240104, [&](const MLineDay& day) {
    // The callback runs on another thread. It raises the counter after the copy is complete, so a
    // test that sees 1 finds the whole day in place.
    std::lock_guard<std::mutex> lock(mutex);
    *got = day;
    ++calls;
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return calls == 1; }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(got->date, 20240104u);
    EXPECT_EQ(got->minutes.size(), 241u);
    EXPECT_EQ(got->minutes.back().time, 1500);
  }
  service_.SetFault("/pc/rt/get_day_htime", R"("errno":3,"count":1)");
  subject_->FetchMLineOfDay(L"sh600000", 20240103, [&](const MLineDay&) { ++calls; });
  ASSERT_TRUE(service_.WaitForRequests("/pc/rt/get_day_htime", 2));
  // An arrived request does not mean a handled reply. Only after the tasks have ended is an
  // unchanged call count final, and the callback's reference to the local counter is no longer in
  // use.
  base::TaskManagerInstance().RevokeAllTasks(false);  // the reply has been handled
  EXPECT_EQ(calls, 1) << "a reply error never calls back";
  EXPECT_EQ(observer.Count(), 0u);
  subject_->Detach(&observer);
}

TEST_F(StockMLineTest, UncheckedSymbolsReachNoRequest) {
  MLineObserver observer;
  subject_->Attach(&observer);
  // These symbols hold a quote, a slash and a space, characters that could change the meaning of a
  // request. The date 0 request is the one that still answers, with its empty record.
  subject_->FetchMLine(L"sh60000\"]", 2, 0);
  subject_->FetchMLine(L"../x", 2, 20240104);
  subject_->FetchMLineOfDay(L"sh 60000", 20240104, [](const MLineDay&) {});
  subject_->SetKey(&observer, L"bad/key1");
  // Asks for a fetch on resume, so the malformed key would be requested here if SetKey or the
  // fetch let it through.
  subject_->Resume(&observer, true);
  base::TaskManagerInstance().RevokeAllTasks(false);
  EXPECT_EQ(service_.RequestCount(""), 0);
  EXPECT_EQ(observer.Count(), 1u) << "the empty record of the today request";
  subject_->Detach(&observer);
}

// Through the factory: the market teardown neither waits for a history
// request nor lets a late reply reach the subject or make a service again.
class MLineTeardownTest : public StockMLineTest {
 protected:
  // Runs before the base fixture's destructor, which then deletes subject_. That one was made
  // directly and does not belong to the registry torn down here.
  void TearDown() override {
    DestroyStockMarket();
    base::TaskManagerInstance().RevokeAllTasks(false);
    base::testing::ReopenServiceRegistries();
  }
};

TEST_F(MLineTeardownTest, LateRepliesAfterTheTeardownReachNothing) {
  // The two delays test different things: 300 ms lets the reply arrive shortly after the teardown,
  // and eight seconds would clearly show if the teardown waited for it.
  ASSERT_TRUE(service_.SetFault("/pc/rt/get_day_time", R"("delay_ms":300,"count":1)"));
  ASSERT_TRUE(service_.SetFault("/pc/rt/get_choice_htime", R"("delay_ms":8000,"count":1)"));
  IStockMLine* minutes = GetStockMLine();
  MLineObserver observer;
  minutes->Attach(&observer);
  minutes->FetchMLine(L"sh600000", 1, 0);          // today's reply, late
  minutes->FetchMLine(L"sz000001", 3, 20240104);   // a history request, slow
  // Both requests must be at the service before the teardown starts; otherwise it might cancel
  // them unsent and no late reply would exist.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    return service_.RequestCount("/pc/rt/get_day_time") == 1 && service_.RequestCount("/pc/rt/get_choice_htime") == 1;
  }));
  const auto start = std::chrono::steady_clock::now();
  DestroyStockMarket();
  // Half the held reply's delay: room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000))
      << "the teardown waited for the history request";
  // Taken after the teardown and not assumed to be zero, because the date 0 request has already
  // delivered its empty record. What counts is that the number stays the same.
  const std::size_t seen = observer.Count();
  base::TaskManagerInstance().RevokeAllTasks(false);  // both replies have come and gone
  EXPECT_EQ(seen, observer.Count());
  EXPECT_FALSE(stock::Services().Exists(stock::ServiceSlot::StockCommon));
  EXPECT_EQ(nullptr, GetStockMLine());
}

}  // namespace
