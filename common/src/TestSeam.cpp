#include "TestSeam.h"

// Weak, so a program without the test library loads (the address is null);
// of default visibility, so a test program's definition binds to the
// reference in libTallomir.so.
extern "C" __attribute__((weak, visibility("default"))) void quorvane_tallomir_test_seam(
    const common::seam::TestSeam* seam);

namespace {

constexpr common::seam::TestSeam kTallomirTestSeam = {
    &common::seam::SetAppDir,
    &common::seam::ResetTestMode,
    &common::seam::SetServerClockTick,
    &common::seam::ClearSettings,
};

// At load, Tallomir hands its seam to the test library when the program
// linked it: the state stays reachable from tests only, and the library's
// symbol table names no hook.
const bool kTallomirTestSeamOffered = [] {
  if (quorvane_tallomir_test_seam) quorvane_tallomir_test_seam(&kTallomirTestSeam);
  return true;
}();

}  // namespace
