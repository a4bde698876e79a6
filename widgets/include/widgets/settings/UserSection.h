#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "widgets/Export.h"

namespace settings {

// The signed-in user's id as the decimal name of their settings table ("0"
// when nobody is signed in, the user centre is gone or no source is set).
FENNIMOR_EXPORT std::wstring UserSection();

// Where the id comes from: the frame sets its services' uid; tests set their
// own.  An empty function leaves every table at "0".
FENNIMOR_EXPORT void SetUidSource(std::function<uint32_t()> source);

}  // namespace settings
