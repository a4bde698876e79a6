#pragma once
// The slots behind the factories of UserCenter.h.  Each object has a slot
// with a lock of its own: the user centre's constructor reaches the message
// centre through its factory while its own slot is being filled.
#include "base/ServiceRegistry.h"

namespace usercenter {

// In the order in which DestroyUserCenter deletes the objects.
enum class ServiceSlot { UserCenter, Collection, Comment, OptionalStock, MessageCenter, Count };

typedef base::ServiceRegistry<ServiceSlot> Registry;
Registry& Services();

}  // namespace usercenter
