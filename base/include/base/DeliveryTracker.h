#pragma once
// Lets a subject call its observers outside its lock and still promise that
// no call reaches an observer after its detach has returned.
//
// The subject copies its list under its lock, then for each observer:
// Begin (under the lock, only while the observer is still a member), the
// call (lock released), End (under the lock).  Detach removes the member and
// then WaitFor waits for the observer's calls under way on other threads; a
// detach from inside the observer's own call does not wait for itself.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace base {

class DeliveryTracker {
 public:
  // With the subject's lock held.
  void Begin(const void* observer) { under_way_.emplace_back(observer, std::this_thread::get_id()); }
  void End(const void* observer) {
    const auto mine = std::make_pair(observer, std::this_thread::get_id());
    auto it = std::find(under_way_.begin(), under_way_.end(), mine);
    if (it != under_way_.end()) under_way_.erase(it);
    done_.notify_all();
  }
  // `lock` holds the subject's lock; returns with it held.
  void WaitFor(std::unique_lock<std::mutex>& lock, const void* observer) {
    const std::thread::id self = std::this_thread::get_id();
    done_.wait(lock, [&] {
      return std::none_of(under_way_.begin(), under_way_.end(), [&](const std::pair<const void*, std::thread::id>& d) {
        return d.first == observer && d.second != self;
      });
    });
  }

  // fn(observer) outside `mutex` (not held on entry) when `observer` is still
  // in `members` (read under `mutex`; a GUI-thread subject's may be a null mutex).
  template <class Mutex, class Observer, class Members, class F>
  bool Deliver(Mutex& mutex, const Members& members, Observer* observer, F&& fn) {
    {
      std::lock_guard<Mutex> lock(mutex);
      if (std::find(members.begin(), members.end(), observer) == members.end()) return false;
      Begin(observer);
    }
    struct Ender {
      DeliveryTracker* tracker;
      Mutex& mutex;
      const void* observer;
      ~Ender() {
        std::lock_guard<Mutex> lock(mutex);
        tracker->End(observer);
      }
    } ender{this, mutex, observer};
    fn(observer);
    return true;
  }

 private:
  std::vector<std::pair<const void*, std::thread::id>> under_way_;
  std::condition_variable done_;
};

}  // namespace base
