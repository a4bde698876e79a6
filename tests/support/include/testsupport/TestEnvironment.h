#pragma once
// A test program's global environment (a local service, a signed-in user...):
//   QUORVANE_TEST_ENVIRONMENT(new MyEnvironment);
// (in a fixture header shared by a program's sources, an inline variable
// instead, so the program registers it once:
//   inline const auto* const kMyEnvironment =
//       ::testsupport::AddTestEnvironment(__FILE__, new MyEnvironment); )
// The test programs of a folder are built as one bundle that runs as any of
// them (under the program's name, see cmake/QuorvaneTest.cmake): an
// environment is set up only when its source is one of the running
// program's, or a fixture header beside them.
#include <gtest/gtest.h>

#include <string>

namespace testsupport {

::testing::Environment* AddTestEnvironment(const char* source, ::testing::Environment* environment);

// One test program of a bundle: its name, its gtest filter and its sources
// (separated by commas).  The bundle's table ends with a null name.
struct BundleProgram {
  const char* name;
  const char* filter;
  const char* sources;
};

// The program of the bundle this process runs as (by the name it was
// started under), or null for a program that is no bundle's.
const BundleProgram* RunningBundleProgram();

}  // namespace testsupport

// Generated into every bundle (weak: a program of its own has none).
extern "C++" __attribute__((weak)) const testsupport::BundleProgram quorvane_bundle_programs[];

// Each registration gets a name of its own: the sources of a bundle's batch
// share one translation unit.
#define QUORVANE_TEST_ENVIRONMENT_NAME2(line) quorvane_test_environment_##line
#define QUORVANE_TEST_ENVIRONMENT_NAME(line) QUORVANE_TEST_ENVIRONMENT_NAME2(line)
#define QUORVANE_TEST_ENVIRONMENT(environment)                                              \
  [[maybe_unused]] static ::testing::Environment* const QUORVANE_TEST_ENVIRONMENT_NAME(__COUNTER__) = \
      ::testsupport::AddTestEnvironment(__FILE__, environment)
