// Factories and teardown of the user centre.  Each object has a slot with a
// lock of its own: the user centre's constructor reaches the message centre
// through its factory while its own slot is being filled.
#include "AccountServices.h"
#include "MessageCenterImpl.h"
#include "UserCenterImpl.h"
#include "base/ServiceRegistry.h"

namespace {

// In the order in which DestroyUserCenter deletes the objects.
enum class Slot { UserCenter, Collection, Comment, OptionalStock, MessageCenter, Count };

typedef base::ServiceRegistry<Slot> Registry;

Registry& Services() {
  // Never destroyed: late task threads at process exit may still look here.
  static Registry* const registry = new Registry(L"UserCenter");
  return *registry;
}

}  // namespace

extern "C" IUserCenter* GetUserCenter() { return Services().Acquire<CUserCenter>(Slot::UserCenter); }
extern "C" IUserCollection* GetUserCollection() { return Services().Acquire<CUserCollection>(Slot::Collection); }
extern "C" IUserComment* GetUserComment() { return Services().Acquire<CUserComment>(Slot::Comment); }
extern "C" IUserOptionalStock* GetUserOptionalStock() {
  return Services().Acquire<CUserOptionalStock>(Slot::OptionalStock);
}
extern "C" IMessageCenter* GetMessageCenter() { return Services().Acquire<CMessageCenter>(Slot::MessageCenter); }

namespace usercenter {
bool OptionalStockExists() { return Services().Exists(Slot::OptionalStock); }
}  // namespace usercenter

// Under the slot's lock, so the watch-list cannot be deleted during the
// detach, and without creating one: a subject torn down after the user centre
// must not bring it back.
extern "C" void DetachUserOptionalStock(IUserOptionalStock::Observer* observer) {
  Services().WithExisting<CUserOptionalStock>(Slot::OptionalStock,
                                              [observer](CUserOptionalStock* stocks) { stocks->Detach(observer); });
}

// Under the slot's lock, so the teardown that follows waits for it.
void SendUserOptionalStockBeforeQuit(std::chrono::milliseconds bound) {
  Services().WithExisting<CUserOptionalStock>(Slot::OptionalStock,
                                              [bound](CUserOptionalStock* stocks) { stocks->SendBeforeQuit(bound); });
}

// A slot is emptied before its object is deleted, so a destructor that reaches
// another factory (the user centre detaching from the message centre) never
// waits on its own slot.
extern "C" void DestroyUserCenter() { Services().TearDown(); }
