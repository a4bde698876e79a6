/*
 * Measures how long a scope lasts: the constructor takes the time, and the destructor logs the
 * label with the milliseconds gone by.
 */
#include "shell/PageSupport.h"

#include <chrono>

#include "base/ProgramLog.h"

namespace {
// clock() counts processor time on Linux; the build time is wall time.
std::clock_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::clock_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

ScopeTimer::ScopeTimer(const std::wstring& label) : m_start(NowMs()), m_label(label) {}

ScopeTimer::~ScopeTimer() {
  m_end = NowMs();
  WriteProgramLogNoMask(L"%s", Line(m_label, static_cast<long long>(m_end - m_start)).c_str());
}

std::wstring ScopeTimer::Line(const std::wstring& label, long long elapsedMs) {
  // The label "page" with 42 ms gives "page:42" and a line end.
  return label + L":" + std::to_wstring(static_cast<int>(elapsedMs)) + L"\n";
}
