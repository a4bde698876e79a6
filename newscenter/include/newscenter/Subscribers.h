#pragma once
// The subscriber list of the list publishers (telegraph, depth).
#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

#include "base/DeliveryTracker.h"
#include "newscenter/Observer.h"

namespace newscenter {

// The subscribers of a list publisher (a ListSubscriber of its record).
// They are called one notification at a time (`order`, re-entrant, taken
// before the publisher's own locks) and with none of the publisher's locks
// held, so a subscriber may unsubscribe from inside its own call; once
// Unsubscribe has returned no call reaches it (it waits for a call under way
// on another thread).
template <class Subscriber>
struct Subscribers {
  std::list<Subscriber*> members;    // under the publisher's subscriber mutex
  base::DeliveryTracker deliveries;  // under the same mutex
  std::recursive_mutex order;

  // With `lock` (the subscriber mutex) held; false when already there.
  bool Add(Subscriber* subscriber) {
    if (std::find(members.begin(), members.end(), subscriber) != members.end()) return false;
    members.push_back(subscriber);
    return true;
  }
  void Remove(std::unique_lock<std::mutex>& lock, Subscriber* subscriber) {
    members.remove(subscriber);
    deliveries.WaitFor(lock, subscriber);
  }
  // fn(subscriber) for each member (listed under `mutex`, not held on entry)
  // that is still subscribed when its turn comes; the caller holds `order`.
  template <class F>
  void Deliver(std::mutex& mutex, F&& fn) {
    std::vector<Subscriber*> copy;
    {
      std::lock_guard<std::mutex> lock(mutex);
      copy.assign(members.begin(), members.end());
    }
    for (Subscriber* s : copy) deliveries.Deliver(mutex, members, s, fn);
  }
};

}  // namespace newscenter
