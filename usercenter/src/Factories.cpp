// Factories and teardown of the user centre.
#include "AccountServices.h"
#include "MessageCenterImpl.h"
#include "UserCenterSlots.h"
#include "UserCenterImpl.h"

namespace usercenter {

Registry& Services() {
  // Never destroyed: late task threads at process exit may still look here.
  static Registry* const registry = new Registry(L"UserCenter");
  return *registry;
}

}  // namespace usercenter

using usercenter::ServiceSlot;
using usercenter::Services;

extern "C" IUserCenter* GetUserCenter() { return Services().Acquire<CUserCenter>(ServiceSlot::UserCenter); }
extern "C" IUserCollection* GetUserCollection() { return Services().Acquire<CUserCollection>(ServiceSlot::Collection); }
extern "C" IUserComment* GetUserComment() { return Services().Acquire<CUserComment>(ServiceSlot::Comment); }
extern "C" IUserOptionalStock* GetUserOptionalStock() {
  return Services().Acquire<CUserOptionalStock>(ServiceSlot::OptionalStock);
}
extern "C" IMessageCenter* GetMessageCenter() { return Services().Acquire<CMessageCenter>(ServiceSlot::MessageCenter); }

namespace usercenter {
bool OptionalStockExists() { return Services().Exists(ServiceSlot::OptionalStock); }
}  // namespace usercenter

// Under the slot's lock, so the watch-list cannot be deleted during the
// detach, and without creating one: a subject torn down after the user centre
// must not bring it back.
extern "C" void DetachUserOptionalStock(IUserOptionalStock::Observer* observer) {
  Services().WithExisting<CUserOptionalStock>(ServiceSlot::OptionalStock,
                                              [observer](CUserOptionalStock* stocks) { stocks->Detach(observer); });
}

// Under the slot's lock, so the teardown that follows waits for it.
void SendUserOptionalStockBeforeQuit(std::chrono::milliseconds bound) {
  Services().WithExisting<CUserOptionalStock>(ServiceSlot::OptionalStock,
                                              [bound](CUserOptionalStock* stocks) { stocks->SendBeforeQuit(bound); });
}

// A slot is emptied before its object is deleted, so a destructor that reaches
// another factory (the user centre detaching from the message centre) never
// waits on its own slot.
extern "C" void DestroyUserCenter() { Services().TearDown(); }
