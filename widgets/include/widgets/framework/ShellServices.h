#pragma once
// The services the shell's windows and pages call, in one struct.  The frame
// builds it from the services' own factories and hands it to each window and
// page when it makes them; tests build it with fakes.  Members are functions,
// not pointers: a service is made on first use and is gone (null) after its
// teardown, so it is looked up when it is needed.
#include <functional>

class IIndexMarket;

namespace shell {

struct Services {
  // The index subject the status bar observes (null: none).
  std::function<IIndexMarket*()> indexMarket = [] { return static_cast<IIndexMarket*>(nullptr); };
  // Whether the desktop has a notification area for the tray icon.
  std::function<bool()> trayHost = [] { return false; };
};

}  // namespace shell
