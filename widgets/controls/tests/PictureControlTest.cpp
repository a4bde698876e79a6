// The picture cache against the local service's generated pictures: crop
// and scale, file names, the remembered pictures and the failures.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "base/ProgramLog.h"
#include "common/Paths.h"
#include "qtservices/ImageUtils.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HugePicture.h"
#include "testsupport/LocalService.h"
#include "testsupport/Recorder.h"
#include "testsupport/TestEnv.h"
#include "widgets/controls/PictureControl.h"

namespace {

using namespace std::chrono_literals;

// One callback as it arrived. `param` is -1 for the forms that carry none, and `thread` is the
// thread the callback ran on, which tells an answer given at once from one given by a worker.
struct Answer {
  int code;  // 1/0 for the asynchronous forms, the result of the synchronous one
  QString text;
  int param;
  std::thread::id thread;
};

// Gathers the answers of the three callback forms into one list, in order of arrival. The
// callbacks hold a pointer to this object and may run on other threads, so it has to outlive the
// requests: a test waits for its last answer before it ends. The mutex guards the list on both
// sides.
class Answers {
 public:
  PictureControl::DoneCallback Plain() {
    // The thread id is taken inside the callback, so it names the answering thread and not the one
    // that made the request.
    return [this](bool ok, const QString& text) { Add({ok ? 1 : 0, text, -1, std::this_thread::get_id()}); };
  }
  PictureControl::DoneWithParamCallback WithParam() {
    return [this](bool ok, const QString& text, int p) { Add({ok ? 1 : 0, text, p, std::this_thread::get_id()}); };
  }
  PictureControl::SyncDoneCallback Sync() {
    return [this](int code, const QString& text) { Add({code, text, -1, std::this_thread::get_id()}); };
  }
  // `n` is a minimum and counts from the start of the test, not from the previous wait. The lock
  // is held only for each look at the count, so callbacks can add in between.
  bool WaitFor(std::size_t n) {
    return testsupport::WaitFor([&] { return Count() >= n; });
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_.size();
  }
  // Returns a copy, since a reference into the list could dangle when a later answer makes it
  // grow.
  Answer At(std::size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_.at(i);
  }

 private:
  void Add(const Answer& a) {
    std::lock_guard<std::mutex> lock(mutex_);
    list_.push_back(a);
  }
  std::mutex mutex_;
  std::vector<Answer> list_;
};

class PictureControlTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a service that
  // did not start.
  void SetUp() override { ASSERT_TRUE(service.Running()); }
  QString Url(const std::string& path) const { return QString::fromStdString(service.BaseUrl() + path); }
  // The gradient's red at a column of the source picture of width w.
  static int RedOf(int x, int w) { return x * 255 / (w - 1); }

  // gtest builds a new fixture for each test, so request counts and faults do not carry over from
  // one test to the next.
  testsupport::LocalService service;
};

TEST_F(PictureControlTest, WiderPictureKeepsItsCentreSquare) {
  Answers answers;
  PictureControl::CreatePictureCacheAsyn("Crop", Url("/pic/gen/400x300.png"), 100, 100, answers.Plain(), false);
  ASSERT_TRUE(answers.WaitFor(1));
  const Answer a = answers.At(0);
  ASSERT_EQ(a.code, 1) << a.text.toStdString();
  // A picture that has to be fetched is answered from another thread; compare the remembered one
  // in the "Twice" test, which comes on the caller's own.
  EXPECT_NE(a.thread, std::this_thread::get_id());
  const QImage image(a.text);
  ASSERT_EQ(image.size(), QSize(100, 100));
  // The kept square runs from column 50 to column 349 of the source.
  EXPECT_NEAR(qRed(image.pixel(0, 50)), RedOf(51, 400), 8);
  // Each target pixel covers 3 source columns. The last covers 347 to 349, whose middle is 348,
  // and 348 * 255 / 399 gives a red of 222.
  EXPECT_NEAR(qRed(image.pixel(99, 50)), RedOf(348, 400), 8);
  // Green runs down the picture as red runs across. The full height is kept, so the first and last
  // rows stay close to the ends of the range.
  EXPECT_NEAR(qGreen(image.pixel(50, 0)), 1, 8);
  EXPECT_NEAR(qGreen(image.pixel(50, 99)), 254, 8);
  EXPECT_TRUE(a.text.startsWith(QString::fromStdWString(common::GetProductDataFolder()) + "/PictureCache/Crop/"));
}

TEST_F(PictureControlTest, ProcessingCropsByTheTargetsAspect) {
  struct Case {
    const char* source;
    int sw, sh;  // the source's size
    int w, h;    // the target
    QRect kept;  // the part of the source that is kept
  };
  // The second case needs an aspect of 3 to 1: the full width of 300 is kept, the height becomes
  // 300 * 10 / 30 = 100, and the top is (400 - 100) / 2 = 150.
  const Case cases[] = {{"/pic/gen/400x300.png", 400, 300, 100, 100, QRect(50, 0, 300, 300)},
                        {"/pic/gen/300x400.bmp", 300, 400, 30, 10, QRect(0, 150, 300, 100)},
                        {"/pic/gen/200x200.jpg", 200, 200, 40, 40, QRect(0, 0, 200, 200)}};
  for (const Case& c : cases) {
    Answers answers;
    PictureControl::CreatePictureCacheSync("Direct", Url(c.source), c.w, c.h, answers.Sync());
    // The synchronous form has answered by the time it returns, so the count is checked without
    // waiting.
    ASSERT_EQ(answers.Count(), 1u);
    const Answer a = answers.At(0);
    // Success is 0 here but 1 for the asynchronous forms, as recorded by `Answers`.
    ASSERT_EQ(a.code, 0) << c.source << " " << a.text.toStdString();
    const QImage image(a.text);
    ASSERT_EQ(image.size(), QSize(c.w, c.h)) << c.source;
    EXPECT_NEAR(qRed(image.pixel(0, c.h / 2)), c.kept.left() * 255 / (c.sw - 1), 10) << c.source;
    // QRect's right() is the last column inside, left + width - 1. For the first case that is 349,
    // which gives 349 * 255 / 399 = 223.
    EXPECT_NEAR(qRed(image.pixel(c.w - 1, c.h / 2)), c.kept.right() * 255 / (c.sw - 1), 10) << c.source;
    EXPECT_NEAR(qGreen(image.pixel(c.w / 2, 0)), c.kept.top() * 255 / (c.sh - 1), 10) << c.source;
    EXPECT_NEAR(qGreen(image.pixel(c.w / 2, c.h - 1)), c.kept.bottom() * 255 / (c.sh - 1), 10) << c.source;
    EXPECT_EQ(QFileInfo(a.text).suffix(), QFileInfo(c.source).suffix());
  }
}

TEST_F(PictureControlTest, GifGainsAJpegBesideIt) {
  Answers answers;
  PictureControl::CreatePictureCacheAsyn("Gif", Url("/pic/gen/64x32.gif"), 20, 20, answers.Plain(), false);
  ASSERT_TRUE(answers.WaitFor(1));
  const Answer a = answers.At(0);
  ASSERT_EQ(a.code, 1) << a.text.toStdString();
  const QFileInfo jpeg(a.text);
  EXPECT_EQ(jpeg.suffix(), "jpg");
  // The suffix alone would not show a conversion, so the format is also read from the file's
  // content.
  EXPECT_EQ(ImageUtils::PictureFormatOf(a.text), "jpeg");
  // completeBaseName drops only the last suffix, so the two files are expected to share everything
  // before it.
  const QString gif = jpeg.dir().absoluteFilePath(jpeg.completeBaseName() + ".gif");
  EXPECT_EQ(ImageUtils::PictureFormatOf(gif), "gif");
  EXPECT_EQ(QImage(gif).size(), QSize(64, 32));  // the GIF stays as it came
  EXPECT_EQ(QImage(a.text).size(), QSize(20, 20));
}

TEST_F(PictureControlTest, BothSizesZeroAnswersAtOnce) {
  Answers answers;
  PictureControl::CreatePictureCacheAsyn("Zero", Url("/pic/gen/10x10.png"), 0, 0, answers.Plain(), false);
  PictureControl::CreatePictureCacheAsynWithParam("Zero", Url("/pic/gen/10x10.png"), 0, 0, answers.WithParam(), 9);
  PictureControl::CreatePictureCacheSync("Zero", Url("/pic/gen/10x10.png"), 0, 0, answers.Sync());
  ASSERT_EQ(answers.Count(), 3u);  // before the calls returned
  EXPECT_EQ(answers.At(0).code, 0);
  EXPECT_EQ(answers.At(0).text, "error");
  EXPECT_EQ(answers.At(1).text, "error");
  // The parameter comes back with failures too, so a caller can match an error to its request.
  EXPECT_EQ(answers.At(1).param, 9);
  EXPECT_EQ(answers.At(2).code, -1);
  EXPECT_EQ(answers.At(2).text, "error");
  // The sizes are checked before anything is sent: three calls, no request.
  EXPECT_EQ(service.RequestCount("/pic/gen/10x10.png"), 0);
  // An empty URL has no file to go to.
  PictureControl::CreatePictureCacheAsyn("Zero", "", 10, 10, answers.Plain(), false);
  ASSERT_EQ(answers.Count(), 4u);
  EXPECT_EQ(answers.At(3).text, "error dirpath");
}

TEST_F(PictureControlTest, SameUrlAndSizeDownloadsOnceAnotherSizeAgain) {
  const std::string path = "/pic/gen/120x80.png";
  const QString url = Url(path);
  Answers answers;
  PictureControl::CreatePictureCacheAsyn("Twice", url, 30, 30, answers.Plain(), false);
  ASSERT_TRUE(answers.WaitFor(1));
  ASSERT_EQ(answers.At(0).code, 1);
  PictureControl::CreatePictureCacheAsyn("Twice", url, 30, 30, answers.Plain(), false);
  ASSERT_EQ(answers.Count(), 2u);  // remembered: at once, on this thread
  EXPECT_EQ(answers.At(1).text, answers.At(0).text);
  EXPECT_EQ(answers.At(1).thread, std::this_thread::get_id());
  EXPECT_EQ(service.RequestCount(path), 1);

  PictureControl::CreatePictureCacheAsyn("Twice", url, 40, 20, answers.Plain(), false);
  ASSERT_TRUE(answers.WaitFor(3));
  // The source picture is not reused for a new size; 40 x 20 costs a second download although the
  // URL is the same.
  EXPECT_EQ(service.RequestCount(path), 2);
  EXPECT_NE(answers.At(2).text, answers.At(0).text);
  EXPECT_EQ(QImage(answers.At(2).text).size(), QSize(40, 20));
  // The first size's file is still the first size.
  EXPECT_EQ(QImage(answers.At(0).text).size(), QSize(30, 30));
  // The other size replaced the remembered entry.
  PictureControl::CreatePictureCacheSync("Twice", url, 40, 20, answers.Sync());
  ASSERT_EQ(answers.Count(), 4u);
  // The synchronous form uses the same remembered entry as the asynchronous one: it succeeds and
  // the request count stays at 2.
  EXPECT_EQ(answers.At(3).code, 0);
  EXPECT_EQ(service.RequestCount(path), 2);
  PictureControl::CreatePictureCacheAsyn("Twice", url, 30, 30, answers.Plain(), false);
  ASSERT_TRUE(answers.WaitFor(5));
  // One size is remembered per URL. The entry for 30 x 30 was replaced by 40 x 20, so asking for
  // it again costs a third request although its file was still there above.
  EXPECT_EQ(service.RequestCount(path), 3);
}

TEST_F(PictureControlTest, UrlsEndingAlikeGetFilesOfTheirOwn) {
  Answers answers;
  // Both URLs end in photo.png and differ only further up. A file name built from the last part
  // alone would let the second picture overwrite the first.
  const QString first = Url("/pic/gen/40x40.png/a/photo.png");
  const QString second = Url("/pic/gen/80x40.png/b/photo.png");
  PictureControl::CreatePictureCacheAsyn("Alike", first, 20, 20, answers.Plain(), false);
  ASSERT_TRUE(answers.WaitFor(1));
  PictureControl::CreatePictureCacheAsyn("Alike", second, 20, 20, answers.Plain(), false);
  ASSERT_TRUE(answers.WaitFor(2));
  ASSERT_EQ(answers.At(0).code, 1);
  ASSERT_EQ(answers.At(1).code, 1);
  EXPECT_NE(answers.At(0).text, answers.At(1).text);
  EXPECT_TRUE(QFileInfo::exists(answers.At(0).text));
  EXPECT_TRUE(QFileInfo::exists(answers.At(1).text));
  // A name never leaves the folder, whatever the URL holds.
  PictureControl::CreatePictureCacheAsyn("Alike", Url("/pic/gen/10x10.png/.."), 5, 5, answers.Plain(), false);
  ASSERT_TRUE(answers.WaitFor(3));
  for (std::size_t i = 0; i < answers.Count(); ++i) {
    // The odd URL may succeed or fail; only a success carries a path to check.
    if (answers.At(i).code == 1) {
      EXPECT_EQ(QFileInfo(answers.At(i).text).dir().dirName(), "Alike");
    }
  }
}

TEST_F(PictureControlTest, TheFullUrlIsFetchedAndTheSuffixOnlyNamesTheFile) {
  Answers answers;
  PictureControl::CreatePictureCacheAsyn("Signed", Url("/pic/gen/50x50.JPG?sign=abc&t=1"), 10, 10, answers.Plain(),
                                         false);
  // The route's extension is lower case: the upper-case request is not
  // served, which shows the query was not cut off the signed address.
  ASSERT_TRUE(answers.WaitFor(1));
  PictureControl::CreatePictureCacheAsyn("Signed", Url("/pic/gen/50x50.jpg?sign=abc&t=1"), 10, 10, answers.Plain(),
                                         false);
  ASSERT_TRUE(answers.WaitFor(2));
  // Index 1 is the lower-case request because the first answer was awaited before this one was
  // sent. The code of the first is not checked.
  ASSERT_EQ(answers.At(1).code, 1) << answers.At(1).text.toStdString();
  EXPECT_EQ(QFileInfo(answers.At(1).text).suffix(), "jpg");
  const std::string recorded = service.Requests("/pic/gen/50x50.jpg");
  // The query must reach the service whole, with both parameters in their order, while the file's
  // suffix above is free of it.
  EXPECT_NE(recorded.find("sign=abc&t=1"), std::string::npos) << recorded;
}

TEST_F(PictureControlTest, FailedDownloadsAreAnswered) {
  // The fault has to outlast one request: the synchronous call further down asks for the same path
  // and must fail again.
  ASSERT_TRUE(service.SetFault("/pic/gen/30x30.png", R"("status":500,"count":0)"));
  Answers answers;
  PictureControl::CreatePictureCacheAsyn("Fail", Url("/pic/gen/0x10.png"), 10, 10, answers.Plain(), true);
  PictureControl::CreatePictureCacheAsynWithParam("Fail", Url("/pic/gen/30x30.png"), 10, 10, answers.WithParam(), 4);
  ASSERT_TRUE(answers.WaitFor(2));
  // The two requests may finish in either order, so both slots must hold the same failure, and the
  // parameter 4 is then looked for in either.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(answers.At(i).code, 0);
    EXPECT_EQ(answers.At(i).text, "error download");
  }
  EXPECT_TRUE(answers.At(0).param == 4 || answers.At(1).param == 4);
  PictureControl::CreatePictureCacheSync("Fail", Url("/pic/gen/30x30.png"), 10, 10, answers.Sync());
  ASSERT_EQ(answers.Count(), 3u);
  // The synchronous codes tell failures apart where the asynchronous forms give 0 for both: -4
  // when the download fails, -3 when what arrived is no picture.
  EXPECT_EQ(answers.At(2).code, -4);
  EXPECT_EQ(answers.At(2).text, "error download");
  // Something that downloads but is no picture.
  ASSERT_TRUE(service.PutFile("/files/not-a-picture.png", "plain text"));
  PictureControl::CreatePictureCacheSync("Fail", Url("/files/not-a-picture.png"), 10, 10, answers.Sync());
  ASSERT_EQ(answers.Count(), 4u);
  EXPECT_EQ(answers.At(3).code, -3);
  EXPECT_EQ(answers.At(3).text, "error net");
}

// A download whose header declares a huge picture is refused before the
// decoder sees it, by every fetch (the sign-in portrait's among them):
// "error net", no file of it in either folder, a line in the log for each.
TEST_F(PictureControlTest, APictureDeclaredPastTheLimitsIsRefusedUndecodedAndRemoved) {
  // The log is opened here because the refusals are counted in its text at the end.
  InitLog(L"Hollorin", L"Quorvane", L"picture_control_test");
  ASSERT_TRUE(service.PutFile("/files/huge.png", testsupport::HugePngBytes()));
  const QString url = Url("/files/huge.png");
  Answers answers;
  {
    // The watch has a block of its own, so it covers the three fetches and not the folder and log
    // checks after them.
    testsupport::LargestAllocation watch;
    PictureControl::CreatePictureCacheAsyn("Huge", url, 72, 72, answers.Plain(), true);
    PictureControl::CreatePictureCacheAsynWithParam("Huge", url, 40, 40, answers.WithParam(), 5);
    ASSERT_TRUE(answers.WaitFor(2));
    PictureControl::CreatePictureCacheSync("Huge", url, 30, 30, answers.Sync());
    ASSERT_EQ(answers.Count(), 3u);
    // Decoded at 4 bytes a pixel, 23000 x 23000 would take 2,116,000,000 bytes in one piece. A
    // small largest allocation shows that the decoder was not given the picture.
    EXPECT_LT(watch.Bytes(), testsupport::kNothingLarge);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    // A refusal gives the same codes as a file that is no picture: 0 for the two asynchronous
    // calls, -3 for the synchronous one.
    EXPECT_EQ(answers.At(i).code, i < 2 ? 0 : -3) << i;
    EXPECT_EQ(answers.At(i).text, "error net") << i;
  }
  for (const QString& folder :
       {PictureControl::CreatPictureCachePath("Huge"), PictureControl::CreatePersistentPictureCachePath("Huge")}) {
    // Both folders are looked at because the first fetch used the persistent one and the second
    // the ordinary one. A folder that does not exist also lists as empty.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList()) << folder.toStdString();
  }
  // Three fetches, three lines: each one met the check for itself and none was answered from an
  // earlier refusal.
  EXPECT_EQ(testsupport::CountOf(testsupport::LogText(), L"declares 23000 x 23000 pixels, past the limits; removed"), 3);
  CloseProgramLog();
}

TEST_F(PictureControlTest, ParameterComesBackAndPersistentFolderIsUsed) {
  Answers answers;
  PictureControl::CreatePictureCacheAsynWithParam("Param", Url("/pic/gen/20x20.png"), 10, 10, answers.WithParam(), 77);
  PictureControl::CreatePictureCacheAsyn("Portrait", Url("/pic/gen/72x72.png"), 72, 72, answers.Plain(), true);
  ASSERT_TRUE(answers.WaitFor(2));
  for (std::size_t i = 0; i < 2; ++i) {
    const Answer a = answers.At(i);
    ASSERT_EQ(a.code, 1);
    // The order of the two answers is open. The plain callback records -1 as its parameter, so 77
    // marks the answer that belongs in the ordinary cache.
    if (a.param == 77) {
      EXPECT_TRUE(a.text.contains("/PictureCache/Param/"));
    } else {
      EXPECT_TRUE(a.text.contains("/PersistentPictureCache/Portrait/"));
    }
  }
  PictureControl::CreateHeadPortraitCacheAsyn("a", "b", answers.Plain());
  EXPECT_EQ(answers.Count(), 2u);
}

TEST(PictureFilesTest, DeleteDirectoryRemovesExactlyThatTree) {
  const QString base = QString::fromStdString(testsupport::TestHome()) + "/del";
  ASSERT_TRUE(QDir().mkpath(base + "/tree/inner/.hidden-dir"));
  // A Qt directory listing leaves out hidden entries unless asked, and a folder that still holds
  // something cannot be removed. The hidden file and the file in a hidden folder make a deletion
  // that overlooks them fail.
  for (const char* name : {"/tree/a.png", "/tree/.hidden", "/tree/inner/b", "/tree/inner/.hidden-dir/c"}) {
    QFile file(base + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  EXPECT_TRUE(PictureControl::DeleteDirectory(base + "/tree"));
  EXPECT_FALSE(QFileInfo::exists(base + "/tree"));
  EXPECT_TRUE(QDir(base).exists());  // the empty parent stays
  // A folder that is already gone counts as deleted.
  EXPECT_TRUE(PictureControl::DeleteDirectory(base + "/missing"));
  EXPECT_FALSE(PictureControl::DeleteDirectory(""));
}

TEST(PictureFilesTest, NameWithoutExtensionIsWrittenInItsHeadersFormat) {
  const QString path = QString::fromStdString(testsupport::TestHome()) + "/noext";
  // The format is named because the path has no suffix from which save could choose one.
  QImage(60, 30, QImage::Format_RGB32).save(path, "PNG");
  const QString out = PictureControl::PictureProcessing(path, 10, 10);
  ASSERT_FALSE(out.isEmpty());
  EXPECT_EQ(QImage(out).size(), QSize(10, 10));
  EXPECT_EQ(ImageUtils::PictureFormatOf(out), "png");
  // A source that cannot be read gives an empty result instead of a path, so callers must check
  // for that before using it.
  EXPECT_TRUE(PictureControl::PictureProcessing(path + "-missing", 10, 10).isEmpty());
}

// A name the content contradicts (a JPEG as x.png) is still read, by its
// content; the result replaces the file in the format the name says.
TEST(PictureFilesTest, ANameTheContentContradictsIsRewrittenInItsNamesFormat) {
  const QString dir = QString::fromStdString(testsupport::TestHome());
  const struct {
    const char* name;
    const char* content;
    const char* result;
  } cases[] = {{"jpeg.png", "JPG", "png"}, {"png.bmp", "PNG", "bmp"}, {"fits.png", "PNG", "png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir + "/" + c.name;
    // The picture starts at 40 x 20, so the final size of 10 x 10 proves a rewrite even for
    // fits.png, whose format does not change.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // The explicit format overrides the suffix, which is how jpeg.png comes to hold JPEG data.
    ASSERT_TRUE(picture.save(path, c.content));
    // The same path comes back: the result takes the place of the source, so the original picture
    // is gone afterwards.
    EXPECT_EQ(PictureControl::PictureProcessing(path, 10, 10), path);
    EXPECT_EQ(ImageUtils::PictureFormatOf(path), c.result);
    EXPECT_EQ(QImage(path).size(), QSize(10, 10));
  }
}

}  // namespace
