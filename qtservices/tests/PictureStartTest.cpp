// A decoder that never says it is ready (qtservices_silent_decoder), with
// 200 ms of processor time a picture (QUORVANE_PICTURE_TIME_MS=200): a
// picture waits for a decoder, its start included, 3.2 s at most, well short
// of the 30 s a decoder has to start.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PictureTestSupport.h"
#include "base/ProgramLog.h"
#include "qtservices/PictureAsk.h"
#include "qtservices/TestHooks.h"
#include "testsupport/TestEnv.h"

namespace {

const std::string kStandIn = "qtservices_silent_decoder";

std::vector<int> StandInsRunning() {
  std::vector<int> pids;
  for (const decodertest::Child& child : decodertest::ChildrenRunning(kStandIn)) pids.push_back(child.pid);
  return pids;
}

}  // namespace

// The first picture starts both decoders.  While they start, a page closes
// on this thread (the GUI thread's call) and returns with both still
// starting; a picture still wanted is refused once it has waited its bound,
// and the decoders go on starting for the next.
TEST(PictureStart, ADecoderThatNeverSaysItIsReadyHoldsNeitherTheGuiThreadNorAPicturePastItsBound) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_start_test");
  lumisk::testing::SetDecoderProgramForTest(testsupport::BinDir() + "/" + kStandIn);
  const struct {
    const char* name;
    bool closed;  // its page closes while it waits
  } cases[] = {{"closed_while_the_decoders_start", true}, {"wanted_while_the_decoders_start", false}};
  std::vector<int> starting;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = std::make_shared<ImageUtils::PicturePage>(40000000);
    decodertest::Asked asked(c.name, decodertest::SmallPng(Qt::blue), decodertest::AskOf(page));
    ASSERT_TRUE(testsupport::WaitFor([] { return StandInsRunning().size() == 2; }));
    if (starting.empty()) starting = StandInsRunning();
    if (c.closed) {
      page->Close();
      EXPECT_EQ(StandInsRunning(), starting);
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return asked.Answered(); }));
    EXPECT_FALSE(asked.Shown());
    FlushProgramLog();
    const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::ProgramLogPath()));
    const std::wstring name(c.name, c.name + std::strlen(c.name));
    EXPECT_EQ(testsupport::CountOf(log, L"Picture refused: " + name + L" waited longer than 3200 ms for a decoder"),
              c.closed ? 0 : 1);
  }
  // Still the same two: none was ended before its own start limit.
  EXPECT_EQ(StandInsRunning(), starting);
  for (int pid : starting) kill(pid, SIGKILL);
  lumisk::testing::SetDecoderProgramForTest("");
  CloseProgramLog();
}
