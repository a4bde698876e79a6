// The pictures waiting for the picture decoder: the client's own first, then
// the pages' in turn; a picture whose page, reply or asker is gone is dropped
// before it is decoded, and one past its page's budget by what it declares
// is refused undecoded.  Pictures are held on their decoder by the test's
// hook (lumisk_testhooks), named "held".
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QObject>

#include "base/TaskManager.h"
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

using decodertest::AskOf;
using decodertest::Asked;
using ImageUtils::PictureAsk;
using ImageUtils::PicturePage;

constexpr long long kBudget = 40000000;

// Pictures named "held" wait at their decoder until the test lets them go.
class HoldingHook : public testsupport::HeldDecodes {
 public:
  HoldingHook() : HeldDecodes("held") {}
};

}  // namespace

// One page's slow pictures hold both decoders and four more of them wait,
// as a view showing many outside pictures makes them; then another view's
// page (older or newer) asks for two, and the client for one of its own.
// The client's own goes first, and the other page's two go in turn with the
// first page's: each is decoded by the time two more of the first page's
// have a decoder.  A page that is gone meanwhile has none of its waiting
// pictures decoded.
TEST(PictureQueue, ThePagesOfEveryViewTakeTurnsBehindTheClientsOwn) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_queue_test");
  const QByteArray png = decodertest::SmallPng(Qt::red);
  const struct {
    const char* name;
    bool manyOnTheNewer;  // the page with many pictures is made after the other
    bool manyGone;        // and closes once its pictures wait
  } cases[] = {
      {"many_on_the_newer_page", true, false},
      {"many_on_the_older_page", false, false},
      {"many_on_a_page_gone", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Joined after the hook has let every picture go.
    std::vector<std::unique_ptr<Asked>> many;
    std::vector<std::unique_ptr<Asked>> later;
    HoldingHook hook;
    auto first = std::make_shared<PicturePage>(kBudget);
    auto second = std::make_shared<PicturePage>(kBudget);
    const std::shared_ptr<PicturePage>& manyPage = c.manyOnTheNewer ? second : first;
    const std::shared_ptr<PicturePage>& other = c.manyOnTheNewer ? first : second;
    for (int i = 0; i < 6; ++i) {
      many.push_back(std::make_unique<Asked>(QString("many_held_%1").arg(i), png, AskOf(manyPage)));
    }
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return hook.Held() == 2 && lumisk::testing::WaitingPicturesForTest() == 4; }));
    if (c.manyGone) manyPage->Close();
    later.push_back(std::make_unique<Asked>("other_0", png, AskOf(other)));
    later.push_back(std::make_unique<Asked>("other_1", png, AskOf(other)));
    later.push_back(std::make_unique<Asked>("own", png, nullptr));
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return lumisk::testing::WaitingPicturesForTest() == (c.manyGone ? 3 : 7); }));
    hook.Release(2);
    ASSERT_TRUE(testsupport::WaitFor([&] {
      for (const auto& asked : later) {
        if (!asked->Answered()) return false;
      }
      return true;
    }));
    for (const auto& asked : later) EXPECT_TRUE(asked->Shown()) << asked->Name().toStdString();
    // The many's next two were given their turns meanwhile, and the last two still wait.
    if (!c.manyGone) {
      EXPECT_TRUE(
          testsupport::WaitFor([&] { return hook.Held() == 4 && lumisk::testing::WaitingPicturesForTest() == 2; }));
    }
    hook.Release(INT_MAX);
    ASSERT_TRUE(testsupport::WaitFor([&] {
      for (const auto& asked : many) {
        if (!asked->Answered()) return false;
      }
      return true;
    }));
    int shown = 0;
    for (const auto& asked : many) shown += asked->Shown() ? 1 : 0;
    EXPECT_EQ(shown, c.manyGone ? 2 : 6);
    EXPECT_EQ(hook.StartedHolding("many_held"), c.manyGone ? 2 : 6);
  }
  EXPECT_EQ(testsupport::CountOf(testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath())),
                                 L"for a decoder"),
            0);
  CloseProgramLog();
}

// Each way a waiting picture's asker goes drops it before it is decoded;
// one still wanted beside it is decoded.
TEST(PictureQueue, APictureWhoseAskerIsGoneIsDroppedBeforeItIsDecoded) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_queue_test");
  const QByteArray png = decodertest::SmallPng(Qt::green);
  const struct {
    const char* name;
    std::function<void(PicturePage&, PictureAsk&, std::unique_ptr<QObject>&)> go;
  } cases[] = {
      {"page_closed", [](PicturePage& page, PictureAsk&, std::unique_ptr<QObject>&) { page.Close(); }},
      {"reply_cancelled", [](PicturePage&, PictureAsk& ask, std::unique_ptr<QObject>&) { ask.Cancel(); }},
      {"asker_destroyed", [](PicturePage&, PictureAsk&, std::unique_ptr<QObject>& asker) { asker.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<Asked>> asked;
    HoldingHook hook;
    for (int i = 0; i < 2; ++i) asked.push_back(std::make_unique<Asked>(QString("held_%1").arg(i), png, nullptr));
    ASSERT_TRUE(testsupport::WaitFor([&] { return hook.Held() == 2; }));
    auto page = std::make_shared<PicturePage>(kBudget);
    auto asker = std::make_unique<QObject>();
    auto ask = std::make_shared<PictureAsk>(page, asker.get());
    const QString name = QString("gone_") + c.name;
    asked.push_back(std::make_unique<Asked>(name, png, ask));
    asked.push_back(
        std::make_unique<Asked>(QString("wanted_") + c.name, png, AskOf(std::make_shared<PicturePage>(kBudget))));
    const Asked& gone = *asked[2];
    const Asked& wanted = *asked[3];
    ASSERT_TRUE(testsupport::WaitFor([&] { return lumisk::testing::WaitingPicturesForTest() == 2; }));
    c.go(*page, *ask, asker);
    hook.Release(2);
    ASSERT_TRUE(testsupport::WaitFor([&] { return gone.Answered() && wanted.Answered(); }));
    EXPECT_FALSE(gone.Shown());
    EXPECT_FALSE(hook.Started(name));
    EXPECT_TRUE(wanted.Shown());
  }
  CloseProgramLog();
}

// What a picture declares (a PNG's header, a GIF's largest frame) is judged
// against what its page has left before any decoder is asked; an animation
// whose frames together are past it shows its first frame.
TEST(PictureQueue, APicturePastItsPagesBudgetByItsDeclaredSizeIsRefusedUndecoded) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_queue_test");
  const struct {
    const char* name;
    QByteArray bytes;
    bool shown;
  } cases[] = {
      {"png_within", decodertest::SmallPng(Qt::blue, QSize(20, 20)), true},
      {"png_past", decodertest::SmallPng(Qt::blue, QSize(40, 30)), false},
      {"gif_frames_past", testsupport::Gif(30, 20, {QRect(0, 0, 30, 20), QRect(0, 0, 30, 20)}), true},
      {"gif_frame_past", testsupport::Gif(40, 30, {QRect(0, 0, 40, 30), QRect(0, 0, 40, 30)}), false},
  };
  HoldingHook hook;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = std::make_shared<PicturePage>(1000);
    Asked asked(c.name, c.bytes, AskOf(page));
    ASSERT_TRUE(testsupport::WaitFor([&] { return asked.Answered(); }));
    EXPECT_EQ(asked.Shown(), c.shown);
    EXPECT_EQ(hook.Started(c.name), c.shown);
  }
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
  EXPECT_EQ(testsupport::CountOf(log, L"Picture refused: png_past holds 1200 pixels, more than its page has left"), 1);
  EXPECT_EQ(
      testsupport::CountOf(log, L"Picture refused: gif_frame_past holds 1200 pixels, more than its page has left"), 1);
  CloseProgramLog();
}

// A place that asked for a picture later and went while the picture waited
// for a decoder: the picture is never decoded.
TEST(PictureQueue, APictureAskedLaterIsDroppedWithItsAsker) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_queue_test");
  const QByteArray png = decodertest::SmallPng(Qt::blue);
  const QString path = decodertest::Written("later.png", png);
  std::vector<std::unique_ptr<Asked>> holding;
  HoldingHook hook;
  for (int i = 0; i < 2; ++i) holding.push_back(std::make_unique<Asked>(QString("held_%1").arg(i), png, nullptr));
  ASSERT_TRUE(testsupport::WaitFor([&] { return hook.Held() == 2; }));
  auto place = std::make_unique<QObject>();
  bool answered = false;
  ImageUtils::ReadPictureLater(path, QSize(), place.get(), [&](QImage) { answered = true; });
  ASSERT_TRUE(testsupport::WaitFor([&] { return lumisk::testing::WaitingPicturesForTest() == 1; }));
  place.reset();
  hook.Release(2);
  // Its task has ended, and what it posted has run.
  base::TaskManagerInstance().RevokeAllTasks(false);
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(hook.Started(path));
  EXPECT_FALSE(answered);
  CloseProgramLog();
}
