#pragma once
// The services struct over the services' own factories.  The frame assembles
// the client's struct from these; tools that cannot link the shell (the
// market views' tests, the fuzz targets, the benchmarks) take the same.
#include "widgets/Export.h"
#include "widgets/framework/ShellServices.h"

namespace shell {

// Sets the user centre's members: the user centre, the signed-in uid,
// collections, comments, the watch-list, the message centre and its two
// subjects.
FENNIMOR_EXPORT void AddUserCentreFactories(Services& services);

}  // namespace shell
