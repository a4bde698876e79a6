// The image download cache against the local service.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>

#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "common/Paths.h"
#include "qtservices/ImageProcessCache.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HugePicture.h"
#include "testsupport/LocalService.h"
#include "testsupport/Recorder.h"
#include "testsupport/TestEnv.h"

namespace {

// A picture of one colour as PNG bytes. Tests also serve it under .jpg names, so the cache has to
// go by the content and not by the extension.
std::string Png(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Built here independently of the cache, so the path checks fail if the cache moves its folder.
QString CacheRoot() { return QString::fromStdWString(common::GetProductDataFolder()) + "/ImageProcessCache"; }

// On success text is the path of the processed picture, on failure the error message. The info
// field holds the tag given to Plain() or the id that came back through AdditionalInfo.
struct Answer {
  bool ok;
  QString text;
  int info;
};

// Collects answers from whatever thread gives them.
class Answers {
 public:
  // The tag is bound when the request is made. The callback keeps a bare pointer to this object,
  // so a test has to wait for its answers before the object goes out of scope.
  ImageProcessCache::Callback Plain(int tag = -1) {
    return [this, tag](bool ok, const QString& text) { Add({ok, text, tag}); };
  }
  // The id is read from what the cache passes back and not from a capture, so a mix-up of waiters
  // inside the cache shows in the answers.
  ImageProcessCache::Callback2 WithInfo() {
    return [this](bool ok, const QString& text, AdditionalInfo info) { Add({ok, text, info.id}); };
  }
  // Satisfied by n or more answers, so a surplus answer does not fail the wait; a test that needs
  // the exact number compares the size afterwards.
  bool WaitFor(std::size_t n) {
    return testsupport::WaitFor([&] { return Count() >= n; });
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_.size();
  }
  // Returns a copy, so the caller can walk the list without the lock while further answers arrive.
  std::vector<Answer> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_;
  }

 private:
  void Add(const Answer& a) {
    std::lock_guard<std::mutex> lock(mutex_);
    list_.push_back(a);
  }
  std::mutex mutex_;
  std::vector<Answer> list_;
};

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.Running()); }
  QString Url(const std::string& path) const { return QString::fromStdString(service.BaseUrl() + path); }
  // Holds the next download of `path` back for a while, so later requests
  // arrive while it runs.
  void Slow(const std::string& path) { ASSERT_TRUE(service.SetFault(path, R"("delay_ms":400,"count":1)")); }

  // Being a fixture member, the service outlives the caches, which the tests create in their own
  // bodies.
  testsupport::LocalService service;
};

}  // namespace

TEST_F(ImageCacheTest, RequestsForOnePictureShareOneDownloadAndAreAnsweredInOrder) {
  ASSERT_TRUE(service.PutFile("/files/a/photo.jpg", Png(300, 200, Qt::red)));
  Slow("/files/a/photo.jpg");
  ImageProcessCache cache;
  Answers answers;
  cache.AsynImageCache(Url("/files/a/photo.jpg"), 90, 60, answers.Plain(1));
  cache.AsynImageCache(Url("/files/a/photo.jpg"), 90, 60, answers.Plain(2));
  // A request without a callback joins the download too, and must neither disturb the other
  // waiters nor add an answer: the list stays at two.
  cache.AsynImageCache(Url("/files/a/photo.jpg"), 90, 60, ImageProcessCache::Callback());
  ASSERT_TRUE(answers.WaitFor(2));

  const std::vector<Answer> got = answers.All();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].info, 1);
  EXPECT_EQ(got[1].info, 2);
  for (const Answer& a : got) {
    EXPECT_TRUE(a.ok) << a.text.toStdString();
    EXPECT_EQ(a.text, got[0].text);
  }
  EXPECT_EQ(service.RequestCount("/files/a/photo.jpg"), 1);

  // Stored as a 90x60 PNG in the size folder; nothing else left there.
  const QFileInfo file(got[0].text);
  EXPECT_EQ(file.absolutePath(), CacheRoot() + "/90x60");
  EXPECT_EQ(file.suffix(), "png");
  EXPECT_EQ(QImage(file.filePath()).size(), QSize(90, 60));
  EXPECT_EQ(QDir(file.absolutePath()).entryList(QDir::Files), QStringList{file.fileName()});

  // Processed before: answered before the call returns, without a download.
  Answers again;
  cache.AsynImageCache(Url("/files/a/photo.jpg"), 90, 60, again.Plain());
  ASSERT_EQ(again.Count(), 1u);
  EXPECT_EQ(again.All()[0].text, got[0].text);
  EXPECT_EQ(service.RequestCount("/files/a/photo.jpg"), 1);
}

TEST_F(ImageCacheTest, EachAnswerOfTheSecondEntryCarriesItsOwnInfo) {
  ASSERT_TRUE(service.PutFile("/files/banner.png", Png(500, 300, Qt::blue)));
  Slow("/files/banner.png");
  ImageProcessCache cache;
  Answers answers;
  // The braces build the AdditionalInfo, so the three waiters carry the ids 10, 11 and 12.
  for (int i = 0; i < 3; ++i) cache.AsynImageCache2(Url("/files/banner.png"), 281, 136, answers.WithInfo(), {10 + i});
  // The plain entry joins the same download.
  cache.AsynImageCache(Url("/files/banner.png"), 281, 136, answers.Plain(99));
  ASSERT_TRUE(answers.WaitFor(4));
  // The answers are compared by position: waiters of both entries stand in one queue, in the order
  // of their calls.
  const std::vector<Answer> got = answers.All();
  EXPECT_EQ(got[0].info, 10);
  EXPECT_EQ(got[1].info, 11);
  EXPECT_EQ(got[2].info, 12);
  EXPECT_EQ(got[3].info, 99);
  for (const Answer& a : got) EXPECT_TRUE(a.ok);
  EXPECT_EQ(service.RequestCount("/files/banner.png"), 1);
}

TEST_F(ImageCacheTest, SizesAndUrlsWithTheSameFileNameKeepTheirOwnPictures) {
  ASSERT_TRUE(service.PutFile("/files/red/photo.jpg", Png(120, 80, Qt::red)));
  ASSERT_TRUE(service.PutFile("/files/green/photo.jpg", Png(120, 80, Qt::green)));
  ImageProcessCache cache;
  Answers answers;
  cache.AsynImageCache(Url("/files/red/photo.jpg"), 90, 60, answers.Plain(0));
  cache.AsynImageCache(Url("/files/green/photo.jpg"), 90, 60, answers.Plain(1));
  cache.AsynImageCache(Url("/files/red/photo.jpg"), 120, 80, answers.Plain(2));
  ASSERT_TRUE(answers.WaitFor(3));

  // Sorted by tag because these are three separate downloads, which may finish in any order.
  QMap<int, QString> path;
  for (const Answer& a : answers.All()) {
    ASSERT_TRUE(a.ok) << a.text.toStdString();
    path[a.info] = a.text;
  }
  // The point (45, 30) is the middle of a 90x60 picture. Source and target both have the ratio
  // 3:2, so nothing is cropped and the colour alone tells which URL the file came from.
  EXPECT_EQ(QImage(path[0]).pixel(45, 30), qRgb(255, 0, 0));
  EXPECT_EQ(QImage(path[1]).pixel(45, 30), qRgb(0, 255, 0));
  EXPECT_EQ(QImage(path[2]).size(), QSize(120, 80));
  EXPECT_EQ(QFileInfo(path[2]).absolutePath(), CacheRoot() + "/120x80");
  // Two downloads for one URL: requests are shared per URL and size, so the 120x80 picture is not
  // made from the download for 90x60.
  EXPECT_EQ(service.RequestCount("/files/red/photo.jpg"), 2);
}

TEST_F(ImageCacheTest, FailedDownloadAnswersEveryWaiterAndALaterRequestRetries) {
  // The path has no file yet. The delay keeps the failing download running until the second
  // request has joined it.
  ASSERT_TRUE(service.SetFault("/files/late.png", R"("delay_ms":300,"count":1)"));
  ImageProcessCache cache;
  Answers answers;
  cache.AsynImageCache(Url("/files/late.png"), 40, 40, answers.Plain(1));
  cache.AsynImageCache2(Url("/files/late.png"), 40, 40, answers.WithInfo(), {2});
  ASSERT_TRUE(answers.WaitFor(2));
  for (const Answer& a : answers.All()) {
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "net download error");
  }

  // The file appears only after both failures, so the retry succeeds only if the cache has not
  // remembered the URL as failed.
  ASSERT_TRUE(service.PutFile("/files/late.png", Png(64, 64, Qt::yellow)));
  Answers retry;
  cache.AsynImageCache(Url("/files/late.png"), 40, 40, retry.Plain());
  ASSERT_TRUE(retry.WaitFor(1));
  EXPECT_TRUE(retry.All()[0].ok) << retry.All()[0].text.toStdString();
}

TEST_F(ImageCacheTest, ABodyThatIsNoPictureIsAProcessErrorForEveryWaiter) {
  // The download itself succeeds here and the decoding fails, hence a different message from that
  // of a failed download.
  ASSERT_TRUE(service.PutFile("/files/broken.png", "<html>not a picture</html>"));
  Slow("/files/broken.png");
  ImageProcessCache cache;
  Answers answers;
  cache.AsynImageCache(Url("/files/broken.png"), 40, 40, answers.Plain());
  cache.AsynImageCache(Url("/files/broken.png"), 40, 40, answers.Plain());
  ASSERT_TRUE(answers.WaitFor(2));
  for (const Answer& a : answers.All()) EXPECT_EQ(a.text, "Process error");

  ASSERT_TRUE(service.PutFile("/files/broken.png", Png(10, 10, Qt::black)));
  Answers retry;
  cache.AsynImageCache(Url("/files/broken.png"), 40, 40, retry.Plain());
  ASSERT_TRUE(retry.WaitFor(1));
  EXPECT_TRUE(retry.All()[0].ok);
}

// A download whose header declares a huge picture is refused before the
// decoder sees it, at every size the pages ask for: each waiter hears
// "Process error", no file of it stays in the cache and the log names it.
TEST_F(ImageCacheTest, APictureDeclaredPastTheLimitsIsRefusedUndecodedAndRemoved) {
  // Opened before the cache is used, as the refusals are checked through the log text;
  // CloseProgramLog() at the end is its counterpart.
  InitLog(L"Hollorin", L"Quorvane", L"image_cache_test");
  ASSERT_TRUE(service.PutFile("/files/huge.png", testsupport::HugePngBytes()));
  // Four sizes are four separate requests, so the refusal is met, and logged, four times. The
  // widths differ and double as ids, which lets a failed check name its size.
  const QSize sizes[] = {{450, 300}, {120, 80}, {281, 136}, {90, 60}};
  ImageProcessCache cache;
  Answers answers;
  {
    // Watches from before the first request until the last answer; the block ends it before the
    // log and the folders are read.
    testsupport::LargestAllocation watch;
    for (const QSize& size : sizes) {
      cache.AsynImageCache2(Url("/files/huge.png"), size.width(), size.height(), answers.WithInfo(), {size.width()});
    }
    ASSERT_TRUE(answers.WaitFor(std::size(sizes)));
    // Decoded at four bytes a pixel, 23000 x 23000 would need 2,116,000,000 bytes, so one attempt
    // to decode would show up here.
    EXPECT_LT(watch.Bytes(), testsupport::kNothingLarge);
  }
  for (const Answer& a : answers.All()) {
    EXPECT_FALSE(a.ok) << a.info;
    EXPECT_EQ(a.text, "Process error") << a.info;
  }
  QDirIterator files(CacheRoot(), QDir::Files, QDirIterator::Subdirectories);
  // Looks through the subfolders as well: an empty size folder may remain, but no file. The
  // message, with its call to next(), is evaluated only when the check fails.
  EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
  const std::wstring log = testsupport::LogText();
  EXPECT_EQ(testsupport::CountOf(log, L"declares 23000 x 23000 pixels, past the limits; removed"),
            static_cast<int>(std::size(sizes)));
  CloseProgramLog();
}

TEST_F(ImageCacheTest, ParameterChecks) {
  ImageProcessCache cache;
  Answers answers;
  // A zero size is turned down before any download, and the answer is there when the call returns,
  // so no wait is needed.
  cache.AsynImageCache(Url("/files/a.png"), 0, 0, answers.Plain(1));
  ASSERT_EQ(answers.Count(), 1u);  // at once
  EXPECT_FALSE(answers.All()[0].ok);
  EXPECT_EQ(answers.All()[0].text, "parameter null");

  // An empty URL gets the message of a failed download, not that of a bad parameter, and its
  // answer may come later, hence the wait.
  cache.AsynImageCache(QString(), 40, 40, answers.Plain(2));
  ASSERT_TRUE(answers.WaitFor(2));
  EXPECT_EQ(answers.All()[1].text, "net download error");
}

TEST_F(ImageCacheTest, RemovedFileIsFetchedAgainAndCallbacksMayCallBack) {
  ASSERT_TRUE(service.PutFile("/files/gone.png", Png(50, 50, Qt::cyan)));
  ImageProcessCache cache;
  Answers first;
  cache.AsynImageCache(Url("/files/gone.png"), 50, 50, first.Plain());
  ASSERT_TRUE(first.WaitFor(1));
  ASSERT_TRUE(first.All()[0].ok);
  // Removed behind the cache's back: the next request must notice that the file is gone and not
  // hand out the remembered path.
  ASSERT_TRUE(QFile::remove(first.All()[0].text));

  // The answer asks the cache again from inside the callback.
  Answers inner;
  std::atomic<bool> outerCalled{false};
  // The lambda uses the cache and the inner answers by reference, which is sound because the test
  // waits for the inner answer. A cache that called back while holding a non-recursive lock of its
  // own would hang here.
  cache.AsynImageCache(Url("/files/gone.png"), 50, 50, [&](bool ok, const QString&) {
    outerCalled = ok;
    cache.AsynImageCache(Url("/files/gone.png"), 50, 50, inner.Plain());
  });
  ASSERT_TRUE(inner.WaitFor(1));
  EXPECT_TRUE(outerCalled);
  EXPECT_TRUE(inner.All()[0].ok);
  EXPECT_TRUE(QFileInfo::exists(inner.All()[0].text));
  // One download for the first request and one after the removal. The inner request adds none,
  // since the outer one has just stored the file.
  EXPECT_EQ(service.RequestCount("/files/gone.png"), 2);
}

TEST_F(ImageCacheTest, PicturesOfEarlierRunsAreRemovedWhenTheCacheStarts) {
  // The leftover has to be there before the cache is constructed, because the constructor does the
  // removing.
  ASSERT_TRUE(QDir().mkpath(CacheRoot() + "/450x300"));
  QFile old(CacheRoot() + "/450x300/old.png");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();

  ImageProcessCache cache;
  // The whole root is gone, not just the old file, and already when the constructor returns.
  EXPECT_FALSE(QFileInfo::exists(CacheRoot()));

  // Pictures of this run stay, whatever folders later requests create.
  ASSERT_TRUE(service.PutFile("/files/one.png", Png(20, 20, Qt::red)));
  Answers answers;
  // Waiting after each request fixes the order, so the first answer is the 450x300 picture and the
  // second the 120x80 one.
  cache.AsynImageCache(Url("/files/one.png"), 450, 300, answers.Plain());
  ASSERT_TRUE(answers.WaitFor(1));
  cache.AsynImageCache(Url("/files/one.png"), 120, 80, answers.Plain());
  ASSERT_TRUE(answers.WaitFor(2));
  EXPECT_TRUE(QFileInfo::exists(answers.All()[0].text));
  EXPECT_TRUE(QFileInfo::exists(answers.All()[1].text));
}

// What the cache processed last is handed to a place at once, as it made
// it, within a bound: past it the oldest goes, and its file is read anew.
TEST_F(ImageCacheTest, ThePicturesProcessedLastAreHandedOverAtOnceWithinABound) {
  ImageProcessCache cache;
  Answers answers;
  constexpr int kPictures = 9;  // 450 x 300 x 4 bytes each: 4.9 MB together
  for (int i = 0; i < kPictures; ++i) {
    // The differing query makes nine URLs of one generated picture, so each round adds a picture
    // instead of finding the previous one.
    cache.AsynImageCache(Url("/pic/gen/450x300.png?kept=" + std::to_string(i)), 450, 300, answers.Plain(i));
    // One at a time: the first is the oldest.
    ASSERT_TRUE(answers.WaitFor(static_cast<std::size_t>(i) + 1));
    ASSERT_TRUE(answers.All()[static_cast<std::size_t>(i)].ok);
  }
  QObject asker;
  auto handedAtOnce = [&](const QString& path) {
    // Shared: a later answer (on a turn of the GUI thread) outlives the call.
    auto picture = std::make_shared<QImage>();
    cache.PictureLater(path, QSize(450, 300), &asker, [picture](const QImage& p) { *picture = p; });
    // No turn of the event loop lies between the request and this line, so a picture of the right
    // size was handed over during the call. One that arrives later still has its shared QImage to
    // go to.
    return picture->size() == QSize(450, 300);
  };
  EXPECT_FALSE(handedAtOnce(answers.All().front().text));
  EXPECT_TRUE(handedAtOnce(answers.All().back().text));
  // The oldest is decoded from its file on a task: done before the test ends.
  base::TaskManagerInstance().RevokeAllTasks(false);
}

TEST_F(ImageCacheTest, ManyThreadsManyUrlsOneDownloadEach) {
  constexpr int kUrls = 8;
  for (int i = 0; i < kUrls; ++i) {
    // Widths run from 30 to 37 and the red part from 0 to 140, so no two URLs serve the same
    // bytes.
    ASSERT_TRUE(service.PutFile("/files/m" + std::to_string(i) + ".png", Png(30 + i, 30, QColor(i * 20, 0, 0))));
  }
  ImageProcessCache cache;
  Answers answers;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < 10; ++n) {
        // Thread t starts at URL t, so the threads meet the URLs in different orders. Ten rounds
        // over eight URLs make each thread ask for its first two again: thread 3 asks for 3 to 7,
        // 0 to 2, then 3 and 4.
        const int i = (n + t) % kUrls;
        cache.AsynImageCache(Url("/files/m" + std::to_string(i) + ".png"), 16, 16, answers.Plain(i));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Four threads with ten requests each make 40 answers. Joining the threads only ends the asking;
  // downloads may still be running.
  ASSERT_TRUE(answers.WaitFor(40));
  for (const Answer& a : answers.All()) EXPECT_TRUE(a.ok) << a.text.toStdString();
  // One request per URL, whether a caller joined the running download or came after it and was
  // given the stored file.
  for (int i = 0; i < kUrls; ++i) EXPECT_EQ(service.RequestCount("/files/m" + std::to_string(i) + ".png"), 1);
}

TEST(ImageProcessing, CropsToTheTargetRatioKeepingTheCentre) {
  struct Case { int W, H, w, h; QRect kept; };
  // For 1000x500 to a square the height limits: 500 wide is kept, starting at (1000 - 500) / 2 =
  // 250. For 300x600 to 450x300 the width limits: 300 x 300 / 450 = 200 rows are kept, starting at
  // (600 - 200) / 2 = 200. The last case already has the target's ratio and loses nothing.
  const Case cases[] = {{1000, 500, 100, 100, QRect(250, 0, 500, 500)},
                        {300, 600, 450, 300, QRect(0, 200, 300, 200)},
                        {400, 300, 40, 30, QRect(0, 0, 400, 300)}};
  const QString folder = QString::fromStdString(testsupport::TestHome());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " -> " << c.w << "x" << c.h);
    // Blue inside the rectangle that must be kept, red outside it.
    QImage source(c.W, c.H, QImage::Format_RGB32);
    source.fill(Qt::red);
    // The bounds are inclusive because QRect::bottom() is top + height - 1, and right() likewise.
    for (int y = c.kept.top(); y <= c.kept.bottom(); ++y)
      for (int x = c.kept.left(); x <= c.kept.right(); ++x) source.setPixel(x, y, qRgb(0, 0, 255));
    const QString src = folder + "/source.download";
    // The format is named because the suffix .download tells Qt none. JPEG is lossy even at
    // quality 100, so the colours below are checked against limits and not for equality.
    ASSERT_TRUE(source.save(src, "JPG", 100));

    QString result;
    ASSERT_TRUE(ImageProcessCache::ImageProcessing(src, result, c.w, c.h));
    // Processing consumes its source file, so each case can save a new one under the same name.
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_EQ(QFileInfo(result).absolutePath(), folder);
    const QImage out(result);
    ASSERT_EQ(out.size(), QSize(c.w, c.h));
    // Two opposite corners, one pixel in from the edge, and the middle. A crop that is shifted or
    // too wide brings red into a corner.
    for (QPoint p : {QPoint(1, 1), QPoint(c.w - 2, c.h - 2), QPoint(c.w / 2, c.h / 2)}) {
      const QRgb px = out.pixel(p);
      EXPECT_LT(qRed(px), 40) << p.x() << "," << p.y();
      EXPECT_GT(qBlue(px), 200);
    }
    QFile::remove(result);
  }
  QString result;
  // A missing source gives false and leaves the result empty, so a caller never receives a path
  // without a file.
  EXPECT_FALSE(ImageProcessCache::ImageProcessing(folder + "/missing.png", result, 10, 10));
  EXPECT_TRUE(result.isEmpty());
}

// A file's format is what the one reader of headers reads in it, whatever
// its name; a text that begins as a picture format Qt's own readers guess
// (BMP, PBM, XPM) is none, and so is a header cut short.
TEST(ImageFiles, AFilesFormatIsWhatTheHeaderReaderReads) {
  // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a lambda that
  // returns the bytes.
  const auto saved = [](const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    EXPECT_TRUE(picture.save(&buffer, format)) << format;
    return bytes;
  };
  // Kept in a variable because the cut file is made from it: its first 20 bytes are the signature
  // (8), the chunk's length and type (8) and the width (4), so the header ends before the height.
  const QByteArray png = saved("PNG");
  // An empty format means that the file must not be taken for a picture. The names mislead on
  // purpose in places, such as JPEG data in a .png file.
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* format;
  } cases[] = {
      {"a.png", png, "png"},
      {"jpeg.png", saved("JPG"), "jpeg"},
      {"a.bmp", saved("BMP"), "bmp"},
      {"a.ico", saved("ICO"), "ico"},
      {"noext", testsupport::Gif(4, 3, {QRect(0, 0, 4, 3)}), "gif"},
      // A GIF whose frames run past the first 64 KB the read looks at.
      {"long.gif", testsupport::Gif(3, 3, std::vector<QRect>(5000, QRect(0, 0, 3, 3))), "gif"},
      {"script.js", "BMW = { speed: 1 };\n", ""},
      {"pbm.txt", "P1\n2 2\n0 1\n1 0\n", ""},
      {"xpm.css", "/* XPM */\nbody { color: red; }\n", ""},
      {"gif88.gif", "GIF88a, a GIF of no version", ""},
      {"cut.png", png.left(20), ""},
      {"one", "B", ""},
      {"empty", "", ""},
  };
  const QString dir = QString::fromStdString(testsupport::TestHome());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir + "/" + c.name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes);
    // Closed before the check, so that buffered bytes are in the file when the reader opens it.
    file.close();
    EXPECT_EQ(ImageUtils::PictureFormatOf(path), QByteArray(c.format));
  }
  // Index 5 is long.gif; a case inserted before it shifts the index. This makes sure that the file
  // really is longer than the 64 KB first looked at.
  EXPECT_GT(cases[5].bytes.size(), 64 * 1024);
  // Qt compares a null QByteArray and an empty one as equal, so these checks accept either.
  EXPECT_EQ(ImageUtils::PictureFormatOf(dir + "/missing.png"), QByteArray());
  EXPECT_EQ(ImageUtils::PictureFormatOf(QString()), QByteArray());
}

TEST(ImageFiles, PostfixAndDigestNames) {
  struct Case { const char* in; const char* out; };
  // The text is cut after the last picture extension, whatever its case: c.gif.jpg_x keeps
  // .gif.jpg and loses _x. Without an extension it stays unchanged.
  const Case cases[] = {{"http://h/a.PNG?w=100", "http://h/a.PNG"},
                        {"http://h/b.jpeg!small", "http://h/b.jpeg"},
                        {"http://h/c.gif.jpg_x", "http://h/c.gif.jpg"},
                        {"http://h/no-extension", "http://h/no-extension"}};
  for (const Case& c : cases) {
    QString text = c.in;
    ImageProcessCache::RemoveErrorPostfix(text);
    EXPECT_EQ(text, QString(c.out));
  }

  QString name = "photo";
  // The name is replaced in place by its MD5 as 32 hex digits; an empty name is refused.
  EXPECT_TRUE(ImageProcessCache::RenameImage(name));
  EXPECT_EQ(name, QString(QCryptographicHash::hash("photo", QCryptographicHash::Md5).toHex()));
  QString empty;
  EXPECT_FALSE(ImageProcessCache::RenameImage(empty));

  // The call also creates the folder it names. It lies beside CacheRoot() and not under it, so the
  // clearing done by a starting cache does not reach it.
  const QString persistent = ImageProcessCache::CreatePersistentImagePath("kept");
  EXPECT_EQ(persistent, QString::fromStdWString(common::GetProductDataFolder()) + "/PersistentPictureCache/kept");
  EXPECT_TRUE(QFileInfo(persistent).isDir());
}
