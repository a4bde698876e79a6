/*
 * Supplies the GUI tests with event-loop waits, scroll checks, sample data, access to the program
 * log and a server clock that stands still. The fakes' answers run on a thread of their own that
 * is joined before the call returns, so the callback has finished by then, but anything it posted
 * to the GUI thread still needs WaitGui. InitGuiThread must run on the test's GUI thread, and
 * OpenLog before the log is searched.
 */
#include "ShellTestSupport.h"

#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QScrollBar>
#include <QStringList>

#include "base/MainThread.h"
#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "common/TestHooks.h"
#include "common/TimeUtils.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"

namespace shelltest {

// The first caller's thread becomes the main thread for the rest of the process; later calls
// change nothing.
void InitGuiThread() {
  static bool done = false;
  if (done) return;
  done = true;
  base::SetMainThreadId(base::CurrentThreadId());
}

QString ClientSkin() {
  QFile skin(":/skins/Resources/classic_skin.qss");
  if (!skin.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(skin.readAll());
}

bool WaitGui(const std::function<bool()>& condition) {
  // Generous: a loaded machine under a sanitizer can take seconds to lay out a window.
  return testsupport::QtWaitFor(condition);
}

void ScrollCheckingEachStep(QScrollBar* bar, int step, const std::function<QStringList()>& wrong) {
  // The sign of the step picks the end to reach, so the step must not be 0.
  const auto atEnd = [&] { return step > 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum(); };
  // The range may grow as rows are measured on the way: a bound, not a count.
  for (int guard = 0; !atEnd() && guard < 5000; ++guard) {
    // setValue clamps to the range, so the last step may be shorter than the others.
    bar->setValue(bar->value() + step);
    QStringList shown;
    // The list is kept outside the lambda so that a failed wait can report what was still wrong at
    // the end.
    EXPECT_TRUE(WaitGui([&] {
      shown = wrong();
      return shown.isEmpty();
    })) << "at " << bar->value() << ": " << shown.join(',').toStdString();
  }
}

void ScrollDownRangeNeverShrinks(QScrollBar* bar, int step) {
  int range = bar->maximum();
  for (int guard = 0; bar->value() < bar->maximum() && guard < 5000; ++guard) {
    bar->setValue(bar->value() + step);
    // Handling one round of events can post more, such as a new layout, so several rounds follow
    // each step.
    for (int turn = 0; turn < 3; ++turn) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      ASSERT_GE(bar->maximum(), range) << "at " << bar->value() << ", step " << step;
      // Each round is compared with the one before, so growth followed by a partial loss also
      // fails.
      range = bar->maximum();
    }
  }
}

std::list<TelegraphItem> VariedFlashes(int count, int firstId, uint64_t newest) {
  const std::wstring texts[] = {
      L"short",
      L"【快讯】央行今日开展逆回购操作，市场流动性总体保持合理充裕，多家机构认为年末资金面平稳跨年的概率较高，"
      L"债市情绪回暖。",
      L"Several rather long English words like internationalization and telecommunications wrap only at their ends",
      L"详情见<a href=\"http://127.0.0.1/x\">链接</a>，另有<b>标签</b>以文字显示 &amp; 之类的符号",
      L"",
      L"数字1234567890与English混排的一条快讯，长度中等。",
  };
  std::list<TelegraphItem> flashes;
  // The texts repeat in turn: with six of them, flash 4 is the empty one and flash 6 is short
  // again.
  for (int i = 0; i < count; ++i)
    flashes.push_back(Flash(firstId + i, newest - 60ull * i, texts[i % (sizeof texts / sizeof texts[0])]));
  return flashes;
}

void OpenLog() { InitLog(L"Hollorin", L"Quorvane", L"ShellTest"); }

std::wstring Log() {
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
}

bool LogHas(const std::wstring& text) {
  // Reads the whole file again every 20 ms until the text turns up or the time runs out.
  return testsupport::WaitFor([&] { return Log().find(text) != std::wstring::npos; }, testsupport::WaitLimit(),
                              std::chrono::milliseconds(20));
}

void CloseLog() { CloseProgramLog(); }

void FakePublisher::AnswerEarlier(std::list<TelegraphItem> items) {
  // Copied so that a new request made inside the callback can replace pending without touching the
  // function being run.
  TelegraphPageCallback callback = pending;
  // The lambda is mutable because the callback receives a non-const pointer to its own copy of the
  // items.
  std::thread([callback, items]() mutable { callback(0, &items); }).join();
}

void FakeCollection::Answer(int code) {
  boost::function<void(AccessError)> done = pending;
  std::thread([done, code] {
    AccessError error;
    error.code = code;
    done(error);
  }).join();
}

void FakeIndexMarket::Deliver(const IndexMarketSummaries& list) {
  std::thread([this, list] { Notify(list); }).join();
}

IndexMarketSummary Summary(const wchar_t* code, const wchar_t* name, double last, double change, int mask) {
  return IndexMarketSummary{code, name, last, change, 0, mask};
}

TelegraphItem Flash(int id, uint64_t seconds, const std::wstring& content) {
  TelegraphItem item;
  item.id = id;
  item.sort_score = seconds;
  item.ctime = seconds;
  item.content = content;
  item.showurl = L"http://127.0.0.1/telegraph/" + std::to_wstring(id);
  return item;
}

// The date is packed as one number: 5 December 2018 becomes 20181205.
uint64_t China(int year, int month, int day, int hour, int minute) {
  return static_cast<uint64_t>(common::DateToTime(static_cast<unsigned long>(year * 10000 + month * 100 + day), hour,
                                                  minute, 0));
}

namespace {
// A tick that never advances means no time passes after the clock has been set.
std::uint64_t StandingTick() { return 1000; }
}  // namespace

ServerClockAt::ServerClockAt(uint64_t seconds) {
  // Set before the synchronisation, so that the given time is tied to the standing tick.
  common::testing::SetServerClockTickForTest(&StandingTick);
  common::SyncServerTime(static_cast<std::int64_t>(seconds));
}

// Removes just the tick; the synchronised time stays. Instances must not overlap, since the first
// to go removes the tick for the other as well.
ServerClockAt::~ServerClockAt() { common::testing::SetServerClockTickForTest(nullptr); }

}  // namespace shelltest
