#pragma once
// The frame's services struct with the user centre's members over its own
// factories, for widget tests that run against the local service (link
// Fennimor, Ulvenor).
#include "shell/UserCentreFactories.h"

namespace testsupport {

inline shell::Services UserServices() {
  shell::Services services;
  shell::AddUserCentreFactories(services);
  return services;
}

}  // namespace testsupport
