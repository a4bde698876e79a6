#pragma once
// The slots behind the factories of NewsCenter.h.  A factory is one line:
//   extern "C" IFoo* GetFoo() { return newscenter::ServiceInstance<CFoo>(newscenter::ServiceSlot::Foo); }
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

// The slot's object, made with `create` when the slot is empty.  Creation is
// serialised per slot; `destroy` is kept for the teardown.
void* AcquireService(ServiceSlot slot, void* (*create)(), void (*destroy)(void*));

template <class Impl>
Impl* ServiceInstance(ServiceSlot slot) {
  return static_cast<Impl*>(AcquireService(
      slot, []() -> void* { return new Impl; }, [](void* object) { delete static_cast<Impl*>(object); }));
}

}  // namespace newscenter
