#pragma once

// What the test library (common/testhooks/) may change in Tallomir: the
// folder GetAppDir answers, the remembered test mode, the server clock's
// tick and the product's settings store (emptied).  Tallomir exports no hook for it; see TestSeam.cpp.
#include <cstdint>
#include <string>

namespace common {
namespace seam {

struct TestSeam {
  void (*set_app_dir)(const std::wstring& folder);
  void (*reset_test_mode)();
  void (*set_server_clock_tick)(std::uint64_t (*tick_ms)());
  void (*clear_settings)();
};

// Tallomir's own ends of the seam (hidden, like all of Tallomir's internals).
void SetAppDir(const std::wstring& folder);
void ResetTestMode();
void SetServerClockTick(std::uint64_t (*tick_ms)());
void ClearSettings();

}  // namespace seam
}  // namespace common

// The test library defines
//   extern "C" void quorvane_tallomir_test_seam(const common::seam::TestSeam* seam);
// which Tallomir calls at load when the program has it (TestSeam.cpp).
