/*
 * Checks crash tracking by letting a forked child die of a real signal while the parent reaps it
 * and reads the dump it left. The child's pid ties the two sides together, since it is part of the
 * dump's file name. The other tests stay in the test process: one compares signal dispositions
 * around switching tracking on and off, the other runs a table of file names through the filter
 * for pending dumps.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "DumpNames.h"
#include "Klavendt.h"
#include "base/Version.h"
#include "testsupport/TestEnv.h"

TEST(TrackException, AFatalSignalLeavesABacktraceInTheLogFolderAndStillEndsTheProcess) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    EnableTrackException(true);
    raise(SIGSEGV);
    // Reached only if the signal did not end the child; the parent then sees a normal exit and
    // WIFSIGNALED fails.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGSEGV, WTERMSIG(status));
  const std::string path = std::string(getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/log/Quorvane-" +
                           std::to_string(child) + ".crash";
  const std::string text = testsupport::ReadFile(path);
  EXPECT_EQ(0u, text.find("Quorvane crash: signal 11\n")) << path;
  // The header line alone is 26 characters, so more than 30 requires something after it.
  EXPECT_GT(text.size(), 30u);
}

TEST(TrackException, SwitchedOffTheSignalsBehaveAsBefore) {
  // Before: the default, or a sanitizer's own handler in its runs.
  struct sigaction before {};
  sigaction(SIGSEGV, nullptr, &before);
  EXPECT_TRUE(EnableTrackException(true));
  // Switching on twice reports false, and the single switch-off below must still bring back the
  // saved handler.
  EXPECT_FALSE(EnableTrackException(true));
  struct sigaction tracking {};
  sigaction(SIGSEGV, nullptr, &tracking);
  EXPECT_NE(before.sa_handler, tracking.sa_handler);
  EXPECT_TRUE(EnableTrackException(false));
  struct sigaction now {};
  sigaction(SIGSEGV, nullptr, &now);
  EXPECT_EQ(before.sa_handler, now.sa_handler);
}

TEST(TrackException, TheDumpHoldsTheSignalTheVersionAndTheBacktraceButNoSecrets) {
  const std::string token = "tok-5f1c9a7e03b2d4";
  const std::string password = "pw-correct-horse-battery";
  // The child writes a byte once tracking is on. Without that wait, the kill could arrive first
  // and end the child with the same signal but no dump.
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The secrets a signed-in client holds: in memory and in its environment.
    std::string* held = new std::string(token + password);
    setenv("QUORVANE_TEST_PASSWORD", password.c_str(), 1);
    EnableTrackException(true);
    const ssize_t n = write(ready[1], held->data(), 1);
    (void)n;
    for (;;) pause();
  }
  // With the parent's copy closed, a child that dies early gives read an end of file instead of
  // blocking it forever.
  close(ready[1]);
  char byte;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  close(ready[0]);
  ASSERT_EQ(0, kill(child, SIGSEGV));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGSEGV, WTERMSIG(status));
  const std::string folder = std::string(getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/log";
  const std::string text = testsupport::ReadFile(folder + "/Quorvane-" + std::to_string(child) + ".crash");
  EXPECT_EQ(0u, text.find("Quorvane crash: signal 11\nversion: " QUORVANE_VERSION "\n")) << text;
  EXPECT_GT(text.size(), 60u);
  EXPECT_EQ(std::string::npos, text.find(token));
  EXPECT_EQ(std::string::npos, text.find(password));
  EXPECT_EQ(std::string::npos, text.find("QUORVANE_TEST_PASSWORD"));
}

// The next start sends the handler's dumps and leaves every other file of
// the log folder alone.
TEST(TrackException, OnlyTheHandlersDumpNamesAreSentOnTheNextStart) {
  // Accepted names have only digits between the prefix and the suffix; each rejected row breaks
  // the pattern in one place.
  const struct {
    std::string name;
    bool sent;
  } cases[] = {
      {"Quorvane-4242.crash", true},
      {"Quorvane-1.crash", true},
      {"Quorvane-.crash", false},
      {"Quorvane-4242.crash.part", false},
      {"quorvane-4242.crash", false},
      {"Quorvane-42 x.crash", false},
      {"Quorvane-\"4242.crash", false},
      {"Quorvane-\xff.crash", false},
      {"Quorvane-4242\xc3.crash", false},
      {"Quorvane-abc.crash", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.sent, klavendt::IsPendingDumpName(c.name)) << c.name;
}
