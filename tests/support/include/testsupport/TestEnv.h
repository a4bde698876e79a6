#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// The temporary folder that stands in for the user's home during the current
// test case; HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR point
// below it.  Removed when the test case ends.
std::string TestHome();

// Folder with the built libraries and programs (for tests that start a program).
std::string BinDir();

// How long any wait of the suite gives its condition: one generous ceiling
// (longer under a sanitizer), so a loaded or two-core machine passes.  A
// passing test waits only as long as its condition takes; only waits that
// expect nothing to happen give a time of their own.
std::chrono::milliseconds WaitLimit();
// The same in milliseconds, for Qt's waits (QProcess::waitForFinished...).
inline int WaitLimitMs() { return static_cast<int>(WaitLimit().count()); }

// Polls `condition` until it holds or `timeout` passes; true when it held.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = WaitLimit(),
             std::chrono::milliseconds step = std::chrono::milliseconds(2));

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// UTF-16LE bytes (as the program log writes them) as text: a leading
// byte-order mark is skipped, surrogate pairs are joined.
std::wstring DecodeUtf16Le(const std::string& bytes);
// Bytes as lower-case hex digits, pairs separated by a blank when `spaced`.
std::string Hex(const std::string& bytes, bool spaced = true);
// How often `what` occurs in `text`.
int CountOf(const std::wstring& text, const std::wstring& what);

}  // namespace testsupport
