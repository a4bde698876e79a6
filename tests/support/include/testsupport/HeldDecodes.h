#pragma once
// Notes every picture that reaches a real decoder, by name and in order,
// and keeps those whose name holds a marker waiting there until the test
// lets them go (link lumisk_testhooks): a slow picture with no sleep.  One
// at a time: it owns the decode hook while it lives.
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <QString>

#include "qtservices/TestHooks.h"

namespace testsupport {

class HeldDecodes {
 public:
  explicit HeldDecodes(const QString& marker) {
    State& s = Shared();
    {
      std::lock_guard<std::mutex> lock(s.lock);
      s.marker = marker;
      s.started.clear();
      s.held = 0;
      s.released = 0;
    }
    lumisk::testing::SetDecodeHookForTest(&NoteAndHold);
  }
  ~HeldDecodes() {
    Release(INT_MAX);
    lumisk::testing::SetDecodeHookForTest(nullptr);
  }
  HeldDecodes(const HeldDecodes&) = delete;
  HeldDecodes& operator=(const HeldDecodes&) = delete;

  // The marked pictures that have reached a decoder so far.
  int Held() {
    std::lock_guard<std::mutex> lock(Shared().lock);
    return Shared().held;
  }
  // Lets the first `count` marked pictures go on (and those after them,
  // up to that count).
  void Release(int count = INT_MAX) {
    State& s = Shared();
    {
      std::lock_guard<std::mutex> lock(s.lock);
      s.released = count;
    }
    s.changed.notify_all();
  }
  bool Started(const QString& name) { return StartedWith(name, true) > 0; }
  // The pictures started whose name holds `part`.
  int StartedHolding(const QString& part) { return StartedWith(part, false); }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    QString marker;
    std::vector<QString> started;
    int held = 0;
    int released = 0;
  };
  static State& Shared() {
    static State state;
    return state;
  }
  static void NoteAndHold(const QString& name) {
    State& s = Shared();
    std::unique_lock<std::mutex> lock(s.lock);
    s.started.push_back(name);
    if (!name.contains(s.marker)) return;
    const int ticket = ++s.held;
    s.changed.notify_all();
    s.changed.wait(lock, [&s, ticket] { return s.released >= ticket; });
  }
  int StartedWith(const QString& part, bool whole) {
    std::lock_guard<std::mutex> lock(Shared().lock);
    const std::vector<QString>& started = Shared().started;
    return static_cast<int>(std::count_if(started.begin(), started.end(), [&](const QString& name) {
      return whole ? name == part : name.contains(part);
    }));
  }
};

}  // namespace testsupport
