// Factories and teardown of the news service.
#include <mutex>

#include "ServiceSlots.h"
#include "newscenter/NewsCenter.h"

namespace newscenter {
namespace {

struct Slot {
  std::mutex mutex;
  void* object = nullptr;
  void (*destroy)(void*) = nullptr;
};

// Never destroyed: a publisher nobody tore down may still reach its slot
// from its own thread while the process exits.
Slot* Slots() {
  static Slot* const table = new Slot[static_cast<int>(ServiceSlot::Count)];
  return table;
}

}  // namespace

void* AcquireService(ServiceSlot which, void* (*create)(), void (*destroy)(void*)) {
  Slot& slot = Slots()[static_cast<int>(which)];
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.object) {
    slot.object = create();
    slot.destroy = destroy;
  }
  return slot.object;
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

// The slot is emptied before its object is deleted, so a destructor that
// waits for its own thread never blocks a factory call on that thread.
extern "C" void DestroyAllPublisher() {
  for (int i = 0; i < static_cast<int>(ServiceSlot::Count); ++i) {
    newscenter::Slot& slot = newscenter::Slots()[i];
    void* object = nullptr;
    void (*destroy)(void*) = nullptr;
    {
      std::lock_guard<std::mutex> lock(slot.mutex);
      object = slot.object;
      destroy = slot.destroy;
      slot.object = nullptr;
      slot.destroy = nullptr;
    }
    if (object) destroy(object);
  }
}
