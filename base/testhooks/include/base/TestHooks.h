#pragma once

// Hooks for the tests of Fendrel and the libraries above.  They live in the
// static library fendrel_testhooks, built with the tests only; no program
// links it.

namespace base {
namespace testing {

// Opens every closed service registry again, so a test can make services anew.
void ReopenServiceRegistries();

}  // namespace testing
}  // namespace base
