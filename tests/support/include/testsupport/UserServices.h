#pragma once
// The frame's services struct over the user centre's own factories, for
// widget tests that run against the local service (link Fennimor, Ulvenor).
#include "usercenter/UserCenter.h"
#include "widgets/framework/ShellServices.h"

namespace testsupport {

inline shell::Services UserServices() {
  shell::Services services;
  services.users = [] { return GetUserCenter(); };
  services.uid = []() -> unsigned int {
    IUserCenter* users = GetUserCenter();
    return users ? users->GetUid() : 0;
  };
  services.collections = [] { return GetUserCollection(); };
  services.comments = [] { return GetUserComment(); };
  return services;
}

}  // namespace testsupport
