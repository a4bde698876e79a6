#pragma once
// The sleep of a publisher's polling thread, cut short when the first
// subscriber arrives: a poll that ran while nobody listened must not make
// that subscriber wait a whole period for its first data.
#include <chrono>
#include <mutex>

#include <boost/thread/condition_variable.hpp>

namespace newscenter {

class PollWake {
 public:
  // All three run under the publisher's subscriber lock.
  // Asks the polling thread for a fetch now.
  void Wake() {
    pending_ = true;
    wake_.notify_one();
  }
  // A fetch is starting; it serves whoever asked.
  void Clear() { pending_ = false; }
  // Sleeps `period` or until woken; an interruption point, like the sleep it replaces.
  void Wait(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds period) {
    wake_.wait_for(lock, boost::chrono::milliseconds(period.count()), [this] { return pending_; });
    pending_ = false;
  }

 private:
  boost::condition_variable_any wake_;
  bool pending_ = false;
};

}  // namespace newscenter
