#pragma once
// The subject bases of the market data service.
//
// ITimerSubject is the polling subject: one worker thread calls OnTimer (and
// so Fetch) at GetInterval() seconds while some observer is not paused; keys
// say what each observer watches; the last record delivered per key is cached
// so that a view resumed right after a fill is served without a request.
//
// Observers are called with none of the subject's locks held, so one may
// detach (or attach another) from inside its own OnUpdate; once Detach has
// returned, no call reaches that observer any more (Detach waits for a call
// under way on another thread).  Notifications still leave one at a time, in
// the order their records were taken (the notify lock, re-entrant, which
// Detach never takes).  Lock order: notify lock, observer lock, key lock,
// cache lock.
//
// Replies: a subject's reply handlers run under ReplyLifeline() (see
// base/Lifeline.h); EndReplies cuts it, so no reply reaches a subject whose
// teardown has begun.  Nothing slow (downloads, synchronous requests) runs
// while the lifeline is held: a teardown waits for whatever does.
//
// The worker must not run while the object is incomplete or dying: the
// factories create polling subjects with StartPolling<T>(), which starts the
// worker after construction and stops it in the most-derived destructor
// (Polled<T>), before any part of the subject is torn down.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/DeliveryTracker.h"
#include "base/Lifeline.h"
#include "base/Observer.h"
#include "base/TimeScale.h"
#include "stockmarket/Export.h"

namespace stock {

// The clock of the cache window and request stamps: 100 ns units of a
// monotonic clock (intervals only, never a date).
MERROWIN_EXPORT std::int64_t SubjectClockNow();

// The polling period that follows the trading session: the seconds to the
// next phase boundary at the server time, at most 3600 (3 while trading).
MERROWIN_EXPORT int MarketPhaseInterval();

namespace testing {
// Replaces SubjectClockNow (null: the real clock again).
void SetSubjectClockForTest(std::int64_t (*now_100ns)());
}  // namespace testing

// A resume hands over the cache when its last write is at most this old.
constexpr std::int64_t kCacheFreshMs = 300;
constexpr int kMaxIntervalSeconds = 3600;

}  // namespace stock

// Observer list of the current-stock switcher and the charts' controllers;
// `Mutex` is a lock policy (boost::null_mutex for a GUI-thread-only
// subject).  NotifyEach calls the observers attached when the pass began,
// in attach order, outside the lock; one detached during the pass (by
// itself or by an earlier observer) is not called.
template <class Observer, class Mutex>
class SubjectBase {
 public:
  virtual ~SubjectBase() = default;
  virtual void Attach(Observer* observer) {
    std::lock_guard<Mutex> lock(mutex_);
    observers_.push_back(observer);
  }
  virtual void Detach(Observer* observer) {
    std::unique_lock<Mutex> lock(mutex_);
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end()) observers_.erase(it);
    if constexpr (std::is_same_v<Mutex, std::mutex>) deliveries_.WaitFor(lock, observer);
  }

 protected:
  template <class F>
  void NotifyEach(F&& fn) {
    std::vector<Observer*> pass;
    {
      std::lock_guard<Mutex> lock(mutex_);
      pass = observers_;
    }
    for (Observer* observer : pass) deliveries_.Deliver(mutex_, observers_, observer, fn);
  }

  Mutex mutex_;
  std::vector<Observer*> observers_;
  base::DeliveryTracker deliveries_;  // under mutex_
};

// Base of the on-demand subjects: the observers and the last reply's list.
template <class Observer, class Data>
class CBaseStockSubject {
 public:
  virtual ~CBaseStockSubject() = default;

  void AttachObserver(Observer* observer) {
    if (!observer) return;
    std::lock_guard<std::mutex> lock(observer_mutex_);
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
      observers_.push_back(observer);
  }
  void DetachObserver(Observer* observer) {
    std::unique_lock<std::mutex> lock(observer_mutex_);
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end()) observers_.erase(it);
    deliveries_.WaitFor(lock, observer);
  }
  void StoreData(Data data) {
    std::lock_guard<std::mutex> lock(data_mutex_);
    data_ = std::move(data);
  }
  void NotifyObservers() {
    std::lock_guard<std::recursive_mutex> order(notify_mutex_);
    std::vector<Observer*> observers;
    {
      std::lock_guard<std::mutex> lock(observer_mutex_);
      if (observers_.empty()) return;
      observers = observers_;
    }
    Data data;
    {
      std::lock_guard<std::mutex> data_lock(data_mutex_);
      data = data_;
    }
    for (Observer* observer : observers)
      deliveries_.Deliver(observer_mutex_, observers_, observer, [&](Observer* o) { o->OnUpdate(data); });
  }

 private:
  std::mutex observer_mutex_;
  std::vector<Observer*> observers_;
  base::DeliveryTracker deliveries_;  // under observer_mutex_
  std::recursive_mutex notify_mutex_;
  std::mutex data_mutex_;
  Data data_{};
};

template <class Observer, class Key, class Data>
class ITimerSubject : public ISubject<Observer> {
 public:
  ITimerSubject() = default;
  ITimerSubject(const ITimerSubject&) = delete;
  ITimerSubject& operator=(const ITimerSubject&) = delete;
  // Joins a worker still running; by now the derived parts are gone, so the
  // most-derived destructor must have stopped it already (Polled<T> does).
  ~ITimerSubject() override {
    StopWorker();
    lifeline_->Cut();
  }

  // A new observer starts paused.
  void Attach(Observer* observer) override {
    if (!observer) return;
    std::lock_guard<std::mutex> lock(observer_mutex_);
    AddOnce(observers_, observer);
    AddOnce(paused_, observer);
  }

  // Forgets the observer and its key; the cache stays.
  void Detach(Observer* observer) override {
    if (!observer) return;
    std::unique_lock<std::mutex> lock(observer_mutex_);
    {
      std::lock_guard<std::mutex> key_lock(key_mutex_);
      keys_.erase(observer);
    }
    Remove(observers_, observer);
    Remove(paused_, observer);
    deliveries_.WaitFor(lock, observer);
  }

  virtual void Refresh() { Fetch(); }

  virtual void Pause(Observer* observer) {
    if (!observer) return;
    std::lock_guard<std::mutex> lock(observer_mutex_);
    AddOnce(paused_, observer);
  }

  // A paused observer becomes active; with `refresh` it gets the cached
  // record of its key when the cache was written at most 300 ms ago, else a
  // fetch starts on this thread.
  virtual void Resume(Observer* observer, bool refresh) {
    if (!observer) return;
    bool was_paused = false;
    {
      std::lock_guard<std::mutex> lock(observer_mutex_);
      was_paused = Remove(paused_, observer);
    }
    if (!was_paused || !refresh) return;
    Key key{};
    if (GetKey(observer, &key)) {
      const std::int64_t now = stock::SubjectClockNow();
      std::lock_guard<std::recursive_mutex> order(notify_mutex_);
      Data cached{};
      bool fresh = false;
      {
        std::lock_guard<std::mutex> cache_lock(cache_mutex_);
        const std::int64_t elapsed_ms = (now - fill_time_) / 10000;
        auto it = cache_.find(key);
        if (elapsed_ms <= stock::kCacheFreshMs && it != cache_.end()) {
          cached = it->second;
          fresh = true;
        }
      }
      if (fresh) {
        DeliverTo(observer, [&](Observer* o) { o->OnUpdate(cached); });
        return;
      }
    }
    Refresh();
  }

  virtual bool IsPaused(Observer* observer) {
    if (!observer) return false;
    std::lock_guard<std::mutex> lock(observer_mutex_);
    return std::find(paused_.begin(), paused_.end(), observer) != paused_.end();
  }

  // A changed key drops the cache entry of the old one.
  virtual void SetKey(Observer* observer, const Key& key) {
    if (!observer) return;
    Key old{};
    if (GetKey(observer, &old) && !(old == key)) {
      std::lock_guard<std::mutex> cache_lock(cache_mutex_);
      cache_.erase(old);
    }
    std::lock_guard<std::mutex> key_lock(key_mutex_);
    keys_[observer] = key;
  }

  virtual bool GetKey(Observer* observer, Key* key) {
    if (!observer || !key) return false;
    std::lock_guard<std::mutex> key_lock(key_mutex_);
    auto it = keys_.find(observer);
    if (it == keys_.end()) return false;
    *key = it->second;
    return true;
  }

  virtual void RemoveKey(Observer* observer) {
    if (!observer) return;
    std::lock_guard<std::mutex> key_lock(key_mutex_);
    auto it = keys_.find(observer);
    if (it == keys_.end()) return;
    std::lock_guard<std::mutex> cache_lock(cache_mutex_);
    cache_.erase(it->second);
    keys_.erase(it);
  }

  // Appends the distinct keys of the active observers.
  virtual void GetKeys(std::vector<Key>* keys) {
    if (!keys) return;
    std::lock_guard<std::mutex> lock(observer_mutex_);
    std::lock_guard<std::mutex> key_lock(key_mutex_);
    for (const auto& entry : keys_) {
      if (std::find(paused_.begin(), paused_.end(), entry.first) != paused_.end()) continue;
      if (std::find(keys->begin(), keys->end(), entry.second) == keys->end()) keys->push_back(entry.second);
    }
  }

  virtual void Fetch() {}
  virtual void OnTimer() { Fetch(); }
  // Called by the teardown and by the most-derived destructor (Polled<T>)
  // after the worker has stopped and while the subject is still whole: cuts
  // the lifeline, so no reply handler runs from now on.  A subject that
  // overrides it calls this one too.
  virtual void EndReplies() { lifeline_->Cut(); }
  virtual int GetInterval() { return 3; }

  // Every observer, paused or not.
  void Notify(const Data& data) {
    ForEachObserver([&data](Observer* observer) { observer->OnUpdate(data); });
  }

  // The observers holding `key`; the record is cached when one does.
  void NotifyKey(const Data& data, const Key& key) { DeliverToKey(data, key, true); }

  // The same without caching: for subjects whose every resume asks anew.
  void NotifyKeyUncached(const Data& data, const Key& key) { DeliverToKey(data, key, false); }

 private:
  void DeliverToKey(const Data& data, const Key& key, bool cache) {
    std::lock_guard<std::recursive_mutex> order(notify_mutex_);
    bool cached = !cache;
    for (Observer* observer : ObserversNow()) {
      Key held{};
      if (!GetKey(observer, &held) || !(held == key)) continue;
      if (!cached) {
        std::lock_guard<std::mutex> cache_lock(cache_mutex_);
        cache_[key] = data;
        fill_time_ = stock::SubjectClockNow();
        cached = true;
      }
      DeliverTo(observer, [&data](Observer* o) { o->OnUpdate(data); });
    }
  }

 public:
  // Starts the worker; once, on a fully constructed object.
  void StartWorker() {
    std::lock_guard<std::mutex> lock(control_->mutex);
    if (worker_.joinable() || control_->stop) return;
    worker_ = std::thread([this, control = control_] { Run(control); });
  }

  // Ends the worker's sleep at once and waits for a pass under way.  From the
  // worker itself (the subject deleted inside its own pass) it cannot wait:
  // the thread is let go, and it leaves without touching the subject again.
  void StopWorker() {
    std::thread worker;
    {
      std::lock_guard<std::mutex> lock(control_->mutex);
      control_->stop = true;
      worker.swap(worker_);
    }
    control_->wake.notify_all();
    if (!worker.joinable()) return;
    if (worker.get_id() == std::this_thread::get_id())
      worker.detach();
    else
      worker.join();
  }

 protected:
  // Guards the observer lists; subjects keep their own small state under it.
  // Never call an observer while holding it: use DeliverTo.
  std::mutex& ObserverMutex() { return observer_mutex_; }
  // fn(observer) for every observer, paused or not, each call outside the
  // observer lock (DeliverTo).
  template <class F>
  void ForEachObserver(F&& fn) {
    std::lock_guard<std::recursive_mutex> order(notify_mutex_);
    for (Observer* observer : ObserversNow()) DeliverTo(observer, fn);
  }
  // fn(observer) outside the observer lock while `observer` is attached; a
  // Detach on another thread waits for it to end.
  template <class F>
  bool DeliverTo(Observer* observer, F&& fn) {
    std::lock_guard<std::recursive_mutex> order(notify_mutex_);
    return deliveries_.Deliver(observer_mutex_, observers_, observer, fn);
  }
  // Held around taking a record and handing it out, so that records leave in
  // the order they were taken.
  std::recursive_mutex& NotifyMutex() { return notify_mutex_; }
  // Shared with every reply handler of the subject; cut by EndReplies.
  const base::LifelinePtr& ReplyLifeline() const { return lifeline_; }

 private:
  std::vector<Observer*> ObserversNow() {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    return observers_;
  }
  static void AddOnce(std::vector<Observer*>& list, Observer* observer) {
    if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
  }
  static bool Remove(std::vector<Observer*>& list, Observer* observer) {
    auto it = std::find(list.begin(), list.end(), observer);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
  }

  // The worker's stop flag and wake-up; shared with the worker so that it
  // outlives a subject deleted on the worker's own thread.
  struct WorkerControl {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool Stopped() {
      std::lock_guard<std::mutex> lock(mutex);
      return stop;
    }
  };

  void Run(const std::shared_ptr<WorkerControl>& control) {
    for (;;) {
      if (control->Stopped()) return;
      bool poll = false;
      {
        std::lock_guard<std::mutex> lock(observer_mutex_);
        poll = paused_.size() < observers_.size();
      }
      if (poll) OnTimer();
      if (control->Stopped()) return;
      const int seconds = GetInterval();
      if (seconds <= 0) continue;
      std::unique_lock<std::mutex> lock(control->mutex);
      control->wake.wait_for(lock, base::ScaledMs(static_cast<long long>(seconds) * 1000),
                             [&control] { return control->stop; });
    }
  }

  std::shared_ptr<WorkerControl> control_ = std::make_shared<WorkerControl>();
  std::thread worker_;

  std::mutex observer_mutex_;
  std::vector<Observer*> observers_;
  std::vector<Observer*> paused_;
  base::DeliveryTracker deliveries_;  // under observer_mutex_
  std::recursive_mutex notify_mutex_;

  std::mutex key_mutex_;
  std::map<Observer*, Key> keys_;

  std::mutex cache_mutex_;
  std::map<Key, Data> cache_;
  std::int64_t fill_time_ = 0;

  const base::LifelinePtr lifeline_ = std::make_shared<base::Lifeline>();
};

namespace stock {

// The most-derived form of every polling subject the factories make: its
// destructor runs first and stops the worker while the subject is whole.
template <class Subject>
class Polled final : public Subject {
 public:
  template <class... Args>
  explicit Polled(Args&&... args) : Subject(std::forward<Args>(args)...) {}
  ~Polled() override {
    this->StopWorker();
    this->EndReplies();
  }
};

// A polling subject whose worker runs from now on.
template <class Subject, class... Args>
Subject* StartPolling(Args&&... args) {
  Subject* subject = new Polled<Subject>(std::forward<Args>(args)...);
  subject->StartWorker();
  return subject;
}

}  // namespace stock
