// The first picture of the process starts both decoders, here a stand-in
// that never says it is ready (qtservices_silent_decoder), at the decoder's
// own limits: each has 30 s to start.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "PictureTestSupport.h"
#include "base/ProgramLog.h"
#include "qtservices/PictureAsk.h"
#include "qtservices/TestHooks.h"
#include "testsupport/TestEnv.h"

namespace {

std::vector<int> StandInsRunning() {
  std::vector<int> pids;
  for (const decodertest::Child& child : decodertest::ChildrenRunning(decodertest::kStandIn)) pids.push_back(child.pid);
  return pids;
}

}  // namespace

// While both start, the picture's page closes on this thread, as the GUI
// thread closes it: the call returns with both still starting, long before
// their start limit would end them.  Ended then, they leave the picture
// undecoded.
TEST(PictureStart, APageClosesAtOnceWhileADecoderThatNeverSaysItIsReadyStarts) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_start_test");
  lumisk::testing::SetDecoderProgramForTest(testsupport::BinDir() + "/" + decodertest::kStandIn);
  auto page = std::make_shared<ImageUtils::PicturePage>(40000000);
  decodertest::Asked asked("first", decodertest::SmallPng(Qt::blue), decodertest::AskOf(page));
  ASSERT_TRUE(testsupport::WaitFor([] { return StandInsRunning().size() == 2; }));
  const std::vector<int> starting = StandInsRunning();
  page->Close();
  EXPECT_EQ(StandInsRunning(), starting);
  for (int pid : starting) kill(pid, SIGKILL);
  ASSERT_TRUE(testsupport::WaitFor([&] { return asked.Answered(); }));
  EXPECT_FALSE(asked.Shown());
  lumisk::testing::SetDecoderProgramForTest("");
  CloseProgramLog();
}
