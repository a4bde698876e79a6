#pragma once
// Lets an answer handler that may outlive its service object find out,
// safely, whether the object is still there.  The object cuts its lifeline
// first thing in its destructor; Cut waits for a handler that is running.
#include <memory>
#include <mutex>

namespace base {

class Lifeline {
 public:
  // Runs fn() under the lifeline's lock while the owner lives; false when it is gone.
  template <class F>
  bool Run(F&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!alive_) return false;
    fn();
    return true;
  }
  void Cut() {
    std::lock_guard<std::mutex> lock(mutex_);
    alive_ = false;
  }

 private:
  std::mutex mutex_;
  bool alive_ = true;
};
typedef std::shared_ptr<Lifeline> LifelinePtr;

}  // namespace base
