#pragma once

// The names of the crash dumps in the log folder that are sent on the next
// start: "Quorvane-<pid>.crash", as the crash-signal handler writes them.
#include <string>

namespace klavendt {

bool IsPendingDumpName(const std::string& name);

}  // namespace klavendt
