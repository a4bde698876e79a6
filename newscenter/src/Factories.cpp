// Factories and teardown of the news service.
#include "ServiceSlots.h"
#include "newscenter/NewsCenter.h"

namespace newscenter {

// Never destroyed: a publisher nobody tore down may still reach its slot
// from its own thread while the process exits.
Registry& Services() {
  static Registry* const registry = new Registry(L"NewsCenter");
  return *registry;
}

}  // namespace newscenter

using newscenter::ServiceInstance;
using newscenter::ServiceSlot;

// GetTelegraphPublisher: TelegraphPublisher.cpp (slot Telegraph).
// GetDepthPublisher: DepthPublisher.cpp (slot Depth).
// GetExclusivePublisher: ExclusivePublisher.cpp (slot Exclusive).

extern "C" ITimelinePublisher* GetTimelinePublisher() {
  return ServiceInstance<CTimelinePublisher>(ServiceSlot::Timeline);
}

extern "C" ICommonPublisher* GetCommonPublisher() {
  return ServiceInstance<CCommonPublisher>(ServiceSlot::Common);
}

extern "C" IStockNews* GetStockNews() { return ServiceInstance<CStockNews>(ServiceSlot::StockNews); }

extern "C" IStockAnnouncement* GetStockAnnouncement() {
  return ServiceInstance<CStockAnnouncement>(ServiceSlot::StockAnnouncement);
}

extern "C" IStockLandMine* GetStockLandMine() {
  return ServiceInstance<CStockLandMine>(ServiceSlot::StockLandMine);
}

extern "C" IStockUnusualTrading* GetStockUnusualTrading() {
  return ServiceInstance<CStockUnusualTrading>(ServiceSlot::StockUnusualTrading);
}

extern "C" IInformationEssence* GetInformationEssence() {
  return ServiceInstance<CInformationEssence>(ServiceSlot::InformationEssence);
}

// A slot is emptied before its object is deleted, so a destructor that
// waits for its own thread never blocks a factory call on that thread.
extern "C" void DestroyAllPublisher() { newscenter::Services().TearDown(); }
