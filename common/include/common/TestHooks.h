#pragma once

// Hooks for the tests of the libraries above: they stand in for what a test
// must not touch (the folder beside the test program, the machine's uptime).
// Programs never call them.
#include <cstdint>
#include <string>

#include "common/Export.h"

namespace common {
namespace testing {

// Makes GetAppDir (and with it ".channel", "brumtest" and DelSelf) answer
// `folder` instead of the executable's folder; an empty text undoes it.
TALLOMIR_EXPORT void SetAppDirForTest(const std::wstring& folder);
// Forgets the remembered answer of IsTestMode.
TALLOMIR_EXPORT void ResetTestModeForTest();
// Replaces the monotonic millisecond tick of the server clock (null: the real
// steady clock) and forgets any synchronisation.
TALLOMIR_EXPORT void SetServerClockTickForTest(std::uint64_t (*tick_ms)());

}  // namespace testing
}  // namespace common
