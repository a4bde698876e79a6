// Pixmap cache and the shaped pixmaps made from picture files.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QtEndian>
#include <QtGlobal>

#include "base/Dispatcher.h"
#include "base/TaskManager.h"
#include "base/ProgramLog.h"
#include "messages/UserMessages.h"
#include "qtservices/ImageProcessCache.h"
#include "qtservices/ImageUtils.h"
#include "qtservices/PixmapCache.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HeldDecoder.h"
#include "testsupport/HugePicture.h"
#include "testsupport/QtWait.h"
#include "testsupport/Recorder.h"
#include "testsupport/TestEnv.h"

namespace {

QPixmap Filled(int w, int h, QColor colour) {
  QPixmap p(w, h);
  p.fill(colour);
  return p;
}

// A picture file of one colour under the test's home.
QString WritePicture(const QString& name, int w, int h, QColor colour, const char* format = "PNG") {
  const QString path = QString::fromStdString(testsupport::TestHome()) + QLatin1Char('/') + name;
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  EXPECT_TRUE(image.save(path, format));
  return path;
}

// A 24-bit BMP of width x height stored top row first (a negative height),
// holding `rows` of its rows, under the test's home.
QString WriteTopDownBmp(const QString& name, int width, int height, int rows) {
  const QString path = QString::fromStdString(testsupport::TestHome()) + QLatin1Char('/') + name;
  QImage row(width, 1, QImage::Format_RGB32);
  row.fill(QColor(30, 90, 150));
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(row.save(&buffer, "BMP"));
  const QByteArray pixels = bmp.mid(54);
  QByteArray topDown(4, '\0');
  qToLittleEndian<qint32>(-height, topDown.data());
  bmp = bmp.left(22) + topDown + bmp.mid(26, 28);
  for (int i = 0; i < rows; ++i) bmp += pixels;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bmp) == bmp.size());
  return path;
}

// What a pixmap helper hands back to an asker of its own, at once or on a
// later turn of the GUI thread.
QPixmap PixmapAnswer(const std::function<void(QObject*, std::function<void(QPixmap)>)>& ask) {
  QObject asker;
  bool answered = false;
  QPixmap got;
  ask(&asker, [&](const QPixmap& pixmap) {
    answered = true;
    got = pixmap;
  });
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return answered; }));
  return got;
}

QPixmap RoundAnswer(const QString& path, const QSize& size) {
  return PixmapAnswer([&](QObject* asker, std::function<void(QPixmap)> done) {
    ImageUtils::ToRoundPixmap(path, size, asker, std::move(done));
  });
}

QPixmap RoundedAnswer(const QString& path, const QSize& size, int radius) {
  return PixmapAnswer([&](QObject* asker, std::function<void(QPixmap)> done) {
    ImageUtils::ToPixmap(path, size, radius, asker, std::move(done));
  });
}

QPixmap RingAnswer(const QString& path, const QSize& size, int ringWidth, int ringAlpha) {
  return PixmapAnswer([&](QObject* asker, std::function<void(QPixmap)> done) {
    ImageUtils::ToRingRoundPixmap(path, size, ringWidth, ringAlpha, asker, std::move(done));
  });
}

QPixmap MaskedAnswer(const QString& path, const QString& mask, const QSize& size) {
  return PixmapAnswer([&](QObject* asker, std::function<void(QPixmap)> done) {
    ImageUtils::ToRoundPixmap(path, mask, size, asker, std::move(done));
  });
}

class PixmapCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { CImageCache::Instance()->ClearAll(); }
  void TearDown() override { CImageCache::Instance()->ClearAll(); }
  CImageCache* cache = CImageCache::Instance();
};

}  // namespace

TEST_F(PixmapCacheTest, FindGivesOnlyWhatWasInsertedUnderPathAndKey) {
  const PixmapKey key(QSize(40, 40), 20, 0, 0);
  EXPECT_TRUE(cache->Find("/a.png", key).isNull());

  const QPixmap red = Filled(40, 40, Qt::red);
  QPixmap& stored = cache->Insert("/a.png", key, red);
  EXPECT_EQ(stored.cacheKey(), red.cacheKey());
  EXPECT_EQ(cache->Find("/a.png", key).cacheKey(), red.cacheKey());
  EXPECT_TRUE(cache->Find("/a.png", PixmapKey(QSize(40, 40), 20, 0, 1)).isNull());
  EXPECT_TRUE(cache->Find("/b.png", key).isNull());

  // Keys differing only in the third value are separate; an equal key replaces.
  const QPixmap blue = Filled(40, 40, Qt::blue);
  cache->Insert("/a.png", PixmapKey(QSize(40, 40), 20, 0, 1), blue);
  EXPECT_EQ(cache->Find("/a.png", key).cacheKey(), red.cacheKey());
  const QPixmap green = Filled(40, 40, Qt::green);
  cache->Insert("/a.png", key, green);
  EXPECT_EQ(cache->Find("/a.png", key).cacheKey(), green.cacheKey());
  EXPECT_EQ(cache->Find("/a.png", PixmapKey(QSize(40, 40), 20, 0, 1)).cacheKey(), blue.cacheKey());
}

TEST_F(PixmapCacheTest, ClearRemovesOnePathClearAllEverything) {
  const PixmapKey k1(QSize(10, 10), 5, 0, 0), k2(QSize(20, 20), 10, 0, 0);
  cache->Insert("/a.png", k1, Filled(10, 10, Qt::red));
  cache->Insert("/a.png", k2, Filled(20, 20, Qt::red));
  cache->Insert("/b.png", k1, Filled(10, 10, Qt::blue));
  cache->Clear("/unknown.png");
  cache->Clear("/a.png");
  EXPECT_TRUE(cache->Find("/a.png", k1).isNull());
  EXPECT_TRUE(cache->Find("/a.png", k2).isNull());
  EXPECT_FALSE(cache->Find("/b.png", k1).isNull());
  cache->ClearAll();
  EXPECT_TRUE(cache->Find("/b.png", k1).isNull());
}

TEST_F(PixmapCacheTest, AvatarChangedMessageDropsThePixmapsOfBothPaths) {
  const PixmapKey key(QSize(42, 42), 21, 0, 0);
  cache->Insert("/home/u/big.png", key, Filled(42, 42, Qt::red));
  cache->Insert("/home/u/small.png", key, Filled(42, 42, Qt::red));
  cache->Insert("/home/u/other.png", key, Filled(42, 42, Qt::red));

  UserAvatarChangedMsg onGuiThread(L"/home/u/big.png", L"");
  base::DispatcherInstance().onMessage(&onGuiThread);
  EXPECT_TRUE(cache->Find("/home/u/big.png", key).isNull());
  EXPECT_FALSE(cache->Find("/home/u/small.png", key).isNull());

  // Sent from a worker thread (as the account service does): cleared on the
  // GUI thread, between the callers' copies.
  std::thread sender([] {
    UserAvatarChangedMsg msg(L"", L"/home/u/small.png");
    base::DispatcherInstance().onMessage(&msg);
  });
  sender.join();
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return cache->Find("/home/u/small.png", key).isNull(); }));
  EXPECT_FALSE(cache->Find("/home/u/other.png", key).isNull());
}

TEST(PixmapToRound, CornersTransparentCentreOpaque) {
  EXPECT_TRUE(ImageUtils::PixmapToRound(QPixmap(), 5, 4).isNull());
  const QImage round = ImageUtils::PixmapToRound(Filled(60, 40, QColor(10, 200, 30)), 20, 4).toImage();
  ASSERT_EQ(round.size(), QSize(60, 40));
  for (QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 39), QPoint(59, 39)}) {
    EXPECT_EQ(qAlpha(round.pixel(corner)), 0) << corner.x() << "," << corner.y();
  }
  EXPECT_EQ(round.pixel(30, 20), qRgba(10, 200, 30, 255));
  EXPECT_EQ(qAlpha(round.pixel(30, 0)), 255);  // straight edge between the corners
}

TEST_F(PixmapCacheTest, ToPixmapIsServedFromTheCacheAfterTheFirstLoad) {
  const QString path = WritePicture("face.png", 80, 80, QColor(200, 100, 50));
  const QPixmap first = RoundAnswer(path, QSize(42, 42));
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(), QSize(42, 42));
  EXPECT_FALSE(cache->Find(path, PixmapKey(QSize(42, 42), 21, 0, 0)).isNull());

  // Without the file only the cached shape can still be answered.
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_EQ(RoundedAnswer(path, QSize(42, 42), 21).cacheKey(), first.cacheKey());
  EXPECT_TRUE(RoundedAnswer(path, QSize(42, 42), 5).isNull());

  const QString wide = WritePicture("wide.png", 60, 40, Qt::blue);
  EXPECT_FALSE(RoundAnswer(wide, QSize(60, 40)).isNull());
  EXPECT_FALSE(cache->Find(wide, PixmapKey(QSize(60, 40), 20, 0, 0)).isNull());
  EXPECT_FALSE(RoundedAnswer(wide, QSize(60, 40), 5).isNull());
  EXPECT_FALSE(cache->Find(wide, PixmapKey(QSize(60, 40), 5, 0, 0)).isNull());
}

TEST_F(PixmapCacheTest, PictureWithMisleadingNameIsReadByContent) {
  const QString path = WritePicture("photo.gif", 20, 20, Qt::red, "JPG");
  EXPECT_FALSE(RoundAnswer(path, QSize(20, 20)).isNull());
  EXPECT_TRUE(RoundAnswer(path + ".missing", QSize(20, 20)).isNull());
  const QString text = QString::fromStdString(testsupport::TestHome()) + "/note.png";
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  EXPECT_TRUE(RoundAnswer(text, QSize(20, 20)).isNull());
}

TEST_F(PixmapCacheTest, RingedPixmapHasTransparentCornersOpaqueCentreAndGreyRing) {
  const QString path = WritePicture("avatar.png", 100, 100, QColor(250, 0, 0));
  const QSize size(100, 100);
  const QImage ringed = RingAnswer(path, size, 15, 110).toImage().convertToFormat(
      QImage::Format_ARGB32);
  ASSERT_EQ(ringed.size(), size);
  EXPECT_EQ(qAlpha(ringed.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(ringed.pixel(99, 99)), 0);
  EXPECT_EQ(ringed.pixel(50, 50), qRgba(250, 0, 0, 255));
  // The ring is 15 big pixels (under 4 small ones) wide at the left edge.
  const QRgb ring = ringed.pixel(1, 50);
  EXPECT_NEAR(qRed(ring), 115, 2);
  EXPECT_NEAR(qGreen(ring), 115, 2);
  EXPECT_NEAR(qBlue(ring), 115, 2);
  EXPECT_NEAR(qAlpha(ring), 110, 2);

  const QPixmap other = RingAnswer(path, size, 10, 110);
  ASSERT_FALSE(other.isNull());
  EXPECT_NE(cache->Find(path, PixmapKey(size, 50, 15, 110)).cacheKey(),
            cache->Find(path, PixmapKey(size, 50, 10, 110)).cacheKey());
  EXPECT_FALSE(cache->Find(path, PixmapKey(size, 50, 10, 110)).isNull());
}

// A user without a picture: no path, a null pixmap, and no warning on the terminal.
TEST_F(PixmapCacheTest, RingedPixmapOfNoPathIsNullWithoutAWarning) {
  static QStringList messages;
  messages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { messages.append(text); });
  const QPixmap none = RingAnswer(QString(), QSize(42, 42), 10, 110);
  qInstallMessageHandler(previous);
  EXPECT_TRUE(none.isNull());
  EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST(MaskCutOut, PictureShowsWhereTheMaskIsTransparent) {
  const QString picture = WritePicture("pic.png", 30, 30, QColor(0, 0, 255));
  const QString clear = WritePicture("clear.png", 30, 30, Qt::transparent);
  const QString solid = WritePicture("solid.png", 30, 30, Qt::black);
  const QSize size(24, 24);

  const QImage whole = MaskedAnswer(picture, clear, size).toImage();
  ASSERT_EQ(whole.size(), size);
  EXPECT_EQ(whole.pixel(0, 0), qRgba(0, 0, 255, 255));
  EXPECT_EQ(whole.pixel(12, 12), qRgba(0, 0, 255, 255));

  const QImage none = MaskedAnswer(picture, solid, size).toImage();
  EXPECT_EQ(qAlpha(none.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(none.pixel(12, 12)), 0);

  EXPECT_TRUE(MaskedAnswer(picture + ".gone", clear, size).isNull());
}

// A picture file is decoded only when the size its header declares is within
// the limits; the header is read first, so a small file that declares a huge
// picture costs no memory.
TEST(ReadPicture, DecodesOnlyPicturesWithinTheLimits) {
  const QString dir = QString::fromStdString(testsupport::TestHome());
  const struct {
    const char* name;
    QSize size;
    bool decoded;
  } cases[] = {
      {"small.png", {80, 60}, true},
      {"at_the_side_limit.png", {ImageUtils::kMaxPictureSide, 1}, true},
      {"over_the_side_limit.png", {ImageUtils::kMaxPictureSide + 1, 1}, false},
      {"over_the_pixel_limit.png", {7000, 6000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One bit a pixel keeps even the big ones small in memory and on disk.
    QImage picture(c.size, QImage::Format_Mono);
    picture.fill(1);
    const QString path = dir + "/" + c.name;
    ASSERT_TRUE(picture.save(path, "PNG"));
    const QImage read = ImageUtils::ReadPicture(path);
    EXPECT_EQ(c.decoded, !read.isNull());
    if (c.decoded) {
      EXPECT_EQ(c.size, read.size());
    }
    EXPECT_EQ(c.decoded, !ImageUtils::ReadPicture(path, nullptr, QSize(40, 40)).isNull());
  }
  QFile broken(dir + "/broken.png");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("\x89PNG\r\n\x1a\n not really");
  broken.close();
  EXPECT_TRUE(ImageUtils::ReadPicture(broken.fileName()).isNull());
  EXPECT_TRUE(ImageUtils::ReadPicture(QString()).isNull());
}

// A downloaded file is read as ReadPicture reads it; one whose header
// declares a huge picture is also removed and logged, and never decoded.
TEST(ReadPicture, ADownloadDeclaringAHugePictureIsRemovedUndecoded) {
  InitLog(L"Hollorin", L"Quorvane", L"pixmap_test");
  const QString dir = QString::fromStdString(testsupport::TestHome());
  const QString huge = dir + "/huge.download";
  const QString wide = dir + "/wide.download";
  const QString text = dir + "/text.download";
  ASSERT_TRUE(testsupport::WriteHugePng(huge));
  QFile wideFile(wide);
  ASSERT_TRUE(wideFile.open(QIODevice::WriteOnly));
  wideFile.write(testsupport::HugePng(ImageUtils::kMaxPictureSide + 1, 2));
  wideFile.close();
  QFile textFile(text);
  ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
  textFile.write("<html>no picture</html>");
  textFile.close();
  const struct {
    QString path;
    QSize declared;  // invalid: no picture
    bool refused;    // past the limits: removed and logged
    bool decoded;
  } cases[] = {
      {huge, {testsupport::kHugeSide, testsupport::kHugeSide}, true, false},
      {wide, {ImageUtils::kMaxPictureSide + 1, 2}, true, false},
      {WritePicture("small.download", 30, 20, Qt::red), {30, 20}, false, true},
      {WriteTopDownBmp("top_down.download", 30, 20, 20), {30, 20}, false, true},
      {WriteTopDownBmp("huge_top_down.download", testsupport::kHugeSide, testsupport::kHugeSide, 1),
       {testsupport::kHugeSide, testsupport::kHugeSide}, true, false},
      {text, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    ImageUtils::PictureHeader header;
    // Only the header is read: the file stays for the next look.
    EXPECT_EQ(ImageUtils::ReadPicture(c.path, &header).isNull(), !c.decoded);
    EXPECT_EQ(header.declared, c.declared);
    EXPECT_EQ(header.tooLarge, c.refused);
    testsupport::LargestAllocation watch;
    const QImage read = ImageUtils::ReadDownloadedPicture(c.path);
    EXPECT_LT(watch.Bytes(), testsupport::kNothingLarge);
    EXPECT_EQ(read.isNull(), !c.decoded);
    EXPECT_EQ(QFileInfo::exists(c.path), !c.refused);
    const std::wstring line = L"Picture refused: " + c.path.toStdWString() + L" declares " +
                              std::to_wstring(c.declared.width()) + L" x " + std::to_wstring(c.declared.height()) +
                              L" pixels, past the limits; removed";
    EXPECT_EQ(testsupport::CountOf(testsupport::LogText(), line), c.refused ? 1 : 0);
  }
  CloseProgramLog();
}

// Qt's reader reports less than its decoder makes of an icon whose entry
// holds a PNG, of an entry claiming more bytes than the file has, and of a
// GIF whose screen and frames disagree: their sizes are walked from the
// bytes, so none of these asks the heap for anything large.
TEST(ReadPicture, IconsAndGifsAreJudgedByWhatTheirDecoderMakes) {
  const QString dir = QString::fromStdString(testsupport::TestHome());
  QByteArray smallPng;
  {
    QBuffer buffer(&smallPng);
    buffer.open(QIODevice::WriteOnly);
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
  }
  using testsupport::Gif;
  using testsupport::Icon;
  const struct {
    const char* name;
    QByteArray bytes;
    QSize decoded;  // invalid: refused
  } cases[] = {
      {"png_in_an_icon", Icon(testsupport::HugePng()), {}},
      {"png_in_a_cursor", Icon(testsupport::HugePng(), 2), {}},
      {"entry_claiming_2_gb", Icon(QByteArray("\x89PNG\r\n\x1a\n", 8), 1, 0x7FFFFF00), {}},
      {"entry_past_the_end", Icon(smallPng, 1, smallPng.size() + 1), {}},
      {"gif_screen_past_the_limits", Gif(7000, 6000, {QRect(0, 0, 1, 1)}), {}},
      {"gif_screen_past_the_side", Gif(64769, 1, {QRect(0, 0, 353, 1)}), {}},
      {"gif_frame_past_the_limits", Gif(1, 1, {QRect(0, 0, 1, 1), QRect(6999, 5999, 1, 1)}), {}},
      {"small_png_in_an_icon", Icon(smallPng), {16, 16}},
      {"small_gif", Gif(3, 2, {QRect(0, 0, 3, 2), QRect(1, 1, 2, 1)}), {3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir + "/" + c.name + ".download";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    testsupport::LargestAllocation watch;
    const QImage read = ImageUtils::ReadPicture(path);
    EXPECT_LT(watch.Bytes(), testsupport::kNothingLarge);
    EXPECT_EQ(read.isNull() ? QSize() : read.size(), c.decoded);
  }
}

// A page shows many pictures at once, each fetched and processed on its own
// task: each is decoded by the picture decoder at the size it is shown, so
// the client holds the shown pixels of the page, not its decoded pictures.
TEST(ReadPicture, APageOfPicturesCostsTheClientItsShownPixelsOnly) {
  constexpr int kPictures = 30;
  constexpr int kSide = 2000;  // 16 MB as 32-bit pixels
  // 30 pictures of 450 x 450 (to cover 450 x 300) and their crops, with room
  // to spare; all 30 decoded whole would be 480 MB.
  constexpr std::size_t kPagePeak = std::size_t(96) << 20;
  const QString dir = QString::fromStdString(testsupport::TestHome());
  const QString first = WritePicture("page_0.download", kSide, kSide, QColor(10, 120, 200));
  std::vector<QString> sources{first};
  for (int i = 1; i < kPictures; ++i) {
    sources.push_back(dir + QString("/page_%1.download").arg(i));
    ASSERT_TRUE(QFile::copy(first, sources.back()));
  }
  std::mutex lock;
  std::condition_variable go;
  bool started = false;
  std::atomic<int> processed{0};
  testsupport::LargestAllocation watch;
  std::vector<std::thread> tasks;
  for (const QString& source : sources) {
    tasks.emplace_back([&, source] {
      {
        std::unique_lock<std::mutex> wait(lock);
        go.wait(wait, [&] { return started; });
      }
      QString result;
      if (ImageProcessCache::ImageProcessing(source, result, 450, 300) && QImage(result).size() == QSize(450, 300)) {
        ++processed;
      }
    });
  }
  {
    std::lock_guard<std::mutex> start(lock);
    started = true;
  }
  go.notify_all();
  for (std::thread& task : tasks) task.join();
  EXPECT_EQ(processed.load(), kPictures);
  EXPECT_LT(watch.PeakBytes(), kPagePeak);
}

// ---- pictures for the GUI thread ----

// A picture is decoded on a task, at the size it is shown, and answered on
// the GUI thread; a download past the limits goes, a kept file stays; the
// asker's answer is dropped once it is gone.
TEST(ReadPictureLater, DecodesOnATaskAndAnswersOnTheGuiThreadWhileTheAskerLives) {
  const QString dir = QString::fromStdString(testsupport::TestHome());
  const QString hugeDownload = dir + "/huge-later.download";
  const QString hugeKept = dir + "/huge-later.png";
  ASSERT_TRUE(testsupport::WriteHugePng(hugeDownload));
  ASSERT_TRUE(testsupport::WriteHugePng(hugeKept));
  const struct {
    QString path;
    ImageUtils::PictureFrom from;
    QSize shown;   // the answer's size; invalid: null
    bool stays;
  } cases[] = {
      {WritePicture("later.png", 40, 40, Qt::red), ImageUtils::PictureFrom::kDownload, {10, 10}, true},
      {hugeDownload, ImageUtils::PictureFrom::kDownload, {}, false},
      {hugeKept, ImageUtils::PictureFrom::kKeptFile, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    QObject asker;
    bool answered = false;
    bool onGui = false;
    QImage got;
    ImageUtils::ReadPictureLater(
        c.path, QSize(10, 10), &asker,
        [&](const QImage& picture) {
          answered = true;
          onGui = QThread::currentThread() == qApp->thread();
          got = picture;
        },
        c.from);
    EXPECT_FALSE(answered) << "answered on a later turn, never before the call returns";
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return answered; }));
    EXPECT_TRUE(onGui);
    EXPECT_EQ(got.isNull(), !c.shown.isValid());
    if (c.shown.isValid()) {
      EXPECT_EQ(got.size(), c.shown);
    }
    EXPECT_EQ(QFileInfo::exists(c.path), c.stays);
  }

  // The decode runs on another thread, and its answer to an asker gone by
  // then reaches nothing.
  testsupport::HeldDecoder decoder;
  const QString held = dir + "/held-red.png";
  decoder.Hold(held);
  bool answered = false;
  auto asker = std::make_unique<QObject>();
  ImageUtils::ReadPictureLater(held, QSize(5, 5), asker.get(), [&](const QImage&) { answered = true; });
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return decoder.Waiting(held) == 1; }));
  asker.reset();
  decoder.Release(held);
  decoder.Settle();
  EXPECT_FALSE(answered);
  EXPECT_EQ(decoder.Decodes(), 1);
  EXPECT_FALSE(decoder.AnyOnGuiThread());
}

// A rounded picture is made from the task's decode, answered on a later
// turn and kept in the cache under ToPixmap's key: the next ask is answered
// at once, before it returns.
TEST_F(PixmapCacheTest, ARoundPixmapComesLaterThenAtOnceFromTheCache) {
  const QString path = WritePicture("round-later.png", 40, 40, Qt::blue);
  QObject asker;
  QPixmap first;
  ImageUtils::ToRoundPixmap(path, QSize(20, 20), &asker, [&](const QPixmap& pixmap) { first = pixmap; });
  EXPECT_TRUE(first.isNull());
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !first.isNull(); }));
  EXPECT_EQ(first.size(), QSize(20, 20));
  EXPECT_EQ(first.toImage().pixelColor(10, 10), QColor(Qt::blue));
  EXPECT_EQ(first.toImage().pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(cache->Find(path, PixmapKey(QSize(20, 20), 10, 0, 0)).cacheKey(), first.cacheKey());
  QPixmap second;
  ImageUtils::ToRoundPixmap(path, QSize(20, 20), &asker, [&](const QPixmap& pixmap) { second = pixmap; });
  EXPECT_EQ(second.cacheKey(), first.cacheKey());
}

// The GUI thread's direct reader takes our own resources only: a file on
// disk, a picture as it may be, is never read there.
TEST(OwnPicture, AFileThatIsNoResourceOfOursIsNotRead) {
  const QString file = WritePicture("own.png", 8, 8, Qt::red);
  ASSERT_FALSE(QImage(file).isNull());
  EXPECT_TRUE(ImageUtils::OwnPicture(file).isNull());
  EXPECT_TRUE(ImageUtils::OwnPicture(QString()).isNull());
}
