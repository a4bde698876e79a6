#pragma once
// Observer list and current record of a per-stock news subject.
#include <algorithm>
#include <list>
#include <mutex>
#include <utility>

#include "newscenter/Observer.h"

// Lock order: observer lock, then data lock.  Observers run with both held and
// must not call the subject back (the locks are not recursive).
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
    std::lock_guard<std::mutex> lock(observer_mutex_);
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
    observers_.push_back(observer);
    std::lock_guard<std::mutex> data_lock(data_mutex_);
    observer->OnUpdate(data_);
  }

  void Detach(Observer* observer) {
    if (!observer) return;
    std::lock_guard<std::mutex> lock(observer_mutex_);
    observers_.remove(observer);
  }

  void Notify() {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    if (observers_.empty()) return;
    std::lock_guard<std::mutex> data_lock(data_mutex_);
    for (Observer* observer : observers_) observer->OnUpdate(data_);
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

  std::mutex observer_mutex_;
  std::list<Observer*> observers_;
  std::mutex data_mutex_;
  Record data_{};
};
