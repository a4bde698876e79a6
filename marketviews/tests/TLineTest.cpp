/*
 * Tests the minute chart: a container that lays several trading days on one key axis, and the
 * controller that requests and delivers them. A day takes 242 slots, the newest day's 15:00 is key
 * 0, and a minute's key follows from its time and not from its position in the delivery. Updates
 * append, rebuild or merge by date, and marked prices show which of these happened. In the
 * controller tests deliveries are queued, so the event loop must run before results are compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChartFakes.h"
#include "marketviews/TLineController.h"
#include "marketviews/TLineDataContainer.h"
#include "testsupport/QtWait.h"
#include "testsupport/Recorder.h"

namespace {

using charttest::FakeMLine;
using stock::TLineDataContainerImpl;

// The HHMM times of the 242 slots of a trading day.
std::vector<int> SessionTimes() {
  std::vector<int> times;
  // Both ends are included, so each half of the day gives 121 minutes and the day 242. Minute 570
  // becomes 570 / 60 * 100 + 30 = 930.
  for (int m = 9 * 60 + 30; m <= 11 * 60 + 30; ++m) times.push_back(m / 60 * 100 + m % 60);
  for (int m = 13 * 60; m <= 15 * 60; ++m) times.push_back(m / 60 * 100 + m % 60);
  return times;
}

// A day of `count` minutes from 09:30; prices are date-tagged so days differ.
MLineDay MakeDay(uint32_t date, int count = 242) {
  MLineDay day;
  day.date = date;
  day.preclose = 10;
  const std::vector<int> times = SessionTimes();
  // The count must not exceed 242, since the times are indexed without a check.
  for (int i = 0; i < count; ++i) {
    MLineItem minute;
    minute.time = times[i];
    // The whole part is the day of the month and the decimals are the slot: 15:00 on the 17th is
    // 17.241.
    minute.price = (date % 100) + i / 1000.0;
    minute.volume = 12345;
    minute.amount = 1234.9;
    minute.rising = i % 2 == 0;
    minute.average = minute.price;
    minute.qrr = 1.5;
    day.minutes.push_back(minute);
  }
  return day;
}

TEST(TLineContainerTest, ThreeDaysOnOneKeyAxis) {
  TLineDataContainerImpl container;
  container.SetMode(1);
  // The newest day takes keys -241 to 0, the one before it -483 to -242, and the oldest -725 to
  // -484.
  container.Update({MakeDay(20240515), MakeDay(20240516), MakeDay(20240517)});
  EXPECT_EQ(container.GetPriceGraph()->size(), 726);
  double first = 0, last = 0;
  ASSERT_TRUE(container.GetKeyRange(first, last));
  EXPECT_EQ(first, -725);
  EXPECT_EQ(last, 0);
  // Mode 1 shows one day although three are held, with half a slot of margin at either end.
  EXPECT_EQ(container.GetXRange().lower, -241.5);
  EXPECT_EQ(container.GetXRange().upper, 0.5);

  std::vector<double> ticks;
  std::vector<QString> labels;
  container.GetDayLabels(ticks, &labels);
  // Each tick marks a day's 09:30, newest day first, in steps of 242.
  EXPECT_EQ(ticks, (std::vector<double>{-241, -483, -725}));
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].toStdString(), "05/17");
  EXPECT_EQ(labels[2].toStdString(), "05/15");

  struct Case {
    double key;
    bool found;
    const char* time;
    double price;
  };
  // Key -242 is one step left of the newest 09:30 and so is the previous day's 15:00, 16.241. 0.6
  // rounds to 1 and lies past the end, as -726 does on the other side.
  for (const Case& c : {Case{-242, true, "15:00", 16.241}, Case{0.4, true, "15:00", 17.241},
                        Case{0.6, false, "", 0}, Case{-241, true, "09:30", 17.0}, Case{-726, false, "", 0}}) {
    double price = 0;
    EXPECT_EQ(container.GetPrice(c.key, price), c.found) << c.key;
    if (c.found) {
      EXPECT_DOUBLE_EQ(price, c.price) << c.key;
    }
    EXPECT_EQ(container.FormatTime(c.key).toStdString(), c.time) << c.key;
  }
  stock::TLineInfo info;
  ASSERT_TRUE(container.GetInfo(-300, info));
  EXPECT_EQ(info.amount, 1234u);
  EXPECT_EQ(info.volume, 12345u);
  // The drawn volume is divided by 100 and cut to a whole number, 12345 to 123, while the info
  // record above keeps the full 12345.
  EXPECT_EQ(container.GetUpVolumeBars()->constBegin()->value, 123);
  EXPECT_EQ(container.GetUpVolumeBars()->size() + container.GetDownVolumeBars()->size(), 726);
}

// The info record's amount is whole: truncated, never negative, and held at
// the type's top for a server amount beyond it.
TEST(TLineContainerTest, InfoAmountOfAnyServerAmount) {
  // Values at or above 2^64 and negative ones cannot be cast to uint64_t with a defined result, so
  // they have to be limited first.
  const struct {
    double amount;
    uint64_t shown;
  } cases[] = {
      {1234.9, 1234u},
      {-5, 0u},
      {18446744073709549568.0, 18446744073709549568u},  // the largest double below 2^64
      {18446744073709551616.0, UINT64_MAX},
      {1.7e308, UINT64_MAX},
  };
  for (const auto& c : cases) {
    MLineDay day = MakeDay(20240517, 1);
    day.minutes.front().amount = c.amount;
    TLineDataContainerImpl container;
    container.Update({day});
    stock::TLineInfo info;
    // The only minute is 09:30, and it sits at -241 even though nothing follows it.
    ASSERT_TRUE(container.GetInfo(-241, info));
    EXPECT_EQ(info.amount, c.shown) << c.amount;
  }
}

TEST(TLineContainerTest, AGapStillFindsEveryDrawnMinute) {
  MLineDay day = MakeDay(20240517, 60);
  // Five of the 60 minutes go, so 55 remain to be drawn. From here on a minute's position in the
  // vector no longer equals its slot.
  day.minutes.erase(day.minutes.begin() + 3, day.minutes.begin() + 8);  // 09:33 .. 09:37 missing
  MLineItem early;
  early.time = 925;  // before the session: never drawn
  day.minutes.insert(day.minutes.begin(), early);
  TLineDataContainerImpl container;
  container.Update({MakeDay(20240516), day});
  const auto prices = container.GetPriceGraph();
  ASSERT_EQ(prices->size(), 242 + 55);
  for (auto it = prices->constBegin(); it != prices->constEnd(); ++it) {
    double price = 0;
    // Looks up every drawn key, so a lookup that took the slot for a vector position would fail
    // after the gap.
    ASSERT_TRUE(container.GetPrice(it->key, price)) << it->key;
    EXPECT_EQ(price, it->value) << it->key;
  }
  double price = 0;
  EXPECT_FALSE(container.GetPrice(-241 + 4, price)) << "09:34 is missing";
}

TEST(TLineContainerTest, LiveMinutesAppendAndMoreRebuild) {
  TLineDataContainerImpl container;
  container.Update({MakeDay(20240516), MakeDay(20240517, 100)});
  ASSERT_EQ(container.GetPriceGraph()->size(), 342);

  // One more minute: the drawn days stay as drawn (an old minute changed in
  // the delivery keeps its drawn value), the last one is redrawn.
  MLineDay yesterday = MakeDay(20240516);
  // A marker price on an old minute: it appears in the graph only if everything is drawn again.
  yesterday.minutes[0].price = 99;
  MLineDay today = MakeDay(20240517, 101);
  // Slot 99 was the last one drawn by the first update and may still have been changing, so its
  // new price has to replace the drawn one.
  today.minutes[99].price = 77;
  container.Update({yesterday, today});
  EXPECT_EQ(container.GetPriceGraph()->size(), 343);
  EXPECT_EQ(container.GetPriceGraph()->at(0)->value, 16) << "drawn points kept, not rebuilt";
  double price = 0;
  ASSERT_TRUE(container.GetPrice(-241 + 99, price));
  EXPECT_EQ(price, 77);
  // The previous day fills positions 0 to 241, so slot 99 of today is 242 + 99 = 341.
  EXPECT_EQ(container.GetPriceGraph()->at(341)->value, 77) << "the last drawn minute is redrawn";

  // Three more: everything is drawn again.
  container.Update({yesterday, MakeDay(20240517, 104)});
  EXPECT_EQ(container.GetPriceGraph()->size(), 346);
  // The marker shows now, which proves a full rebuild.
  EXPECT_EQ(container.GetPriceGraph()->at(0)->value, 99);
}

TEST(TLineContainerTest, ANewDayIsMergedByDate) {
  TLineDataContainerImpl container;
  std::list<MLineDay> ten;
  for (uint32_t d = 1; d <= 10; ++d) ten.push_back(MakeDay(20240500 + d));
  container.Update(ten);
  ASSERT_EQ(container.Days().size(), 10u);

  // Ten days are the most that are held here: adding the 11th pushes out the 1st, and the single
  // day delivered does not replace the others.
  container.Update({MakeDay(20240511, 1)});  // the next day's first minute
  ASSERT_EQ(container.Days().size(), 10u);
  EXPECT_EQ(container.Days().front().date, 20240502u);
  EXPECT_EQ(container.Days()[8].date, 20240510u) << "yesterday stays";
  EXPECT_EQ(container.Days().back().date, 20240511u);
  EXPECT_EQ(container.GetPriceGraph()->size(), 9 * 242 + 1);
  double price = 0;
  ASSERT_TRUE(container.GetPrice(-242, price));
  EXPECT_DOUBLE_EQ(price, 10.241) << "yesterday's 15:00 moved one day left";

  // An equal-count poll of two days where the newer is new: also merged.
  TLineDataContainerImpl two;
  two.Update({MakeDay(20240509), MakeDay(20240510)});
  // Both deliveries have two days, so the count alone cannot show that something is new. Merging
  // by date keeps the 9th, updates the 10th and adds the 11th.
  two.Update({MakeDay(20240510), MakeDay(20240511, 3)});
  ASSERT_EQ(two.Days().size(), 3u);
  EXPECT_EQ(two.Days()[1].date, 20240510u);
  EXPECT_EQ(two.GetPriceGraph()->size(), 242 * 2 + 3);

  two.Update({});
  EXPECT_EQ(two.Days().size(), 3u) << "an empty delivery changes nothing";
}

TEST(TLineContainerTest, DayCounts) {
  struct Case {
    int mode, delta, days;
  };
  // Mode 2 starts at five days, and the result is held between 1 and 10. Mode 1 goes from one day
  // to two, while mode 0 stays at one whatever the change.
  for (const Case& c : {Case{2, 20, 10}, Case{2, -20, 1}, Case{1, 1, 2}, Case{0, 5, 1}}) {
    TLineDataContainerImpl container;
    container.SetMode(c.mode);
    EXPECT_EQ(container.ChangeDays(c.delta), c.days) << c.mode << " " << c.delta;
  }
  TLineDataContainerImpl container;
  EXPECT_EQ(container.SetMode(2), 5);
  EXPECT_EQ(container.GetXRange().lower, 0.5 - 242 * 5);
}

class CountingTimeLineObserver : public stock::ITimeLineObserve {
 public:
  void OnUpdate(stock::TLineDataContainer* container) override {
    ++calls;
    points = container->GetPriceGraph()->size();
  }
  int calls = 0;
  int points = -1;
};

TEST(TLineControllerTest, AnObserverDestroyedDuringANotificationIsNotCalled) {
  charttest::ExpectAnObserverDestroyedInAPassIsNotCalled<stock::ITimeLineObserve, stock::TLineDataContainer,
                                                        stock::TLineController, FakeMLine, CountingTimeLineObserver>();
}

TEST(TLineControllerTest, FetchMoreAsksForOneOrTenDays) {
  struct Case {
    int mode;
    int change;  // ChangeDays before FetchMore
    const wchar_t* symbol;
    int days;  // 0: no request
  };
  // One shown day asks for one, more than one asks for ten. Mode 0 and an empty symbol ask for
  // nothing.
  for (const Case& c : {Case{1, 0, L"sh600000", 1}, Case{1, 1, L"sh600000", 10}, Case{2, 0, L"sh600000", 10},
                        Case{0, 0, L"sh600000", 0}, Case{1, 0, L"", 0}}) {
    FakeMLine subject;
    stock::TLineController controller(&subject);
    controller.SetSymbol(c.symbol);
    controller.SetMode(c.mode);
    if (c.change) controller.ChangeDays(c.change);
    // The setup calls may already have sent requests, so only what FetchMore adds is counted.
    const size_t before = subject.Requests().size();
    controller.FetchMore();
    const std::vector<charttest::MLineRequest> requests = subject.Requests();
    if (c.days == 0) {
      // Stricter than the other branch: the setup calls must not have asked for anything either.
      EXPECT_TRUE(requests.empty()) << c.mode;
    } else {
      ASSERT_EQ(requests.size(), before + 1) << c.mode;
      EXPECT_EQ(requests.back().days, c.days) << c.mode << " " << c.change;
      EXPECT_EQ(requests.back().date, 0);
    }
  }
}

TEST(TLineControllerTest, ANewSymbolTimesEachStepInTheLog) {
  InitLog(L"Hollorin", L"Quorvane", L"tlinetest");
  FakeMLine subject;
  stock::TLineController controller(&subject);
  controller.SetMode(1);
  controller.SetSymbol(L"sh600000");
  const std::wstring log = testsupport::LogText();
  size_t at = 0;
  for (const wchar_t* step : {L"m_datas->Clear:", L"UpdateImpl:", L"SetTimerTarget:", L"TFetchMore:"}) {
    // Searching on from the previous hit checks the order of the steps as well as their presence.
    const size_t found = log.find(step, at);
    ASSERT_NE(found, std::wstring::npos) << QString::fromWCharArray(step).toStdString();
    at = found;
  }
  CloseProgramLog();
}

TEST(TLineControllerTest, DeliveriesFromAnotherThread) {
  FakeMLine subject;
  stock::TLineController controller(&subject);
  CountingTimeLineObserver observer;
  controller.Attach(&observer);
  EXPECT_EQ(observer.calls, 1);
  controller.SetMode(1);
  controller.SetSymbol(L"sh600000");
  // Setting the mode without a symbol sends nothing, so the one request comes from SetSymbol.
  ASSERT_EQ(subject.Requests().size(), 1u);
  EXPECT_EQ(subject.Requests()[0].days, 1);

  StockMLineData data;
  // Differs from the controller's symbol only in letter case and must still be accepted.
  data.symbol = L"SH600000";
  data.days = {MakeDay(20240517, 30)};
  const int calls = observer.calls;
  subject.DeliverFromThread(data);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return observer.calls > calls; }));
  EXPECT_EQ(observer.points, 30);

  // Posted for the old symbol, run after the switch: dropped.
  data.symbol = L"sh600000";
  subject.DeliverFromThread(data);
  controller.SetSymbol(L"sz000001");
  charttest::RunPosted();
  EXPECT_EQ(controller.Container()->GetPriceGraph()->size(), 0);

  const int before = observer.calls;
  const size_t requests = subject.Requests().size();
  // One day is already the minimum: the observer is told, but no new data is needed.
  controller.ChangeDays(-1);
  EXPECT_EQ(observer.calls, before + 1);
  EXPECT_EQ(subject.Requests().size(), requests);
  // Going from one day to two needs older days, so a request follows.
  controller.ChangeDays(1);
  EXPECT_EQ(observer.calls, before + 2);
  EXPECT_EQ(subject.Requests().size(), requests + 1);
  controller.SetOption(4);
  // The repeated option sends nothing; the two calls together add one request.
  controller.SetOption(4);
  EXPECT_EQ(subject.Requests().size(), requests + 2);

  StockMLineData empty;
  empty.symbol = L"sz000001";
  subject.DeliverFromThread(empty);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return observer.calls > before + 2; })) << "an empty delivery still tells";
  controller.Detach(&observer);
}

TEST(TLineControllerTest, ADestroyedControllersQueuedDeliveryTouchesNothing) {
  FakeMLine subject;
  CountingTimeLineObserver observer;
  auto controller = std::make_unique<stock::TLineController>(&subject);
  controller->Attach(&observer);
  controller->SetSymbol(L"sh600000");
  StockMLineData data;
  data.symbol = L"sh600000";
  data.days = {MakeDay(20240517, 30)};
  const int calls = observer.calls;
  subject.DeliverFromThread(data);
  // The delivery is still queued and the observer still attached, so any late call would raise the
  // count.
  controller.reset();
  charttest::RunPosted();
  EXPECT_EQ(observer.calls, calls);
}

}  // namespace
