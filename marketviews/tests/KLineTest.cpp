/*
 * Tests the candle chart's data container first and then the controller that feeds it. Generated
 * bars go into the container directly, or through a fake subject that records requests and
 * delivers replies from another thread. Bars are addressed by key: the newest is 0 and older ones
 * count down, so every key moves when a bar is added. Controller replies wait in the event loop,
 * so those tests must run it before they look at the container or the observer's counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ChartFakes.h"
#include "common/TimeUtils.h"
#include "marketviews/KLineController.h"
#include "marketviews/KLineDataContainer.h"
#include "testsupport/QtWait.h"
#include "testsupport/Recorder.h"

namespace {

using charttest::FakeKLine;
using stock::KLineDataContainerImpl;

// Bars dated from `first_date` on consecutive days of March 2016 (or plain
// consecutive numbers beyond), rising by 0.1.
std::vector<KLineItem> MakeBars(int count, uint32_t first_date = 20160301) {
  std::vector<KLineItem> bars;
  for (int i = 0; i < count; ++i) {
    KLineItem bar;
    // Plain integer addition: 360 bars end at 20160660, which is no calendar date but still
    // ascends. Tests that format dates therefore stay within March.
    bar.date = first_date + i;
    bar.preclose = 10 + 0.1 * i;
    bar.open = bar.preclose;
    // Each close equals the next bar's preclose, so the change is 0.1 throughout and bar i closes
    // at 10.1 + 0.1 * i.
    bar.last = bar.preclose + 0.1;
    bar.high = bar.last + 0.05;
    bar.low = bar.open - 0.05;
    bar.vol = 10000 + i * 100;
    bar.amt = 1000.7 + i;
    bar.tr = 0.5;
    bars.push_back(bar);
  }
  return bars;
}

StockKLineData MakeData(const std::wstring& symbol, int count, int period = 1, int rights = 1,
                        uint32_t first_date = 20160301) {
  StockKLineData data;
  data.symbol = symbol;
  data.period = period;
  data.rights = rights;
  data.bars = MakeBars(count, first_date);
  return data;
}

KLineDataContainerImpl* Filled(KLineDataContainerImpl* container, int count) {
  // Symbol and period come first, because Update ignores a reply that does not match what the
  // container was set to.
  container->SetSymbol(L"sh600000");
  container->SetPeriod(1);
  container->Update(MakeData(L"sh600000", count));
  return container;
}

TEST(KLineContainerTest, KeysNameBarsAfterRoundingToWholeNumbers) {
  KLineDataContainerImpl container;
  Filled(&container, 3);  // closes 10.1, 10.2, 10.3
  struct Case {
    double key;
    bool found;
    double close;
  };
  // Three bars hold keys -2 to 0. 0.4 rounds to 0 and -0.6 to -1, while 0.6 rounds to 1 and -2.6
  // to -3, both outside. NaN and -1e300 have no int value, so they must be refused before any
  // conversion to an index.
  for (const Case& c : {Case{0, true, 10.3}, Case{-1, true, 10.2}, Case{-2, true, 10.1}, Case{0.4, true, 10.3},
                        Case{-0.6, true, 10.2}, Case{0.6, false, 0}, Case{-3, false, 0}, Case{-2.6, false, 0},
                        Case{std::nan(""), false, 0}, Case{-1e300, false, 0}}) {
    // No bar closes at -1, so a write to the out argument on a failed lookup would show.
    double close = -1;
    EXPECT_EQ(container.GetClose(c.key, close), c.found) << c.key;
    if (c.found) {
      EXPECT_DOUBLE_EQ(close, c.close) << c.key;
    } else {
      EXPECT_EQ(close, -1) << "out argument untouched at " << c.key;
    }
  }
}

TEST(KLineContainerTest, DatesAndInfoRecord) {
  KLineDataContainerImpl container;
  container.SetSymbol(L"sh600000");
  container.SetPeriod(1);
  // With no bars yet, the getters answer with zero, an empty string or false.
  EXPECT_EQ(container.GetLastClose(), 0);
  EXPECT_TRUE(container.FormatDate(0).isEmpty());
  stock::KLineInfo info;
  EXPECT_FALSE(container.GetInfo(0, info));

  container.Update(MakeData(L"sh600000", 13));  // 2016-03-01 .. 03-13
  // Thirteen bars hold keys -12 to 0, so key -5 is the eighth of March. The axis text carries the
  // short weekday, the info record the long one.
  EXPECT_EQ(container.FormatDate(-5).toStdString(), "2016/03/08/二");
  EXPECT_EQ(container.FormatDate(0).toStdString(), "2016/03/13/日");
  ASSERT_TRUE(container.GetInfo(0, info));
  EXPECT_EQ(info.date.toStdString(), "2016/03/13/周日");
  EXPECT_NEAR(info.change, 0.1, 1e-9);
  // The newest bar is i = 12 with a preclose of 10 + 1.2 = 11.2. The ratio is a plain fraction
  // here, not a percentage.
  EXPECT_NEAR(info.change_ratio, 0.1 / 11.2, 1e-12);
  EXPECT_EQ(info.amount, 1012u);  // 1012.7 truncated
  int year = 0, month = 0, day = 0;
  ASSERT_TRUE(container.GetDate(-12, year, month, day));
  EXPECT_EQ(year * 10000 + month * 100 + day, 20160301);
}

// The info record's amount is whole: truncated, never negative, and held at
// the type's top for a server amount beyond it.
TEST(KLineContainerTest, InfoAmountOfAnyServerAmount) {
  // Converting a double of 2^64 or more, or a negative one, to uint64_t is undefined in C++, so
  // the limits have to be applied before the cast. The rows sit on both sides of that edge.
  const struct {
    double amount;
    uint64_t shown;
  } cases[] = {
      {1012.7, 1012u},
      {-5, 0u},
      {0, 0u},
      {18446744073709549568.0, 18446744073709549568u},  // the largest double below 2^64
      {18446744073709551616.0, UINT64_MAX},
      {2.56737e+151, UINT64_MAX},
      {1.7e308, UINT64_MAX},
  };
  for (const auto& c : cases) {
    KLineDataContainerImpl container;
    container.SetSymbol(L"sh600000");
    container.SetPeriod(1);
    StockKLineData data = MakeData(L"sh600000", 3);
    // The last bar is the newest, which is the one key 0 reads below.
    data.bars.back().amt = c.amount;
    container.Update(data);
    stock::KLineInfo info;
    ASSERT_TRUE(container.GetInfo(0, info));
    EXPECT_EQ(info.amount, c.shown) << c.amount;
  }
}

TEST(KLineContainerTest, WhichUpdatesAreTaken) {
  KLineDataContainerImpl container;
  Filled(&container, 5);  // 03-01 .. 03-05
  // Nine bars against the five held: had the reply been taken, the size would change.
  container.Update(MakeData(L"sh600000", 9, 2));
  EXPECT_EQ(container.GetCandles()->size(), 5) << "another period is ignored";
  container.Update(MakeData(L"sh600001", 9));
  EXPECT_EQ(container.GetCandles()->size(), 5) << "another symbol is ignored";
  // The symbol matches regardless of letter case. This reply runs from 03-02 to 03-06, so the
  // count stays at five and only the date at key 0 shows that the bars were replaced.
  container.Update(MakeData(L"SH600000", 5, 1, 1, 20160302));
  EXPECT_EQ(container.GetCandles()->size(), 5);
  int year = 0, month = 0, day = 0;
  container.GetDate(0, year, month, day);
  EXPECT_EQ(day, 6) << "an equal count replaces the bars";

  container.Update(MakeData(L"sh600000", 0));
  EXPECT_EQ(container.GetCandles()->size(), 5) << "an empty reply is ignored while bars are held";
  // Both bars, 02-01 and 02-02, lie before the oldest one held, so there is nothing to merge.
  container.Update(MakeData(L"sh600000", 2, 1, 1, 20160201));
  EXPECT_EQ(container.GetCandles()->size(), 5) << "a wholly older reply is ignored";

  // A shorter reply that brings today's bar: merged by date.
  StockKLineData today = MakeData(L"sh600000", 2, 1, 1, 20160306);  // replaces 03-06, adds 03-07
  // An odd close marks the added bar. After the merge 03-02 to 03-07 are held, six bars, with 42
  // at key 0 and 03-02 at key -5.
  today.bars[1].last = 42;
  container.Update(today);
  EXPECT_EQ(container.GetCandles()->size(), 6);
  EXPECT_EQ(container.GetLastClose(), 42);
  container.GetDate(-5, year, month, day);
  EXPECT_EQ(day, 2) << "the older history stays";

  container.Clear();
  EXPECT_TRUE(container.GetSymbol().empty());
  // Clearing also empties the symbol, so there is nothing left for the reply to mismatch, and the
  // container takes its symbol from the record.
  container.Update(MakeData(L"sh600000", 0));
  EXPECT_EQ(container.GetSymbol(), L"sh600000") << "after a clear an empty reply is taken";
}

TEST(KLineContainerTest, VolumeBarsAndRangeStatistics) {
  KLineDataContainerImpl container;
  container.SetSymbol(L"sh600000");
  container.SetPeriod(1);
  StockKLineData data = MakeData(L"sh600000", 4);
  // Bars 0 and 3 keep rising, bar 1 is flat and bar 2 falls. That gives three up volume bars but
  // only two rising ones.
  data.bars[1].last = data.bars[1].open;        // unchanged: an up volume bar, neither rising nor falling
  data.bars[2].last = data.bars[2].open - 0.2;  // falling
  container.Update(data);
  EXPECT_EQ(container.GetUpVolumeBars()->size(), 3);
  ASSERT_EQ(container.GetDownVolumeBars()->size(), 1);
  // Bar 2 of four has key 2 - 3 = -1. Its volume of 10200 is drawn divided by 100, as 102.
  EXPECT_EQ(container.GetDownVolumeBars()->constBegin()->key, -1);
  EXPECT_DOUBLE_EQ(container.GetDownVolumeBars()->constBegin()->value, 102);

  stock::KLineRangeStatistics stats;
  // The range is wider than the data on both sides; only keys -3 to 0 exist, so four bars are
  // counted.
  ASSERT_TRUE(container.GetRangeStatistics(QCPRange(-5, 3), stats));
  EXPECT_EQ(stats.count, 4);
  EXPECT_EQ(stats.rising, 2);
  EXPECT_EQ(stats.falling, 1);
  EXPECT_EQ(stats.first_date, 20160301);
  EXPECT_EQ(stats.last_date, 20160304);
  EXPECT_DOUBLE_EQ(stats.volume, (10000 + 10100 + 10200 + 10300) / 100.0);
  // The lower edge -2.4 takes in key -2 but not -3, leaving the bars at -2 and -1.
  ASSERT_TRUE(container.GetRangeStatistics(QCPRange(-2.4, -1), stats));
  EXPECT_EQ(stats.count, 2);
  EXPECT_FALSE(container.GetRangeStatistics(QCPRange(1, 2), stats));
  EXPECT_FALSE(container.GetRangeStatistics(QCPRange(-30, -10), stats)) << "a range older than every bar";
  // Such bounds do not fit an int, so they must be cut to the held keys before they become
  // indexes.
  ASSERT_TRUE(container.GetRangeStatistics(QCPRange(-1e300, 1e300), stats));
  EXPECT_EQ(stats.count, 4);
}

TEST(KLineContainerTest, DateToKeyFindsTheFirstBarOnOrAfterTheDate) {
  KLineDataContainerImpl container;
  container.SetSymbol(L"sh600000");
  container.SetPeriod(1);
  StockKLineData data = MakeData(L"sh600000", 3);
  // Gaps between the dates, as weekends and holidays leave them, let the test ask for a day that
  // has no bar.
  data.bars[0].date = 20160301;
  data.bars[1].date = 20160304;
  data.bars[2].date = 20160307;
  container.Update(data);
  double key = 99;
  // 03-02 has no bar, so the next one, 03-04, answers with key -1.
  ASSERT_TRUE(container.DateToKey(common::DateToTime(20160302, 9, 0, 0), key));
  EXPECT_EQ(key, -1);
  // Only the date counts: 23:00 on 03-01 still finds that day's own bar instead of moving on to
  // 03-04.
  ASSERT_TRUE(container.DateToKey(common::DateToTime(20160301, 23, 0, 0), key));
  EXPECT_EQ(key, -2);
  // A date after the newest bar has no bar on or after it, so the lookup fails.
  EXPECT_FALSE(container.DateToKey(common::DateToTime(20160308, 9, 0, 0), key));
}

TEST(KLineContainerTest, NeedMore) {
  struct Case {
    int bars;
    double lower, upper;
    bool more;
  };
  // The left edge decides against the number of bars held: -250.3 asks for more with 240 bars but
  // is satisfied by 250. An empty container never asks here, even for -400, since it has no
  // history to extend.
  for (const Case& c : {Case{240, -250.3, -130.1, true}, Case{250, -250.3, -130.1, false},
                        Case{240, -180, -100, false}, Case{360, -400, -300, true}, Case{0, -400, 0, false}}) {
    KLineDataContainerImpl container;
    Filled(&container, c.bars);
    EXPECT_EQ(container.NeedMore(QCPRange(c.lower, c.upper)), c.more) << c.bars << " bars, " << c.lower;
  }
}

TEST(KLineContainerTest, IndicatorsAreComputedOncePerChange) {
  KLineDataContainerImpl container;
  container.SetSymbol(L"sh600000");
  container.SetPeriod(1);
  // Without bars the indicators differ: MACD still returns its three named lines with no points,
  // while KD and the quota return no lines at all.
  const std::vector<stock::QuotaSeries> empty_macd = container.GetMACD();
  ASSERT_EQ(empty_macd.size(), 3u);
  EXPECT_EQ(empty_macd[2].name, "MACD");
  EXPECT_TRUE(empty_macd[0].data->isEmpty());
  EXPECT_TRUE(container.GetKD().empty());
  EXPECT_TRUE(container.GetQuota(3).empty());

  container.Update(MakeData(L"sh600000", 30));
  const std::vector<stock::QuotaSeries> first = container.GetBOLL();
  ASSERT_EQ(first.size(), 3u);
  // The first point needs a full window of 20 bars, so 30 bars give 30 - 20 + 1 = 11 points.
  EXPECT_EQ(first[0].data->size(), 11);
  const std::vector<stock::QuotaSeries> again = container.GetBOLL();
  // Comparing the addresses of the line data shows that the cached result was handed out again,
  // which equal sizes would not prove.
  EXPECT_EQ(again[0].data.data(), first[0].data.data()) << "asked twice, computed once";

  container.Update(MakeData(L"sh600000", 31));
  const std::vector<stock::QuotaSeries> next = container.GetBOLL();
  // The first result is still held here, so its memory cannot be reused and a different address
  // does mean new data.
  EXPECT_NE(next[0].data.data(), first[0].data.data());
  EXPECT_EQ(next[0].data->size(), 12);
  // Whoever keeps an old line shares its data with the container, so a change of bars empties it
  // under them. Callers have to ask again after each update.
  EXPECT_TRUE(first[0].data->isEmpty()) << "lines handed out before are emptied";

  const std::vector<stock::QuotaSeries> ma = container.GetMA();
  ASSERT_EQ(ma.size(), 4u);
  // The fourth line averages 30 bars, so 31 bars leave two points.
  EXPECT_EQ(ma[3].data->size(), 2);
  container.Clear();
  EXPECT_TRUE(ma[3].data->isEmpty());
  const std::vector<stock::QuotaSeries> cleared = container.GetMA();
  ASSERT_EQ(cleared.size(), 4u);
  EXPECT_EQ(cleared[3].name, "MA30");
  EXPECT_TRUE(cleared[3].data->isEmpty());
}

// An observer that counts its calls and remembers the bar count it saw.
class CountingObserver : public stock::IKLineObserve {
 public:
  void OnUpdate(stock::KLineDataContainer* container) override {
    ++calls;
    QCPRange range;
    // Keys are one apart, so the distance between the ends is one less than the count: -359 to 0
    // measures 359 and means 360 bars.
    bars = container->GetKeyRange(range) ? static_cast<int>(range.size()) + 1 : 0;
  }
  int calls = 0;
  // Starts at -1, so an observer that was never called differs from one that saw an empty
  // container.
  int bars = -1;
};

TEST(KLineControllerTest, AnObserverDestroyedDuringANotificationIsNotCalled) {
  charttest::ExpectAnObserverDestroyedInAPassIsNotCalled<stock::IKLineObserve, stock::KLineDataContainer,
                                                        stock::KLineController, FakeKLine, CountingObserver>();
}

TEST(KLineControllerTest, RequestsOnceSymbolPeriodAndRightsAreSet) {
  FakeKLine subject;
  stock::KLineController controller(&subject);
  CountingObserver observer;
  controller.Attach(&observer);
  EXPECT_EQ(observer.calls, 1) << "told at once, with the empty container";

  controller.SetSymbol(L"sh600000");
  // A request needs both symbol and period. Rights are not set in this test, and the request goes
  // out with 1.
  EXPECT_TRUE(subject.Requests().empty()) << "no period yet";
  EXPECT_EQ(observer.calls, 2);
  controller.SetPeriod(1);
  ASSERT_EQ(subject.Requests().size(), 1u);
  const charttest::KLineRequest request = subject.Requests()[0];
  EXPECT_EQ(request.symbol, L"sh600000");
  EXPECT_EQ(request.period, 1);
  EXPECT_EQ(request.rights, 1);
  EXPECT_EQ(request.count, 360);
  // Setting the same period again must leave both counts alone, the requests and the
  // notifications.
  const int calls = observer.calls;
  controller.SetPeriod(1);
  EXPECT_EQ(subject.Requests().size(), 1u) << "the same period again asks nothing";
  EXPECT_EQ(observer.calls, calls);
  controller.SetSymbol(L"sh600000");
  EXPECT_EQ(subject.Requests().size(), 2u) << "the same symbol again reloads";
  // The observer is declared after the controller and is destroyed before it, so it has to be
  // taken off the list first.
  controller.Detach(&observer);
}

TEST(KLineControllerTest, KeepsOnlyRepliesToItsOwnRequest) {
  FakeKLine subject;
  stock::KLineController controller(&subject);
  CountingObserver observer;
  controller.Attach(&observer);
  // Set before the symbol and period, so that the request they trigger already carries rights 2.
  controller.SetRights(2);
  controller.SetSymbol(L"sh600000");
  controller.SetPeriod(1);
  // Running the queue now keeps this first notification out of the counts compared below.
  charttest::RunPosted();  // the empty record

  struct Case {
    std::wstring symbol;
    int period, rights;
    bool taken;
  };
  // Dropped cases first: each taken one would raise the held count.
  for (const Case& c : {Case{L"sh600001", 1, 2, false}, Case{L"sh600000", 1, 1, false},
                        Case{L"sh600000", 2, 2, false}, Case{L"SH600000", 1, 2, true}}) {
    // Taken anew for each row, so that only this row's reply can raise it.
    const int calls = observer.calls;
    subject.DeliverFromThread(MakeData(c.symbol, 360, c.period, c.rights));
    if (c.taken) {
      ASSERT_TRUE(testsupport::QtWaitFor([&] { return observer.calls > calls; }));
      EXPECT_EQ(observer.bars, 360);
    } else {
      // The queue has to run first; otherwise an unchanged count could just mean that the reply is
      // still waiting.
      charttest::RunPosted();
      EXPECT_EQ(observer.calls, calls);
    }
  }
  controller.Detach(&observer);
}

TEST(KLineControllerTest, LogsEveryReplyItIsGivenTheDroppedOnesToo) {
  InitLog(L"Hollorin", L"Quorvane", L"klinetest");
  FakeKLine subject;
  stock::KLineController controller(&subject);
  controller.SetSymbol(L"sh600000");
  controller.SetPeriod(1);  // the subject answers at once with an empty record
  // The setup above already logs, so the check below counts from this baseline and not from zero.
  const int before = testsupport::CountInLog(L"StockController::OnUpdate");
  EXPECT_GE(before, 1);
  controller.OnUpdate(MakeData(L"sh600001", 3));
  controller.OnUpdate(MakeData(L"sh600000", 3));
  charttest::RunPosted();
  // One reply for another symbol and one that matches: both are logged, although only the second
  // can be kept.
  EXPECT_EQ(testsupport::CountInLog(L"StockController::OnUpdate"), before + 2);
  CloseProgramLog();
}

TEST(KLineControllerTest, LazyHistoryPerController) {
  FakeKLine subject;
  stock::KLineController first(&subject), second(&subject);
  for (stock::KLineController* controller : {&first, &second}) {
    controller->SetSymbol(L"sh600000");
    controller->SetPeriod(1);
  }
  subject.DeliverFromThread(MakeData(L"sh600000", 360));
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return first.Container()->GetCandles()->size() == 360 && second.Container()->GetCandles()->size() == 360;
  }));
  const size_t before = subject.Requests().size();
  // 360 bars reach back to key -359, so a left edge of -400 runs past them. The next request asks
  // for 120 bars more, 480.
  const QCPRange range(-400, -280);
  first.OnUpdate(range);
  first.OnUpdate(range);
  second.OnUpdate(range);  // the first's range does not block the second
  const std::vector<charttest::KLineRequest> requests = subject.Requests();
  // Three calls make two requests: the first controller's repeated range is dropped, and the
  // second controller keeps its own memory of what it asked for.
  ASSERT_EQ(requests.size(), before + 2);
  EXPECT_EQ(requests[before].count, 480);
  EXPECT_EQ(requests[before + 1].count, 480);

  // Starting over forgets the range: the same range asks again once bars are back.
  first.SetSymbol(L"sh600000");
  // The raised count of 480 is forgotten along with the range, so the reload starts from 360
  // again.
  EXPECT_EQ(first.RequestCount(), 360);
  subject.DeliverFromThread(MakeData(L"sh600000", 360));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return first.Container()->GetCandles()->size() == 360; }));
  const size_t later = subject.Requests().size();
  first.OnUpdate(range);
  ASSERT_EQ(subject.Requests().size(), later + 1);
  EXPECT_EQ(subject.Requests().back().count, 480);
}

TEST(KLineControllerTest, ADestroyedControllersQueuedReplyTouchesNothing) {
  FakeKLine subject;
  CountingObserver observer;
  auto controller = std::make_unique<stock::KLineController>(&subject);
  controller->Attach(&observer);
  controller->SetSymbol(L"sh600000");
  controller->SetPeriod(1);
  charttest::RunPosted();
  const int calls = observer.calls;
  subject.DeliverFromThread(MakeData(L"sh600000", 360));  // queued, not yet run
  // Destroyed while its reply is still queued, and with the observer still attached, so running
  // that reply would show in the observer's count.
  controller.reset();
  // A new controller may take the dead one's address; it must not get the reply either.
  stock::KLineController next(&subject);
  CountingObserver next_observer;
  next.Attach(&next_observer);
  // Same symbol and period as the dead controller, so the queued reply would pass the matching
  // test. Only knowing whom it was posted for can keep it out.
  next.SetSymbol(L"sh600000");
  next.SetPeriod(1);
  charttest::RunPosted();
  EXPECT_EQ(observer.calls, calls);
  EXPECT_EQ(next.Container()->GetCandles()->size(), 0);
  next.Detach(&next_observer);
}

}  // namespace
