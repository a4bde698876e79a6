// The polling subject: paused start, keys, the cache window, notifications,
// the worker's passes and its stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <set>
#include <thread>

#include "CurrentStockImpl.h"
#include "IndexMarketImpl.h"
#include "MarketTestSupport.h"
#include "StockMarketStateImpl.h"
#include "common/LegalHoliday.h"

using markettest::FakeSubjectClock;
using markettest::FrozenServerClock;
using markettest::Recorder;
using testsupport::WaitFor;

namespace {

typedef IUpdate1<std::string> TextObserver;
typedef Recorder<std::string> SeenTexts;

// Counts its fetches and passes; a fetch remembers the keys it was given.
class CountingSubject : public ITimerSubject<TextObserver, std::wstring, std::string> {
 public:
  explicit CountingSubject(int interval = 1) : interval_(interval) {}
  // Collects the keys before taking mutex_, so this class's lock is not held while the base class
  // is called.
  void Fetch() override {
    std::vector<std::wstring> keys;
    GetKeys(&keys);
    std::lock_guard<std::mutex> lock(mutex_);
    fetched_keys_.push_back(keys);
    ++fetches_;
  }
  // The worker asks for the interval once per pass, even when nothing was fetched. That makes this
  // the place to count passes and note their times.
  int GetInterval() override {
    std::lock_guard<std::mutex> lock(mutex_);
    pass_times_.push_back(std::chrono::steady_clock::now());
    ++passes_;
    return interval_;
  }
  std::vector<std::chrono::steady_clock::time_point> PassTimes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pass_times_;
  }
  // The counters are atomic so that the wait loops can read them without the mutex, which guards
  // the two vectors.
  int Fetches() { return fetches_; }
  int Passes() { return passes_; }
  std::vector<std::wstring> LastKeys() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fetched_keys_.empty() ? std::vector<std::wstring>() : fetched_keys_.back();
  }

 private:
  const int interval_;
  std::atomic<int> fetches_{0};
  std::atomic<int> passes_{0};
  std::mutex mutex_;
  std::vector<std::vector<std::wstring>> fetched_keys_;
  std::vector<std::chrono::steady_clock::time_point> pass_times_;
};

// Starts the worker thread. Tests that construct a CountingSubject directly have no worker, so
// their fetch counts come from their own calls alone.
std::unique_ptr<CountingSubject> Polling(int interval = 1) {
  return std::unique_ptr<CountingSubject>(stock::StartPolling<CountingSubject>(interval));
}

std::set<std::wstring> AsSet(const std::vector<std::wstring>& keys) { return {keys.begin(), keys.end()}; }

TEST(TimerSubject, NewObserverStartsPausedAndIsNeverPolled) {
  auto subject = Polling();
  SeenTexts a;
  subject->Attach(&a);
  subject->SetKey(&a, L"sh600000");
  EXPECT_TRUE(subject->IsPaused(&a));
  // Five passes show that the worker is running, so zero fetches means that it skipped the paused
  // observer and not that it never got round to it.
  ASSERT_TRUE(WaitFor([&] { return subject->Passes() >= 5; }));
  EXPECT_EQ(0, subject->Fetches());
  EXPECT_EQ(0u, a.Count());
}

TEST(TimerSubject, PollsOnlyWhileSomeObserverIsActive) {
  auto subject = Polling();
  SeenTexts a, b;
  subject->Attach(&a);
  subject->Attach(&b);
  subject->SetKey(&a, L"sh600000");
  subject->Resume(&a, false);
  ASSERT_TRUE(WaitFor([&] { return subject->Fetches() >= 2; }));
  EXPECT_EQ(std::vector<std::wstring>{L"sh600000"}, subject->LastKeys());

  subject->Pause(&a);
  // Let a pass that may have been under way finish, then watch three more.
  const int passes = subject->Passes();
  // A pass that began before Pause may still fetch. Two further counts mean that it has ended, so
  // the fetch count taken next is the final one.
  ASSERT_TRUE(WaitFor([&] { return subject->Passes() >= passes + 2; }));
  const int fetches = subject->Fetches();
  const int later = subject->Passes();
  ASSERT_TRUE(WaitFor([&] { return subject->Passes() >= later + 3; }));
  EXPECT_EQ(fetches, subject->Fetches());
}

TEST(TimerSubject, PassesSleepTheScaledInterval) {
  // QUORVANE_TIME_SCALE=0.01: 3 s become 30 ms.
  auto subject = Polling(3);
  ASSERT_TRUE(WaitFor([&] { return subject->Passes() >= 5; }));
  const auto passes = subject->PassTimes();
  // Checks the lower bound alone, since a loaded machine may stretch a pause but nothing may
  // shorten it.
  for (std::size_t i = 1; i < passes.size(); ++i)
    EXPECT_GE(passes[i] - passes[i - 1], std::chrono::milliseconds(30)) << i;
}

TEST(TimerSubject, DestroyingDuringAnHourLongSleepReturnsPromptly) {
  // At the scale of 0.01 an hour becomes 36 seconds, still far above the five seconds allowed, so
  // a destructor that sat out the sleep would fail the test.
  auto subject = Polling(3600);
  ASSERT_TRUE(WaitFor([&] { return subject->Passes() >= 1; }));
  const auto start = std::chrono::steady_clock::now();
  subject.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The worker is inside a pass when the subject is deleted: the derived part
// must still be whole until that pass has ended.
struct Probe {
  // Guards the four flags below, which the worker, the deleting thread and the test all use.
  std::mutex mutex;
  std::condition_variable cv;
  bool in_pass = false;
  bool release = false;
  // Set by the destructor: true would mean that the subject was being destroyed while its worker
  // was still inside GetInterval.
  bool destructor_saw_pass = false;
  bool destructor_ran = false;
};

class ProbeSubject : public ITimerSubject<TextObserver, std::wstring, std::string> {
 public:
  explicit ProbeSubject(Probe* probe) : probe_(probe) {}
  ~ProbeSubject() override {
    std::lock_guard<std::mutex> lock(probe_->mutex);
    probe_->destructor_saw_pass = probe_->in_pass;
    probe_->destructor_ran = true;
  }
  // Holds the worker inside a pass until the test sets release. The wait gives up the mutex
  // meanwhile, so the test, and a destructor that ran too early, can still take it.
  int GetInterval() override {
    std::unique_lock<std::mutex> lock(probe_->mutex);
    probe_->in_pass = true;
    probe_->cv.notify_all();
    probe_->cv.wait(lock, [this] { return probe_->release; });
    probe_->in_pass = false;
    return 1;
  }

 private:
  Probe* probe_;
};

TEST(TimerSubject, WorkerEndsBeforeTheSubjectsOwnDestructorRuns) {
  Probe probe;
  ProbeSubject* subject = stock::StartPolling<ProbeSubject>(&probe);
  {
    std::unique_lock<std::mutex> lock(probe.mutex);
    // The delete must not start before the worker is inside the pass, or the test would prove
    // nothing.
    ASSERT_TRUE(probe.cv.wait_for(lock, std::chrono::seconds(10), [&] { return probe.in_pass; }));
  }
  // The delete blocks until the pass ends, so it needs its own thread while the test goes on to
  // release the pass.
  std::thread deleter([subject] { delete subject; });
  // The delete waits for the pass: the subject's destructor does not run.
  EXPECT_FALSE(WaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(probe.mutex);
        return probe.destructor_ran;
      },
      std::chrono::milliseconds(200)));
  {
    std::lock_guard<std::mutex> lock(probe.mutex);
    // Set under the mutex and announced afterwards, so the worker cannot miss it between testing
    // the flag and going to sleep.
    probe.release = true;
  }
  probe.cv.notify_all();
  deleter.join();
  // Read without the lock, because the join has already ordered everything the deleting thread did
  // before this point.
  EXPECT_TRUE(probe.destructor_ran);
  EXPECT_FALSE(probe.destructor_saw_pass);
}

// A subject deleted inside its own pass: the worker cannot wait for itself
// and must leave without touching the freed subject.
class SelfDeleting : public ITimerSubject<TextObserver, std::wstring, std::string> {
 public:
  // The flag belongs to the test, not the subject, so it can still be read once the subject has
  // been freed.
  explicit SelfDeleting(std::atomic<bool>* gone) : gone_(gone) {}
  ~SelfDeleting() override { gone_->store(true); }
  // Nothing may follow the delete here, as the object no longer exists when it returns.
  void Fetch() override { delete this; }

 private:
  std::atomic<bool>* gone_;
};

TEST(TimerSubject, ASubjectDeletedOnItsOwnWorkerLetsTheWorkerGo) {
  std::atomic<bool> gone{false};
  SelfDeleting* subject = stock::StartPolling<SelfDeleting>(&gone);
  SeenTexts a;
  subject->Attach(&a);
  // Making the observer active is what leads the worker to call Fetch and so to the delete. The
  // test itself never deletes the subject.
  subject->Resume(&a, false);
  EXPECT_TRUE(WaitFor([&] { return gone.load(); }));
}

TEST(TimerSubject, NotifyReachesEveryObserverAndNotifyKeyOnlyTheHolders) {
  CountingSubject subject;
  SeenTexts paused_holder, active_holder, other, keyless;
  for (SeenTexts* s : {&paused_holder, &active_holder, &other, &keyless}) subject.Attach(s);
  subject.SetKey(&paused_holder, L"k");
  subject.SetKey(&active_holder, L"k");
  subject.SetKey(&other, L"x");
  subject.Resume(&active_holder, false);

  // The four observers cover the combinations: Notify ignores keys and pause, NotifyKey goes by
  // the key and ignores pause. So the two holders of "k" end with two records and the others with
  // one.
  subject.Notify("all");
  subject.NotifyKey("only k", L"k");
  subject.NotifyKey("nobody", L"none");
  EXPECT_EQ((std::vector<std::string>{"all", "only k"}),
            (std::vector<std::string>{paused_holder.At(0), paused_holder.At(1)}));
  EXPECT_EQ(2u, active_holder.Count());
  EXPECT_EQ(1u, other.Count());
  EXPECT_EQ(1u, keyless.Count());

  // A key nobody held was not cached: a resume right away fetches.
  subject.SetKey(&other, L"none");
  // Resuming asks for the cached record of "none". NotifyKey found no holder for it earlier and
  // kept nothing, so a fetch is made instead.
  subject.Resume(&other, true);
  EXPECT_EQ(1, subject.Fetches());
}

// The hand-over window counts from the last cache write of any key.
struct WindowCase {
  const char* name;
  // How far the clock moves between the cache write and the resume; a negative value sets it back.
  std::int64_t since_fill_ms;
  bool handed_over;
};

class ResumeWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ResumeWindow, HandsOverTheCacheOrFetches) {
  FakeSubjectClock clock;
  CountingSubject subject;
  SeenTexts filler, resumed;
  subject.Attach(&filler);
  subject.Attach(&resumed);
  subject.SetKey(&filler, L"k");
  subject.SetKey(&resumed, L"k");
  subject.NotifyKey("cached", L"k");
  ASSERT_EQ(1u, resumed.Count());  // paused holders get deliveries too
  // The fake clock puts the resume at an exact distance from the fill, so the edge between 300 and
  // 301 ms does not depend on the machine's speed.
  clock.AdvanceMs(GetParam().since_fill_ms);

  subject.Resume(&resumed, true);
  if (GetParam().handed_over) {
    EXPECT_EQ(0, subject.Fetches());
    ASSERT_EQ(2u, resumed.Count());
    EXPECT_EQ("cached", resumed.Last());
  } else {
    EXPECT_EQ(1, subject.Fetches());
    // Still the one delivery from before the pause ended: an expired record is not handed over in
    // addition to the fetch.
    EXPECT_EQ(1u, resumed.Count());
  }
  EXPECT_FALSE(subject.IsPaused(&resumed));
}

// The limit of 300 ms is inclusive, and 301 already fetches. A clock set back by 50 ms gives a
// negative age, which counts as fresh. The case names become part of the test names, where gtest
// takes letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(TimerSubject, ResumeWindow,
                         ::testing::Values(WindowCase{"at_once", 0, true}, WindowCase{"at_300ms", 300, true},
                                           WindowCase{"at_301ms", 301, false},
                                           WindowCase{"an_hour_later", 3600000, false},
                                           WindowCase{"clock_went_back", -50, true}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

TEST(TimerSubject, WindowIsTheLastFillOfAnyKey) {
  FakeSubjectClock clock;
  CountingSubject subject;
  SeenTexts a, b, resumed;
  for (SeenTexts* s : {&a, &b, &resumed}) subject.Attach(s);
  subject.SetKey(&a, L"old");
  subject.SetKey(&b, L"new");
  subject.SetKey(&resumed, L"old");
  subject.NotifyKey("old record", L"old");
  clock.AdvanceMs(250);
  subject.NotifyKey("new record", L"new");
  clock.AdvanceMs(250);  // 500 ms after "old", 250 after "new"
  // "old" is 500 ms old, past the 300 ms limit, but the last fill of any key was 250 ms ago, and
  // that is what decides. So the older record is handed over without a fetch.
  subject.Resume(&resumed, true);
  EXPECT_EQ(0, subject.Fetches());
  EXPECT_EQ("old record", resumed.Last());
}

TEST(TimerSubject, ResumeFetchesOnlyForAPausedObserverAskingForIt) {
  FakeSubjectClock clock;
  CountingSubject subject;
  SeenTexts a;
  subject.Attach(&a);
  subject.Resume(&a, false);  // active now, no fetch asked
  EXPECT_EQ(0, subject.Fetches());
  // The request to fetch is ignored here because the observer is already active; it matters only
  // in the change from paused to active.
  subject.Resume(&a, true);  // not paused: nothing
  EXPECT_EQ(0, subject.Fetches());
  subject.Pause(&a);
  subject.Resume(&a, true);  // paused and without a key: a fetch
  EXPECT_EQ(1, subject.Fetches());
  // Null observers are ignored: no fetch, no entry in the list, and IsPaused answers false for
  // them.
  subject.Resume(nullptr, true);
  subject.Attach(nullptr);
  EXPECT_FALSE(subject.IsPaused(nullptr));
  EXPECT_EQ(1, subject.Fetches());
}

TEST(TimerSubject, GetKeysGivesTheDistinctKeysOfActiveObservers) {
  CountingSubject subject;
  SeenTexts a, b, paused, keyless, c;
  for (SeenTexts* s : {&a, &b, &paused, &keyless, &c}) subject.Attach(s);
  subject.SetKey(&a, L"sh600000");
  subject.SetKey(&b, L"sh600000");
  subject.SetKey(&paused, L"sz000001");
  subject.SetKey(&c, L"sz300001");
  for (SeenTexts* s : {&a, &b, &keyless, &c}) subject.Resume(s, false);

  // The existing entry equals one of the active keys. A final size of 2 shows that GetKeys also
  // skips duplicates of what the caller had put in.
  std::vector<std::wstring> keys{L"sz300001"};  // appended to, not cleared
  subject.GetKeys(&keys);
  EXPECT_EQ(2u, keys.size());
  EXPECT_EQ((std::set<std::wstring>{L"sh600000", L"sz300001"}), AsSet(keys));

  subject.Detach(&c);
  std::vector<std::wstring> after;
  subject.GetKeys(&after);
  EXPECT_EQ(std::vector<std::wstring>{L"sh600000"}, after);
  std::wstring key;
  // Detaching drops the observer's key along with it, so nothing is found for c.
  EXPECT_FALSE(subject.GetKey(&c, &key));
}

TEST(TimerSubject, ChangingAKeyDropsItsCacheEntryDetachingDoesNot) {
  // The fake clock stands still, so no entry ages out of the window. Every fetch below is then due
  // to an entry that was dropped.
  FakeSubjectClock clock;
  CountingSubject subject;
  SeenTexts mover, leaver, resumed;
  for (SeenTexts* s : {&mover, &leaver, &resumed}) subject.Attach(s);
  for (SeenTexts* s : {&mover, &leaver, &resumed}) subject.SetKey(s, L"k");
  subject.NotifyKey("record", L"k");

  // A leaving observer does not take the cached record with it, so the others holding "k" can
  // still be served from it.
  subject.Detach(&leaver);
  subject.SetKey(&mover, L"k");  // same key: the entry stays
  subject.Resume(&resumed, true);
  EXPECT_EQ(0, subject.Fetches());
  EXPECT_EQ("record", resumed.Last());

  subject.Pause(&resumed);
  subject.SetKey(&mover, L"other");  // the former key's entry goes, though `resumed` holds it
  // The entry was removed when mover changed its key, so the first fetch happens although
  // `resumed` still holds "k".
  subject.Resume(&resumed, true);
  EXPECT_EQ(1, subject.Fetches());

  subject.NotifyKey("again", L"k");
  subject.Pause(&resumed);
  subject.RemoveKey(&mover);  // "other" is not cached: nothing changes for "k"
  subject.Resume(&resumed, true);
  EXPECT_EQ(1, subject.Fetches());
  subject.Pause(&resumed);
  subject.RemoveKey(&resumed);  // erases "k" and the key
  std::wstring key;
  EXPECT_FALSE(subject.GetKey(&resumed, &key));
  // The key is set again, but its cache entry went with RemoveKey, so the resume has nothing to
  // hand over and makes the second fetch.
  subject.SetKey(&resumed, L"k");
  subject.Resume(&resumed, true);
  EXPECT_EQ(2, subject.Fetches());
}

TEST(TimerSubject, OnDemandBaseKeepsEachObserverOnceAndHandsOverTheStoredList) {
  CBaseStockSubject<IUpdate1<std::vector<int>>, std::vector<int>> subject;
  Recorder<std::vector<int>> a, b;
  subject.NotifyObservers();  // nobody: nothing
  subject.AttachObserver(&a);
  // Attached twice but called once per notification, as the count of 1 below shows; the null
  // pointer is ignored.
  subject.AttachObserver(&a);
  subject.AttachObserver(&b);
  subject.AttachObserver(nullptr);
  // Storing does not notify by itself. Observers get the list when NotifyObservers is called, and
  // get it again at each later call.
  subject.StoreData({1, 2, 3});
  subject.NotifyObservers();
  EXPECT_EQ(1u, a.Count());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), b.Last());
  subject.DetachObserver(&a);
  subject.NotifyObservers();
  EXPECT_EQ(1u, a.Count());
  EXPECT_EQ(2u, b.Count());
}

// Observers are called outside the subject's locks: one may detach itself
// (or attach another) from inside its own update, whichever way it is called.
class SelfDetaching : public TextObserver {
 public:
  explicit SelfDetaching(ITimerSubject<TextObserver, std::wstring, std::string>* subject) : subject_(subject) {}
  void OnUpdate(const std::string&) override {
    ++calls;
    // Calls back into the subject from within its own notification. If the subject held a
    // non-recursive lock at this point, the call would deadlock; if it were walking its live list,
    // the walk would break.
    subject_->Detach(this);
    subject_->Attach(&other);
  }
  int calls = 0;
  SeenTexts other;

 private:
  ITimerSubject<TextObserver, std::wstring, std::string>* subject_;
};

TEST(TimerSubject, AnObserverMayDetachFromInsideItsUpdate) {
  FakeSubjectClock clock;
  typedef std::function<void(CountingSubject&, TextObserver*)> Way;
  const std::vector<std::pair<const char*, Way>> ways = {
      {"Notify", [](CountingSubject& s, TextObserver*) { s.Notify("record"); }},
      {"NotifyKey", [](CountingSubject& s, TextObserver*) { s.NotifyKey("record", L"k"); }},
      {"NotifyKeyUncached", [](CountingSubject& s, TextObserver*) { s.NotifyKeyUncached("record", L"k"); }},
      {"cached resume",
       [](CountingSubject& s, TextObserver* o) {
         // The filler exists to put a record for "c" into the cache, since NotifyKey keeps nothing
         // without a holder. Its detaching leaves the entry, which the resume then hands to the
         // observer.
         SeenTexts filler;
         s.Attach(&filler);
         s.SetKey(&filler, L"c");
         s.NotifyKey("record", L"c");
         s.Detach(&filler);
         s.SetKey(o, L"c");
         s.Resume(o, true);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.first);
    CountingSubject subject(3600);
    SelfDetaching observer(&subject);
    subject.Attach(&observer);
    subject.SetKey(&observer, L"k");
    way.second(subject, &observer);
    EXPECT_EQ(1, observer.calls);
    EXPECT_EQ(0, subject.Fetches()) << "served without a request";
    // Runs the same way once more with the observer detached, where even SetKey and Resume must
    // not bring it back.
    way.second(subject, &observer);
    subject.Notify("more");
    EXPECT_EQ(1, observer.calls) << "detached: no second call";
    EXPECT_EQ("more", observer.other.Last()) << "the observer attached from inside is called";
  }
}

// Notifications run on a reply thread while the observer detaches on its
// own: once Detach has returned, no call reaches it.
TEST(TimerSubject, NoCallReachesAnObserverAfterItsDetachReturned) {
  struct Late : TextObserver {
    void OnUpdate(const std::string&) override {
      // Counts calls that begin after the flag was set, that is, after both detaches had returned.
      if (detached.load()) ++late;
      ++calls;
    }
    std::atomic<bool> detached{false};
    std::atomic<int> late{0};
    std::atomic<int> calls{0};
  };
  CountingSubject subject(3600);
  CBaseStockSubject<TextObserver, std::string> on_demand;
  on_demand.StoreData("list");
  std::atomic<bool> stop{false};
  // Notifies without a pause from a second thread, through both kinds of subject, so that the
  // detaches below keep meeting notifications under way.
  std::thread notifier([&] {
    while (!stop) {
      subject.Notify("record");
      on_demand.NotifyObservers();
    }
  });
  int delivered = 0;
  for (int round = 0; round < 200; ++round) {
    Late observer;
    subject.Attach(&observer);
    on_demand.AttachObserver(&observer);
    // Waits for a first call, so each detach happens while the notifier really is reaching this
    // observer.
    ASSERT_TRUE(WaitFor([&] { return observer.calls.load() > 0; }));
    subject.Detach(&observer);
    on_demand.DetachObserver(&observer);
    // Set only after both detaches, because until the second returns, the other subject may still
    // rightly call.
    observer.detached = true;
    std::this_thread::yield();
    // The yield before this gives the notifier a chance to make a wrong call. The observer is
    // destroyed at the end of the round, so such a call could otherwise land on a dead object.
    EXPECT_EQ(0, observer.late.load());
    delivered += observer.calls;
  }
  stop = true;
  notifier.join();
  EXPECT_GT(delivered, 0);
}

// The market-phase interval, at China times of Wednesday 16 and Saturday
// 19 December 2026.
struct IntervalCase {
  unsigned long date;
  int hour, minute, second;
  // The expected interval in seconds, before any test time scale is applied.
  int seconds;
};

class PhaseInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(PhaseInterval, FollowsTheSession) {
  FrozenServerClock server;
  const IntervalCase& c = GetParam();
  server.Set(c.date, c.hour, c.minute, c.second);
  EXPECT_EQ(c.seconds, stock::MarketPhaseInterval());
  // Both subjects are asked directly and have no worker, to confirm that they follow the shared
  // market-phase interval and not one of their own.
  CIndexMarket index;
  CStockMarketState state;
  EXPECT_EQ(c.seconds, index.GetInterval());
  EXPECT_EQ(c.seconds, state.GetInterval());
}

// During the session the interval is 3 s; outside it the wait runs to the next boundary, at least
// 3 s and at most an hour. At 8:30 that is 1800 s to 9:00, at 9:00 it is 900 s to 9:15, and at
// 23:59:58 the one second left is raised to 3. The minutes 11:30 and 15:00 still count as session
// to their last second. Late in the evening the wait ends at 23:59:59, so 23:00 gives 3599.
INSTANTIATE_TEST_SUITE_P(
    TimerSubject, PhaseInterval,
    ::testing::Values(IntervalCase{20261216, 20, 0, 0, 3600}, IntervalCase{20261216, 23, 0, 0, 3599},
                      IntervalCase{20261216, 23, 59, 58, 3}, IntervalCase{20261217, 0, 30, 0, 3600},
                      IntervalCase{20261217, 8, 30, 0, 1800}, IntervalCase{20261217, 9, 0, 0, 900},
                      IntervalCase{20261217, 9, 14, 59, 3}, IntervalCase{20261217, 9, 15, 0, 3},
                      IntervalCase{20261217, 10, 0, 0, 3}, IntervalCase{20261217, 11, 30, 59, 3},
                      IntervalCase{20261217, 11, 31, 0, 3600}, IntervalCase{20261217, 12, 30, 0, 1800},
                      IntervalCase{20261217, 13, 0, 0, 3}, IntervalCase{20261217, 15, 0, 59, 3},
                      IntervalCase{20261217, 15, 1, 0, 3600}, IntervalCase{20261219, 10, 0, 0, 3600},
                      IntervalCase{20261219, 23, 30, 0, 1799}));

TEST(TimerSubject, AListedHolidayIsSleptThrough) {
  FrozenServerClock server;
  auto* calendar = pattern::CSingleton<common::LegalHoliday>::GetInstance();
  // The 16th is a Wednesday, so without this entry 10:00 would be session time with an interval of
  // 3 s.
  calendar->SetHolidays(2026, {20261216});
  server.Set(20261216, 10, 0, 0);
  EXPECT_EQ(3600, stock::MarketPhaseInterval());
  server.Set(20261216, 23, 0, 0);
  EXPECT_EQ(3599, stock::MarketPhaseInterval());
  // The calendar is a process-wide singleton; left in place, the holiday would change the results
  // of other tests that use this date.
  calendar->SetHolidays(2026, {});
}

}  // namespace
