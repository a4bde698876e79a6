/*
 * Keeps a copy of each callback a list publisher makes, in arrival order, so a test can wait for,
 * count and inspect them afterwards. The three overrides append through Push, and the queries read
 * the same vector; one mutex guards it, since callbacks may come from another thread. The waiting
 * methods poll and take the lock anew at each check, so a publisher can go on appending between
 * checks.
 */
#pragma once
// A list-publisher subscriber that records what it is told, for the
// publisher tests.
#include <algorithm>
#include <mutex>
#include <vector>

#include "NewsTestSupport.h"

namespace newstest {

// One event seen by a subscriber.
template <class Record>
struct Event {
  enum Kind { Start, Update, Counts } kind;
  int error = 0;
  Record record;
  CountInfoMap counts;
};

template <class Record>
class Subscriber : public ListSubscriber<Record> {
 public:
  void OnStartUpdate() override { Push(Event<Record>{Event<Record>::Start, 0, Record(), {}}); }
  void OnUpdate(int error, const Record* record) override {
    // The record is copied through the pointer whatever `error` says, so `record` must not be
    // null.
    Push(Event<Record>{Event<Record>::Update, error, *record, {}});
  }
  void OnUpdateCountInfo(CountInfoMap counts) override {
    Push(Event<Record>{Event<Record>::Counts, 0, Record(), counts});
  }

  std::vector<Event<Record>> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  size_t CountOf(typename Event<Record>::Kind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(),
                                             [kind](const Event<Record>& e) { return e.kind == kind; }));
  }
  bool WaitFor(typename Event<Record>::Kind kind, size_t n) {
    return testsupport::WaitFor([&] { return CountOf(kind) >= n; });
  }
  // The n-th (0-based) event of a kind.
  Event<Record> Nth(typename Event<Record>::Kind kind, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Event<Record>& e : events_) {
      // `n` counts down at matching events alone: with n = 1 the first match makes it 0 and the
      // second is returned.
      if (e.kind == kind && n-- == 0) return e;
    }
    ADD_FAILURE() << "no such event";
    return Event<Record>{kind, -1, Record(), {}};
  }
  // Waits for an update, after the first `skip` ones, for which `match`
  // holds; its record.
  template <class Match>
  bool WaitForUpdate(Match match, Record* found = nullptr, size_t skip = 0) {
    return testsupport::WaitFor([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      size_t updates = 0;
      for (const Event<Record>& e : events_) {
        // `updates` advances on updates alone, so skip = 1 passes over the first one without
        // asking `match`.
        if (e.kind == Event<Record>::Update && updates++ >= skip && match(e.record)) {
          if (found) *found = e.record;
          return true;
        }
      }
      return false;
    });
  }

 private:
  void Push(Event<Record> e) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
  }
  std::mutex mutex_;
  std::vector<Event<Record>> events_;
};

}  // namespace newstest
