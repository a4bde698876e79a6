// The picture decoder's time limits, with 200 ms of processor time a picture
// (QUORVANE_PICTURE_TIME_MS=200): a wall-clock backstop of 1.6 s, and 3.2 s
// for the wait for a decoder while none comes free.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QImage>

#include "PictureTestSupport.h"
#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "qtservices/ImageUtils.h"
#include "qtservices/PictureAsk.h"
#include "qtservices/TestHooks.h"
#include "testsupport/HeldDecodes.h"
#include "testsupport/HugePicture.h"
#include "testsupport/TestEnv.h"

namespace {

constexpr std::chrono::milliseconds kProcessorLimit(200);
// The bound of a picture's wait while no decoder comes free.
constexpr std::chrono::milliseconds kWaitBound = kProcessorLimit * 16;

int LogCount(const std::wstring& line) {
  return testsupport::CountOf(testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath())), line);
}

// Every decoder run is ended, and the next one started is the stand-in.
void EndTheDecodersForTheStandIn() {
  lumisk::testing::SetDecoderProgramForTest(testsupport::BinDir() + "/" + decodertest::kStandIn);
  for (const decodertest::Child& child : decodertest::DecoderChildren()) kill(child.pid, SIGKILL);
  ASSERT_TRUE(testsupport::WaitFor([] { return decodertest::DecoderChildren().empty(); }));
}

// Both decoders started, idle, and stopped (as a machine too loaded to run
// them would leave them); continued when it goes.
class StoppedDecoders {
 public:
  StoppedDecoders() {
    EXPECT_FALSE(ImageUtils::ReadPicture(decodertest::Written("start.png", decodertest::SmallPng(Qt::red))).isNull());
    // A decoder ended before (a picture refused) may still be going.
    EXPECT_TRUE(testsupport::WaitFor([] { return decodertest::DecoderChildren().size() == 2; }));
    for (const decodertest::Child& child : decodertest::DecoderChildren()) {
      m_pids.push_back(child.pid);
      kill(child.pid, SIGSTOP);
    }
    EXPECT_EQ(m_pids.size(), 2u);
  }
  ~StoppedDecoders() { Continue(); }
  void Continue() {
    for (int pid : m_pids) kill(pid, SIGCONT);
  }

 private:
  std::vector<int> m_pids;
};

// A picture read on a thread of its own.
class Reader {
 public:
  Reader(const QString& path, QSize shownAt = QSize())
      : m_thread([this, path, shownAt] {
          m_read = ImageUtils::ReadPicture(path, nullptr, shownAt);
          m_answered = true;
        }) {}
  ~Reader() { m_thread.join(); }
  bool Answered() const { return m_answered.load(); }
  // Once answered.
  const QImage& Read() const { return m_read; }

 private:
  QImage m_read;
  std::atomic<bool> m_answered{false};
  std::thread m_thread;
};

}  // namespace

// A picture that takes seconds of processor time is refused once it has
// used its allowance, long before the decoder's own limit of whole seconds
// would end it: the thread that asked gets its answer.
TEST(PictureTime, ADecodePastItsProcessorTimeIsRefusedLongBeforeTheDecodersOwnLimit) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_time_test");
  const QString slow = decodertest::Written("slow.jpg", testsupport::ProgressiveCmykJpeg(4000, 4000, 3000));
  const auto start = std::chrono::steady_clock::now();
  Reader reader(slow, QSize(100, 100));
  ASSERT_TRUE(testsupport::WaitFor([&] { return reader.Answered(); }));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(reader.Read().isNull());
  // The decoder's own processor limit would have ended it only after 4 s.
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_EQ(LogCount(L"Picture refused: " + slow.toStdWString() +
                     L" took more than 200 ms of processor time to decode; decoder ended"),
            1);
  CloseProgramLog();
}

// A decoder that gets no processor time for a while (stopped here, as a
// loaded machine would starve it) is not judged by the wall clock: its
// picture is shown once it runs again.  Only a decoder that waits past the
// backstop is ended.
TEST(PictureTime, ADecoderStarvedOfTheProcessorIsEndedOnlyPastTheBackstop) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_time_test");
  const struct {
    const char* name;
    bool resumed;  // continued after twice its processor limit
  } cases[] = {{"resumed", true}, {"never_resumed", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = decodertest::Written(QString(c.name) + ".png", decodertest::SmallPng(Qt::blue));
    StoppedDecoders stopped;
    Reader reader(path);
    if (c.resumed) {
      // Nothing is to happen meanwhile.
      EXPECT_FALSE(testsupport::WaitFor([&] { return reader.Answered(); }, kProcessorLimit * 2));
      stopped.Continue();
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.Answered(); }));
    EXPECT_EQ(reader.Read().isNull(), !c.resumed);
    EXPECT_EQ(
        LogCount(L"Picture refused: " + path.toStdWString() + L" took longer than 1600 ms to decode; decoder ended"),
        c.resumed ? 0 : 1);
  }
  CloseProgramLog();
}

namespace {

std::mutex g_holdLock;
std::condition_variable g_holdChanged;
int g_holding = 0;
bool g_holdReleased = false;

// Holds every picture named "held" on its decoder until released.
void HoldHeld(const QString& name) {
  if (!name.contains("held")) return;
  std::unique_lock<std::mutex> lock(g_holdLock);
  ++g_holding;
  g_holdChanged.notify_all();
  g_holdChanged.wait(lock, [] { return g_holdReleased; });
}

}  // namespace

// While both decoders stay busy, a picture waits for one only so long.
TEST(PictureTime, TheWaitForADecoderHasABound) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_time_test");
  lumisk::testing::SetDecodeHookForTest(&HoldHeld);
  const QString held = decodertest::Written("held.png", decodertest::SmallPng(Qt::red));
  const QString waiting = decodertest::Written("waiting.png", decodertest::SmallPng(Qt::green));
  {
    Reader first(held);
    Reader second(held);
    ASSERT_TRUE(testsupport::WaitFor([] {
      std::lock_guard<std::mutex> lock(g_holdLock);
      return g_holding == 2;
    }));
    Reader third(waiting);
    EXPECT_TRUE(testsupport::WaitFor([&] { return third.Answered(); }));
    EXPECT_TRUE(third.Read().isNull());
    {
      std::lock_guard<std::mutex> lock(g_holdLock);
      g_holdReleased = true;
    }
    g_holdChanged.notify_all();
  }
  lumisk::testing::SetDecodeHookForTest(nullptr);
  EXPECT_EQ(LogCount(L"Picture refused: " + waiting.toStdWString() + L" waited longer than 3200 ms for a decoder"), 1);
  // Once they are free, a picture is shown again.
  EXPECT_FALSE(ImageUtils::ReadPicture(waiting).isNull());
  CloseProgramLog();
}

// A page's picture waits behind the client's own while the decoders go to
// them one after another, longer in all than the bound of its wait: it is
// not refused, since a decoder came free within the bound each time, and it
// is shown once its turn comes.
TEST(PictureTime, AWaitingPictureIsNotRefusedForTheTimeOthersHeldTheDecoders) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_time_test");
  const QString waiting = "page_picture_behind_others";
  {
    // Joined after the hook has let every picture go.
    std::vector<std::unique_ptr<Reader>> own;
    std::unique_ptr<decodertest::Asked> page;
    testsupport::HeldDecodes hook("own_held");
    for (int i = 0; i < 2; ++i) {
      own.push_back(std::make_unique<Reader>(
          decodertest::Written(QString("own_held_%1.png").arg(i), decodertest::SmallPng(Qt::red))));
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return hook.Held() == 2; }));
    page = std::make_unique<decodertest::Asked>(
        waiting, decodertest::SmallPng(Qt::green), decodertest::AskOf(std::make_shared<ImageUtils::PicturePage>(40000000)));
    for (int i = 2; i < 4; ++i) {
      own.push_back(std::make_unique<Reader>(
          decodertest::Written(QString("own_held_%1.png").arg(i), decodertest::SmallPng(Qt::red))));
    }
    ASSERT_TRUE(testsupport::WaitFor([] { return lumisk::testing::WaitingPicturesForTest() == 3; }));
    // Half the bound at a time, then a decoder comes free and goes to the
    // next of the client's own.  Nothing is to happen meanwhile.
    for (int freed = 1; freed <= 2; ++freed) {
      EXPECT_FALSE(testsupport::WaitFor([&] { return page->Answered(); }, kWaitBound / 2));
      hook.Release(freed);
      ASSERT_TRUE(testsupport::WaitFor([&] { return hook.Held() == 2 + freed; }));
    }
    // By now it has waited longer in all than the bound.
    EXPECT_FALSE(testsupport::WaitFor([&] { return page->Answered(); }, kWaitBound / 2));
    hook.Release(INT_MAX);
    ASSERT_TRUE(testsupport::WaitFor([&] { return page->Answered(); }));
    EXPECT_TRUE(page->Shown());
  }
  EXPECT_EQ(LogCount(L"Picture refused: " + waiting.toStdWString()), 0);
  CloseProgramLog();
}

// The decoders run are ended, and the next one started is a stand-in that
// never says it is ready (qtservices_silent_decoder).  A picture that takes
// it waits for its start only as long as it may wait for a decoder, and so
// does the next one after it, both well within the 30 s a decoder has to
// start: the decoder goes on starting, never ended for its start limit.
TEST(PictureTime, ADecoderThatNeverSaysItIsReadyKeepsAPictureNoLongerThanItsWait) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_time_test");
  ASSERT_NO_FATAL_FAILURE(EndTheDecodersForTheStandIn());
  std::vector<int> starting;
  for (int i = 0; i < 2; ++i) {
    const QString name = QString("wanted_while_its_decoder_starts_%1").arg(i);
    SCOPED_TRACE(name.toStdString());
    {
      decodertest::Asked asked(name, decodertest::SmallPng(Qt::blue),
                               decodertest::AskOf(std::make_shared<ImageUtils::PicturePage>(40000000)));
      ASSERT_TRUE(testsupport::WaitFor([&] { return asked.Answered(); }));
      EXPECT_FALSE(asked.Shown());
    }
    EXPECT_EQ(LogCount(L"Picture refused: " + name.toStdWString() + L" waited longer than 3200 ms for a decoder"), 1);
    std::vector<int> running;
    for (const decodertest::Child& child : decodertest::ChildrenRunning(decodertest::kStandIn)) {
      running.push_back(child.pid);
    }
    ASSERT_FALSE(running.empty());
    if (starting.empty()) starting = running;
    EXPECT_EQ(running, starting);
  }
  EXPECT_EQ(LogCount(L"Picture decoder did not start"), 0);
  for (int pid : starting) kill(pid, SIGKILL);
  lumisk::testing::SetDecoderProgramForTest("");
  CloseProgramLog();
}

// A decoder that ends while it is still starting, with no picture waiting
// on it, is replaced for the next picture as one that ended while idle is:
// that picture is decoded, and nothing says a decoder did not start.
TEST(PictureTime, ADecoderThatEndsWhileStillStartingIsReplacedForTheNextPicture) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_time_test");
  ASSERT_NO_FATAL_FAILURE(EndTheDecodersForTheStandIn());
  {
    // Its wait ends while the stand-in still starts.
    decodertest::Asked left("left_while_its_decoder_starts", decodertest::SmallPng(Qt::blue),
                            decodertest::AskOf(std::make_shared<ImageUtils::PicturePage>(40000000)));
    ASSERT_TRUE(testsupport::WaitFor([&] { return left.Answered(); }));
    EXPECT_FALSE(left.Shown());
  }
  const std::vector<decodertest::Child> starting = decodertest::ChildrenRunning(decodertest::kStandIn);
  ASSERT_FALSE(starting.empty());
  for (const decodertest::Child& child : starting) kill(child.pid, SIGKILL);
  ASSERT_TRUE(testsupport::WaitFor([&] { return decodertest::ChildrenRunning(decodertest::kStandIn).empty(); }));
  lumisk::testing::SetDecoderProgramForTest("");

  decodertest::Asked next("next_after_the_start_ended", decodertest::SmallPng(Qt::blue),
                          decodertest::AskOf(std::make_shared<ImageUtils::PicturePage>(40000000)));
  ASSERT_TRUE(testsupport::WaitFor([&] { return next.Answered(); }));
  EXPECT_TRUE(next.Shown());
  EXPECT_EQ(LogCount(L"Picture decoder did not start"), 0);
  CloseProgramLog();
}
