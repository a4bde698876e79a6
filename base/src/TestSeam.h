#pragma once

// What the test library (base/testhooks/) may change or read in Fendrel:
// the closed state of the service registries, the open log's path.  Fendrel
// exports no hook for it; see TestSeam.cpp.
#include <string>

namespace base {
namespace seam {

struct TestSeam {
  void (*reopen_service_registries)();
  std::string (*program_log_path)();
};

// Fendrel's own end of the seam (hidden, like all of Fendrel's internals).
void ReopenServiceRegistries();

}  // namespace seam
}  // namespace base

// The test library defines
//   extern "C" void quorvane_fendrel_test_seam(const base::seam::TestSeam* seam);
// which Fendrel calls at load when the program has it (TestSeam.cpp).
