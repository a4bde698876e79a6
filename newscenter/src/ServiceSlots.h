#pragma once
// The slots behind the factories of NewsCenter.h.  A factory is one line:
//   extern "C" IFoo* GetFoo() { return newscenter::ServiceInstance<CFoo>(newscenter::ServiceSlot::Foo); }
#include "base/ServiceRegistry.h"

namespace newscenter {

// In the order in which DestroyAllPublisher deletes the objects.
enum class ServiceSlot {
  Telegraph,
  Depth,
  Timeline,
  Exclusive,
  Common,
  StockNews,
  StockAnnouncement,
  StockUnusualTrading,
  InformationEssence,
  StockLandMine,
  Count
};

typedef base::ServiceRegistry<ServiceSlot> Registry;
Registry& Services();

// The slot's object, made on first use; null after DestroyAllPublisher.
template <class Impl>
Impl* ServiceInstance(ServiceSlot slot) {
  return Services().Acquire<Impl>(slot);
}

}  // namespace newscenter
