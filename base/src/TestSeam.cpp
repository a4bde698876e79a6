#include "TestSeam.h"

#include "base/ProgramLog.h"

// Weak, so a program without the test library loads (the address is null);
// of default visibility, so a test program's definition binds to the
// reference in libFendrel.so.
extern "C" __attribute__((weak, visibility("default"))) void quorvane_fendrel_test_seam(
    const base::seam::TestSeam* seam);

namespace {

constexpr base::seam::TestSeam kFendrelTestSeam = {
    &base::seam::ReopenServiceRegistries,
    &base::ProgramLogPath,
};

// At load, Fendrel hands its seam to the test library when the program
// linked it: the registries reopen, and the log's path is read, from tests
// only, and the library's symbol table names no hook.
const bool kFendrelTestSeamOffered = [] {
  if (quorvane_fendrel_test_seam) quorvane_fendrel_test_seam(&kFendrelTestSeam);
  return true;
}();

}  // namespace
