/*
 * Passes the tests' calls on to a table of hooks that arrives through the exported C function; a
 * hook called before that aborts the program.
 */
#include "base/TestHooks.h"

#include <cstdio>
#include <cstdlib>

#include "TestSeam.h"

namespace {

// Filled while libFendrel.so loads, before any test runs.
const base::seam::TestSeam* g_seam = nullptr;

const base::seam::TestSeam& Seam() {
  if (!g_seam) {
    std::fprintf(stderr, "Fendrel did not offer its test seam\n");
    std::abort();
  }
  return *g_seam;
}

}  // namespace

// Only the pointer is stored, so the seam must outlive every later hook call.
extern "C" __attribute__((visibility("default"))) void quorvane_fendrel_test_seam(const base::seam::TestSeam* seam) {
  g_seam = seam;
}

namespace base {
namespace testing {

void ReopenServiceRegistries() { Seam().reopen_service_registries(); }

std::string ProgramLogPath() { return Seam().program_log_path(); }

}  // namespace testing
}  // namespace base
