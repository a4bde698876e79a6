#pragma once
// Observer list and current record of a per-stock news subject.
#include <algorithm>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "base/DeliveryTracker.h"
#include "newscenter/Observer.h"

// Observers are called with none of the subject's locks held, one
// notification at a time (the notify lock, re-entrant), with a copy of the
// record: one may detach from inside its own OnUpdate, and once Detach has
// returned no call reaches it.  Lock order: notify lock, observer lock, data
// lock.
template <class Observer, class Record>
class CBaseNewsSubject {
 public:
  CBaseNewsSubject() = default;
  CBaseNewsSubject(const CBaseNewsSubject&) = delete;
  CBaseNewsSubject& operator=(const CBaseNewsSubject&) = delete;
  virtual ~CBaseNewsSubject() = default;

  // A new observer gets the current record at once; a second Attach of the
  // same observer does nothing.
  void Attach(Observer* observer) {
    if (!observer) return;
    std::lock_guard<std::recursive_mutex> order(notify_mutex_);
    {
      std::lock_guard<std::mutex> lock(observer_mutex_);
      if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
      observers_.push_back(observer);
    }
    const Record record = Current();
    deliveries_.Deliver(observer_mutex_, observers_, observer, [&](Observer* o) { o->OnUpdate(record); });
  }

  void Detach(Observer* observer) {
    if (!observer) return;
    std::unique_lock<std::mutex> lock(observer_mutex_);
    observers_.remove(observer);
    deliveries_.WaitFor(lock, observer);
  }

  void Notify() {
    std::lock_guard<std::recursive_mutex> order(notify_mutex_);
    std::vector<Observer*> observers;
    {
      std::lock_guard<std::mutex> lock(observer_mutex_);
      if (observers_.empty()) return;
      observers.assign(observers_.begin(), observers_.end());
    }
    const Record record = Current();
    for (Observer* observer : observers)
      deliveries_.Deliver(observer_mutex_, observers_, observer, [&](Observer* o) { o->OnUpdate(record); });
  }

 protected:
  // Replaces the current record, then tells every observer.
  void SetDataAndNotify(Record record) {
    {
      std::lock_guard<std::mutex> data_lock(data_mutex_);
      data_ = std::move(record);
    }
    Notify();
  }

  std::recursive_mutex notify_mutex_;
  std::mutex observer_mutex_;
  std::list<Observer*> observers_;
  base::DeliveryTracker deliveries_;  // under observer_mutex_
  std::mutex data_mutex_;
  Record data_{};

 private:
  Record Current() {
    std::lock_guard<std::mutex> data_lock(data_mutex_);
    return data_;
  }
};
