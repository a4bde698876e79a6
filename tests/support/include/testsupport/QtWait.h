#pragma once

#include <chrono>
#include <functional>

#include "testsupport/TestEnv.h"

namespace testsupport {

// Runs the Qt event loop of the calling thread until `condition` holds or
// `timeout` passes; true when it held.  Only in tests linked with a Qt main.
bool QtWaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = WaitLimit());

}  // namespace testsupport
