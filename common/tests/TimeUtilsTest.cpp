// Runs under TZ=America/New_York and again under TZ=Asia/Shanghai: every
// answer is China time whatever the machine zone.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

#include "common/TestHooks.h"
#include "common/TimeUtils.h"

namespace {

// The value counts milliseconds: the tests below add 2000 to move the server clock by 2 s. It is
// atomic because the torn-pair test stores it in one thread while others read it, directly and
// through FakeTick.
std::atomic<std::uint64_t> g_tick{1000000};
std::uint64_t FakeTick() { return g_tick.load(); }

// The tick source is set for the whole process, not per test object, so TearDown must take
// FakeTick out again or later tests would run on a tick that stands still.
class ServerClockTest : public ::testing::Test {
 protected:
  void SetUp() override { common::testing::SetServerClockTickForTest(&FakeTick); }
  void TearDown() override { common::testing::SetServerClockTickForTest(nullptr); }
};

}  // namespace

TEST(TimeUtils, AnalyzeDate) {
  int y, m, d;
  common::AnalyzeDate(20161231, y, m, d);
  EXPECT_EQ(y, 2016);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 31);
}

TEST(TimeUtils, DateToTimeIsChinaTime) {
  // 2016-12-30 09:30 in Shanghai is 01:30 UTC.
  EXPECT_EQ(common::DateToTime(20161230, 9, 30, 0), 1483061400);
  // China is eight hours ahead of UTC, so 08:00 there on the first day is second 0 of the epoch.
  EXPECT_EQ(common::DateToTime(19700101, 8, 0, 0), 0);
  EXPECT_EQ(common::TimeToDate(1483061400), 20161230ul);
  // 2016-12-30 20:00 UTC is already the 31st in China.
  EXPECT_EQ(common::TimeToDate(1483128000), 20161231ul);
}

TEST(TimeUtils, DateToTimeNormalisesFields) {
  // Fields out of range carry over instead of failing: day 0 is the last day of the month before,
  // month 13 is January of the next year, and second 60 after 23:59 is the next midnight.
  EXPECT_EQ(common::DateToTime(20160100, 0, 0, 0), common::DateToTime(20151231, 0, 0, 0));
  EXPECT_EQ(common::DateToTime(20161301, 0, 0, 0), common::DateToTime(20170101, 0, 0, 0));
  EXPECT_EQ(common::DateToTime(20161231, 23, 59, 60), common::DateToTime(20170101, 0, 0, 0));
}

TEST(TimeUtils, DateRoundTripsAtEndOfDay) {
  // The dates sit on edges: a leap day, the day after one, both sides of a new year, and
  // 2038-01-19, whose last second in China lies beyond a signed 32-bit count of seconds.
  for (unsigned long d : {20160229ul, 20161231ul, 20170101ul, 20200301ul, 20380119ul, 19991231ul}) {
    EXPECT_EQ(common::TimeToDate(common::DateToTime(d, 23, 59, 59)), d);
    EXPECT_EQ(common::TimeToDate(common::DateToTime(d, 0, 0, 0)), d);
  }
}

TEST(TimeUtils, TimeToFieldsGivesChinaClock) {
  common::ClockFields f;
  ASSERT_TRUE(common::TimeToFields(common::DateToTime(20161231, 15, 1, 2), f));
  EXPECT_EQ(f.hour, 15);
  EXPECT_EQ(f.minute, 1);
  EXPECT_EQ(f.second, 2);
  EXPECT_EQ(f.weekday, 6);  // Saturday
}

TEST(TimeUtils, TimesBeyondTheCalendarHaveNoClock) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // The first two overflow once the China offset is added, the second of them by exactly one. The
  // minimum does not overflow, but its year is hundreds of billions back, far outside an int.
  for (const std::int64_t time : {max, max - common::kChinaUtcOffsetSeconds + 1, std::numeric_limits<std::int64_t>::min()}) {
    SCOPED_TRACE(time);
    common::ClockFields f;
    EXPECT_FALSE(common::TimeToFields(time, f));
    EXPECT_EQ(common::TimeToDate(time), 0ul);
    EXPECT_EQ(common::FormatTime(time, L"%Y"), L"");
  }
}

TEST(TimeUtils, IsSameWeek) {
  EXPECT_TRUE(common::IsSameWeek(20161225, 20161231));   // Sunday and Saturday
  // One day apart is still two weeks, since a week runs from Sunday to Saturday.
  EXPECT_FALSE(common::IsSameWeek(20161231, 20170101));  // next Sunday
  EXPECT_TRUE(common::IsSameWeek(20161228, 20161228));
  EXPECT_TRUE(common::IsSameWeek(20170101, 20170107));
}

TEST(TimeUtils, FormatTime) {
  const std::int64_t t = common::DateToTime(20161231, 9, 30, 0);
  EXPECT_EQ(common::FormatTime(t, L"%m/%d %H:%M"), L"12/31 09:30");
  EXPECT_EQ(common::FormatTime(t, L"%Y-%m-%d %H:%M:%S %z"), L"2016-12-31 09:30:00 +0800");
  // 36 characters do not fit.
  EXPECT_EQ(common::FormatTime(t, L"%Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S"), L"");
  // 14 + 14 + 4 = 32 characters still come back whole, while the format before it makes 19 + 1 +
  // 19 = 39 and gives an empty text, so the limit lies between the two.
  EXPECT_EQ(common::FormatTime(t, L"%Y%m%d%H%M%S%Y%m%d%H%M%S%Y"), L"20161231093000201612310930002016");
}

TEST_F(ServerClockTest, FollowsSystemClockBeforeSync) {
  // The system clock is read on both sides of the call, so a second that ticks over in between
  // cannot fail the test.
  const std::int64_t before = std::time(nullptr);
  const std::int64_t server = common::GetCurrentServerTime();
  const std::int64_t after = std::time(nullptr);
  EXPECT_GE(server, before);
  EXPECT_LE(server, after);
  EXPECT_GT(common::GetCurrentServerDate(), 20200101ul);
}

TEST_F(ServerClockTest, RunsOnFromSynchronisation) {
  const std::int64_t T = common::DateToTime(20161230, 9, 14, 59);
  common::SyncServerTime(T);
  EXPECT_EQ(common::GetCurrentServerTime(), T);
  // Parts of a second are cut off, not rounded: 1999 ms after the sync is T + 1, and one more
  // millisecond makes it T + 2.
  g_tick += 1999;
  EXPECT_EQ(common::GetCurrentServerTime(), T + 1);
  g_tick += 1;
  EXPECT_EQ(common::GetCurrentServerTime(), T + 2);
  EXPECT_EQ(common::GetCurrentServerDate(), 20161230ul);
  // The clock stands at 09:15:01 here, so 15 hours more lead to 00:15:01 on the 31st, and the date
  // has to change with no new sync.
  g_tick += 15 * 3600 * 1000ull;
  EXPECT_EQ(common::GetCurrentServerDate(), 20161231ul);
}

TEST_F(ServerClockTest, MoveTimeRelativeNow) {
  common::SyncServerTime(common::DateToTime(20161231, 12, 0, 0));
  // The arguments are years, months and days, and the result is midnight of the day reached: the
  // noon of the sync is dropped.
  EXPECT_EQ(common::MoveTimeRelativeNow(0, 0, 0), common::DateToTime(20161231, 0, 0, 0));
  EXPECT_EQ(common::MoveTimeRelativeNow(0, 0, -1), common::DateToTime(20161230, 0, 0, 0));
  EXPECT_EQ(common::MoveTimeRelativeNow(0, 1, 0), common::DateToTime(20170131, 0, 0, 0));
  EXPECT_EQ(common::MoveTimeRelativeNow(-1, 0, 0), common::DateToTime(20151231, 0, 0, 0));
}

TEST_F(ServerClockTest, ReadersNeverSeeATornPair) {
  // Every sync moves the base by 1000 s and the tick by 1000 s together, so a
  // consistent reading is always 5000 + tick / 1000.  A base read with the
  // other sync's tick is 1000 s off.
  constexpr std::uint64_t kStepMs = 1000 * 1000;
  // The tick must be 0 before the first sync, so that base 5000 is paired with tick 0 and the
  // formula holds from the start.
  g_tick = 0;
  common::SyncServerTime(5000);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<long> reads{0};
  // Writes go on while the readers make their first 30 000 reads.
  std::thread writer([&] {
    // The second bound ends the loop even if the readers never reach their count, so the test
    // cannot hang here.
    for (std::uint64_t i = 1; reads < 30000 && i < 100000000; ++i) {
      // The tick moves first, then the base. Between the two a reader gets the old base plus 1000
      // s of elapsed tick, which is the same time as after the sync, so every moment has a right
      // answer.
      g_tick = i * kStepMs;
      common::SyncServerTime(5000 + static_cast<std::int64_t>(i) * 1000);
    }
    stop = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        // The tick only grows, so the one used inside the call lies between these two readings,
        // and a consistent time must lie between the times they stand for.
        const std::uint64_t before = g_tick;
        const std::int64_t t = common::GetCurrentServerTime();
        const std::uint64_t after = g_tick;
        if (t < 5000 + static_cast<std::int64_t>(before / 1000) || t > 5000 + static_cast<std::int64_t>(after / 1000))
          ++wrong;
        ++reads;
      }
    });
  }
  // The writer is joined first because it sets stop, without which the readers would not end.
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

TEST(TimeUtils, SetWindowTopCallsTheHook) {
  int window = 0;
  void* seen = nullptr;
  common::SetWindowTop(&window);  // no hook: nothing happens
  common::SetWindowTopHook([&](void* w) { seen = w; });
  common::SetWindowTop(&window);
  EXPECT_EQ(seen, &window);
  // The hook refers to the local variable seen, so it must be gone before this function returns.
  common::SetWindowTopHook(nullptr);
}
