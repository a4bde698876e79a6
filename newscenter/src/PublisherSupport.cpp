#include "PublisherSupport.h"

#include "ServiceSlots.h"
#include "newscenter/CommonPublisher.h"

namespace newscenter {

void RequestCounts(const std::vector<unsigned long>& ids, const LifelinePtr& life,
                   const boost::function<void(const CountInfoMap&)>& publish) {
  if (ids.empty()) return;
  // Held for the call: a teardown under way deletes the counts service only
  // once the request is out, whichever thread asks (a refresh task is not
  // joined).
  const Registry::Held<CCommonPublisher> counts_service = Services().Hold<CCommonPublisher>(ServiceSlot::Common);
  if (!counts_service) return;  // after the teardown
  LifelinePtr keep = life;
  counts_service->RequestCountInfo(ids, [keep, publish](CountInfoMap* counts) {
    if (!counts) return;
    keep->Run([&] { publish(*counts); });
  });
}

}  // namespace newscenter
