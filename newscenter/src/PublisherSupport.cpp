#include "PublisherSupport.h"

#include "ServiceSlots.h"
#include "newscenter/CommonPublisher.h"

namespace newscenter {

void RequestCountsForSubscribers(const std::vector<unsigned long>& ids, const LifelinePtr& life,
                                 std::mutex& subscriber_mutex, Subscribers& subscribers) {
  if (ids.empty()) return;
  // Held for the call: a teardown under way deletes the counts service only
  // once the request is out (this runs on a task the teardown does not join).
  const Registry::Held<CCommonPublisher> counts_service = Services().Hold<CCommonPublisher>(ServiceSlot::Common);
  if (!counts_service) return;  // after the teardown
  LifelinePtr keep = life;
  std::mutex* mutex = &subscriber_mutex;
  Subscribers* list = &subscribers;
  counts_service->RequestCountInfo(ids, [keep, mutex, list](CountInfoMap* counts) {
    if (!counts) return;
    keep->Run([&] {
      std::lock_guard<std::recursive_mutex> order(list->order);
      list->Deliver(*mutex, [&](ISubscriber* s) { s->OnUpdateCountInfo(*counts); });
    });
  });
}

}  // namespace newscenter
