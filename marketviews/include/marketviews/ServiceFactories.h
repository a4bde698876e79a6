#pragma once
// The data services of the frame's struct over their own factories: the user
// centre's, the news service's and the market's members.  The frame adds its
// own (sounds, screens, the tray, pictures, the client folder); the market
// views' tests, fuzz targets and benchmarks take this as it is.
#include "marketviews/Export.h"
#include "widgets/framework/ShellServices.h"

namespace stock {

CHARVELLA_EXPORT shell::Services DataServiceFactories();

}  // namespace stock
