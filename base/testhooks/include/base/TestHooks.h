#pragma once

// Hooks for the tests of Fendrel and the libraries above.  They live in the
// static library fendrel_testhooks, built with the tests only; no program
// links it.
#include <string>

namespace base {
namespace testing {

// Opens every closed service registry again, so a test can make services anew.
void ReopenServiceRegistries();
// The path of the open program log (UTF-8), empty while it is closed.
std::string ProgramLogPath();

}  // namespace testing
}  // namespace base
