#pragma once
// The frame's services struct over the user centre's own factories, for
// widget tests that run against the local service (link Fennimor, Ulvenor).
#include "usercenter/UserCenter.h"
#include "widgets/framework/ShellServices.h"

namespace testsupport {

inline shell::Services UserServices() {
  shell::Services services;
  services.users = [] { return GetUserCenter(); };
  services.uid = [users = services.users]() -> unsigned int {
    IUserCenter* center = users();
    return center ? center->GetUid() : 0;
  };
  services.collections = [] { return GetUserCollection(); };
  services.comments = [] { return GetUserComment(); };
  return services;
}

}  // namespace testsupport
