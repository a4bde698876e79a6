#pragma once
// A point inside a fake's method where a call stops until the test lets it
// go, so a test can do something while the call is under way (a teardown,
// say) without a sleep:
//   point.Arm();                   the next call that reaches it stops
//   ...start the call...           the fake: if (!point_->Reach()) return;
//   ASSERT_TRUE(point.WaitReached());
//   ...the test's step...
//   point.Release();
// The fake's constructor calls Made(), its destructor Gone(): a call that
// wakes after Gone returns false from Reach and must not touch its object,
// and WentWhileHeld() tells the test.  Keep the point in the fixture, so it
// outlives the fake also when a test stops early and the fixture's teardown
// deletes the fake.
#include <condition_variable>
#include <mutex>

#include "testsupport/TestEnv.h"

namespace testsupport {

class HoldPoint {
 public:
  HoldPoint() = default;
  HoldPoint(const HoldPoint&) = delete;
  HoldPoint& operator=(const HoldPoint&) = delete;
  // Lets a stopped call go and waits for it to leave.
  ~HoldPoint() {
    Release();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return inside_ == 0; });
  }

  // The next call to reach it stops.
  void Arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
  }

  // Stops the first call after Arm until Release; false when the fake was
  // deleted meanwhile (or before).
  bool Reach() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (armed_) {
      armed_ = false;
      reached_ = true;
      ++inside_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      --inside_;
      changed_.notify_all();
    }
    return !gone_;
  }

  // Whether a call stopped here, within the suite's wait limit.
  bool WaitReached() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, WaitLimit(), [this] { return reached_; });
  }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // From the fake's constructor: a new round.
  void Made() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = reached_ = released_ = gone_ = went_while_held_ = false;
  }

  // From the fake's destructor.
  void Gone() {
    std::lock_guard<std::mutex> lock(mutex_);
    gone_ = true;
    if (inside_ > 0) went_while_held_ = true;
  }

  bool IsGone() {
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
  }

  // Whether the fake was deleted while a call was stopped inside it.
  bool WentWhileHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    return went_while_held_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool reached_ = false;
  bool released_ = false;
  bool gone_ = false;
  bool went_while_held_ = false;
  int inside_ = 0;
};

}  // namespace testsupport
