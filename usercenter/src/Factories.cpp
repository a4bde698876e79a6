// Factories and teardown of the user centre.  Each object has a slot with a
// lock of its own: the user centre's constructor reaches the message centre
// through its factory while its own slot is being filled, so one shared
// lock would deadlock there.
#include <mutex>

#include "AccountServices.h"
#include "MessageCenterImpl.h"
#include "UserCenterImpl.h"

namespace {

// In the order in which DestroyUserCenter deletes the objects.
enum Slot { kUserCenter, kCollection, kComment, kOptionalStock, kMessageCenter, kSlotCount };

struct ServiceSlot {
  std::mutex mutex;
  void* object = nullptr;
  void (*destroy)(void*) = nullptr;
};

ServiceSlot* Slots() {
  // Never destroyed: late task threads at process exit may still look here.
  static ServiceSlot* const table = new ServiceSlot[kSlotCount];
  return table;
}

template <class Impl>
Impl* Instance(Slot which) {
  ServiceSlot& slot = Slots()[which];
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.object) {
    slot.object = new Impl;
    slot.destroy = [](void* object) { delete static_cast<Impl*>(object); };
  }
  return static_cast<Impl*>(slot.object);
}

}  // namespace

extern "C" IUserCenter* GetUserCenter() { return Instance<CUserCenter>(kUserCenter); }
extern "C" IUserCollection* GetUserCollection() { return Instance<CUserCollection>(kCollection); }
extern "C" IUserComment* GetUserComment() { return Instance<CUserComment>(kComment); }
extern "C" IUserOptionalStock* GetUserOptionalStock() { return Instance<CUserOptionalStock>(kOptionalStock); }
extern "C" IMessageCenter* GetMessageCenter() { return Instance<CMessageCenter>(kMessageCenter); }

namespace usercenter {
bool OptionalStockExists() {
  ServiceSlot& slot = Slots()[kOptionalStock];
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.object != nullptr;
}
}  // namespace usercenter

// Under the slot's lock, so the watch-list cannot be deleted during the
// detach, and without creating one: a subject torn down after the user centre
// must not bring it back.
extern "C" void DetachUserOptionalStock(IUserOptionalStock::Observer* observer) {
  ServiceSlot& slot = Slots()[kOptionalStock];
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (slot.object) static_cast<CUserOptionalStock*>(slot.object)->Detach(observer);
}

// A slot is emptied before its object is deleted, so a destructor that reaches
// another factory (the user centre detaching from the message centre) never
// waits on its own slot.
extern "C" void DestroyUserCenter() {
  for (int i = 0; i < kSlotCount; ++i) {
    ServiceSlot& slot = Slots()[i];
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
