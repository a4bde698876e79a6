#pragma once
// The program log of a client process started by a test (same HOME).
#include <chrono>
#include <cstdlib>
#include <string>

#include <QString>

#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"

namespace clientlog {

inline std::wstring Text() {
  const std::string path = std::string(std::getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/log/Quorvane.log";
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(path));
}

inline int Count(const std::wstring& what) { return testsupport::CountOf(Text(), what); }

// The log's last lines, for a failure's message.
inline std::string Tail(int lines = 60) {
  const std::wstring text = Text();
  std::size_t from = text.size();
  // Past the newline that ends the text, back over `lines` more.
  for (int i = 0; i <= lines && from > 0; ++i) {
    const std::size_t newline = text.rfind(L'\n', from - 1);
    from = newline == std::wstring::npos ? 0 : newline;
  }
  const std::wstring tail = text.substr(from == 0 ? 0 : from + 1);
  return "-- the client's program log (last lines) --\n" + QString::fromStdWString(tail).toStdString();
}

inline bool Wait(const std::wstring& what, int count = 1, std::chrono::milliseconds timeout = testsupport::WaitLimit()) {
  return testsupport::QtWaitFor([&] { return Count(what) >= count; }, timeout);
}

}  // namespace clientlog
