#pragma once
// Page-switch notice and the timing guard that pages and charts share;
// header code for the libraries below the shell.
#include <chrono>
#include <string>

#include "base/ProgramLog.h"

// What the main window tells a page (modules 2 to 7) when it becomes, or
// stops being, the current page.
class ISwitchCallBack {
 public:
  virtual void OnPageShow(bool shown) = 0;

 protected:
  ~ISwitchCallBack() = default;
};

// Writes "<label>:<milliseconds>" to the program log when it goes out of
// scope, timed on a monotonic clock.
class ScopeTimer {
 public:
  explicit ScopeTimer(const std::wstring& label) : m_start(std::chrono::steady_clock::now()), m_label(label) {}
  ~ScopeTimer() {
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    WriteProgramLogNoMask(L"%s", Line(m_label, ms).c_str());
  }
  ScopeTimer(const ScopeTimer&) = delete;
  ScopeTimer& operator=(const ScopeTimer&) = delete;

  // The line the destructor writes for `elapsedMs`.
  static std::wstring Line(const std::wstring& label, long long elapsedMs) {
    return label + L":" + std::to_wstring(static_cast<int>(elapsedMs)) + L"\n";
  }

 private:
  std::chrono::steady_clock::time_point m_start;
  std::wstring m_label;
};
