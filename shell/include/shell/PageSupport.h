#pragma once

#include <ctime>
#include <string>

#include "shell/Export.h"
#include "widgets/framework/UIPlugin.h"  // quorvane::EModuleCommand, the module ids

// What the main window tells a page (modules 2 to 7) when it becomes, or
// stops being, the current page.
class ISwitchCallBack {
 public:
  virtual void OnPageShow(bool shown) = 0;

 protected:
  ~ISwitchCallBack() = default;
};

// Writes "<label>:<milliseconds>" to the program log when it goes out of
// scope; pages wrap the building of their contents in one.
class ScopeTimer {
 public:
  explicit ScopeTimer(const std::wstring& label);
  ~ScopeTimer();
  ScopeTimer(const ScopeTimer&) = delete;
  ScopeTimer& operator=(const ScopeTimer&) = delete;

  // The line the destructor writes for `elapsedMs`.
  static std::wstring Line(const std::wstring& label, long long elapsedMs);

 private:
  std::clock_t m_start;
  std::clock_t m_end = 0;
  std::wstring m_label;
};
