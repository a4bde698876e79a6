#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Klavendt.h"
#include "testsupport/TestEnv.h"

TEST(TrackException, AFatalSignalLeavesABacktraceInTheLogFolderAndStillEndsTheProcess) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    EnableTrackException(true);
    raise(SIGSEGV);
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
  EXPECT_GT(text.size(), 30u);
}

TEST(TrackException, SwitchedOffTheSignalsBehaveAsBefore) {
  // Before: the default, or a sanitizer's own handler in its runs.
  struct sigaction before {};
  sigaction(SIGSEGV, nullptr, &before);
  EXPECT_TRUE(EnableTrackException(true));
  EXPECT_FALSE(EnableTrackException(true));
  struct sigaction tracking {};
  sigaction(SIGSEGV, nullptr, &tracking);
  EXPECT_NE(before.sa_handler, tracking.sa_handler);
  EXPECT_TRUE(EnableTrackException(false));
  struct sigaction now {};
  sigaction(SIGSEGV, nullptr, &now);
  EXPECT_EQ(before.sa_handler, now.sa_handler);
}
