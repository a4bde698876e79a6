#pragma once
// The program log of a client process started by a test (same HOME).
#include <chrono>
#include <cstdlib>
#include <string>

#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"

namespace clientlog {

inline std::wstring Text() {
  const std::string path = std::string(std::getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/log/Quorvane.log";
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(path));
}

inline int Count(const std::wstring& what) { return testsupport::CountOf(Text(), what); }

inline bool Wait(const std::wstring& what, int count = 1, std::chrono::milliseconds timeout = testsupport::WaitLimit()) {
  return testsupport::QtWaitFor([&] { return Count(what) >= count; }, timeout);
}

}  // namespace clientlog
