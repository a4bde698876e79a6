#include "PublisherSupport.h"

#include "newscenter/CommonPublisher.h"
#include "newscenter/NewsCenter.h"

namespace newscenter {

void RequestCountsForSubscribers(const std::vector<unsigned long>& ids, const LifelinePtr& life,
                                 std::mutex& subscriber_mutex, const std::list<ISubscriber*>& subscribers) {
  if (ids.empty()) return;
  LifelinePtr keep = life;
  std::mutex* mutex = &subscriber_mutex;
  const std::list<ISubscriber*>* list = &subscribers;
  ICommonPublisher* counts_service = GetCommonPublisher();
  if (!counts_service) return;  // after the teardown
  counts_service->RequestCountInfo(ids, [keep, mutex, list](CountInfoMap* counts) {
    if (!counts) return;
    keep->Run([&] {
      std::lock_guard<std::mutex> lock(*mutex);
      for (ISubscriber* s : *list) s->OnUpdateCountInfo(*counts);
    });
  });
}

}  // namespace newscenter
