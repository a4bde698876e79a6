/*
 * Keeps the table of functions received at load and forwards each test hook through it, aborting
 * with a message if none arrived.
 */
#include "common/TestHooks.h"

#include <cstdio>
#include <cstdlib>

#include "TestSeam.h"

namespace {

// Filled while libTallomir.so loads, before any test runs.
const common::seam::TestSeam* g_seam = nullptr;

const common::seam::TestSeam& Seam() {
  if (!g_seam) {
    std::fprintf(stderr, "Tallomir did not offer its test seam\n");
    std::abort();
  }
  return *g_seam;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void quorvane_tallomir_test_seam(
    const common::seam::TestSeam* seam) {
  // Only the pointer is stored, so the table must outlive the hook calls; the one offered is a
  // constant with static storage.
  g_seam = seam;
}

namespace common {
namespace testing {

void SetAppDirForTest(const std::wstring& folder) { Seam().set_app_dir(folder); }

void ResetTestModeForTest() { Seam().reset_test_mode(); }

void SetServerClockTickForTest(std::uint64_t (*tick_ms)()) { Seam().set_server_clock_tick(tick_ms); }

void ClearSettingsForTest() { Seam().clear_settings(); }

}  // namespace testing
}  // namespace common
