// Pictures from outside in the places of the news pages that show them: a
// file whose header declares a huge picture is never decoded, and the place
// shows what it shows when its picture is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "ShellTestSupport.h"
#include "base/TaskManager.h"
#include "messageui/MsgCommentTab.h"
#include "shell/NavigationPanel.h"
#include "testsupport/HeldDecoder.h"
#include "common/Paths.h"
#include "news/depth/DepthNormalText.h"
#include "news/depth/PictureCarousel.h"
#include "news/reference/IntRefSubjectList.h"
#include "qtservices/ImageProcessCache.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HugePicture.h"
#include "testsupport/LocalService.h"
#include "testsupport/QtWait.h"
#include "testsupport/Recorder.h"
#include "testsupport/TestEnv.h"
#include "widgets/controls/ImageView.h"

using namespace shelltest;

namespace {

QString PictureCacheRoot() {
  return QString::fromStdWString(common::GetProductDataFolder()) + "/ImageProcessCache";
}

QImage Comparable(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

class PagePicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    OpenLog();
    ASSERT_TRUE(service.Running());
    ASSERT_TRUE(service.PutFile("/files/huge.png", testsupport::HugePngBytes()));
    services.uid = [] { return 4243u; };
  }
  void TearDown() override { CloseLog(); }
  QString HugeUrl() const { return QString::fromStdString(service.BaseUrl() + "/files/huge.png"); }
  // Asks the cache for the same picture: it answers after the place's own
  // request has been answered, and that answer has reached the place.
  void WaitForCache(const QString& url, QSize size) {
    std::atomic<bool> done{false};
    ImageProcessCache::Instance()->AsynImageCache(url, size.width(), size.height(),
                                                  [&done](bool, const QString&) { done = true; });
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return done.load(); }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  testsupport::LocalService service;
  shell::Services services;
};

struct PicturePlace {
  const char* what;
  QSize size;           // asked of the image cache
  const char* missing;  // shown while the place has no picture
  std::function<void(const QString& url)> load;
  std::function<void(const QString& file)> answer;  // the cache's answer "here is the file"
  std::function<QPixmap()> shown;
};

TEST_F(PagePicturesTest, AHugeDeclaredPictureLeavesEachPlaceShowingItsMissingPicture) {
  CarouselBackImage banner(nullptr);
  DepthNormalText article(services, nullptr);
  IntRefSubjectItem card(nullptr);
  ImageView* cardPicture = card.findChild<ImageView*>();
  ASSERT_NE(cardPicture, nullptr);
  const PicturePlace places[] = {
      {"depth banner", {450, 300}, ":/depth/Resources/depth/DethPictureAccount.png",
       [&](const QString& url) {
         banner.SetData(DepthBannerItem{L"Banner", url.toStdWString(), L"http://127.0.0.1:9/banner"});
       },
       [&](const QString& file) { banner.SetPicture(true, file); },
       [&] { return banner.Picture()->pixmap(Qt::ReturnByValue); }},
      {"depth article", {120, 80}, ":/depth/Resources/depth/DethDownAccount.png",
       [&](const QString& url) {
         DepthArticleItem item;
         item.id = 9;
         item.title = L"Article";
         item.img = url.toStdWString();
         article.SetData(item);
       },
       [&](const QString& file) { article.SetPicture(true, file); },
       [&] { return article.Picture()->pixmap(Qt::ReturnByValue); }},
      // A column banner reaches the card as a cached file only once the
      // cache has taken it, so the card's row has no answer of its own.
      {"reference card", {281, 136}, ":/internalreference/Resources/internalreference/all_default.png",
       [&](const QString& url) { card.SetImage(url); }, nullptr,
       [&] { return cardPicture->pixmap(Qt::ReturnByValue); }},
  };
  int refused = 0;
  for (const PicturePlace& place : places) {
    SCOPED_TRACE(place.what);
    const QImage missing = Comparable(QPixmap(place.missing));
    ASSERT_FALSE(missing.isNull());
    ASSERT_EQ(Comparable(place.shown()), missing);
    {
      testsupport::LargestAllocation watch;
      place.load(HugeUrl());
      WaitForCache(HugeUrl(), place.size);
      EXPECT_LT(watch.Bytes(), testsupport::kNothingLarge);
    }
    ++refused;
    EXPECT_EQ(Comparable(place.shown()), missing);
    QDirIterator cached(PictureCacheRoot(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(cached.hasNext()) << cached.next().toStdString();
    if (!place.answer) continue;

    // A cached file that declares a huge picture (put there behind the
    // cache's back) is refused too, and goes.
    const QString file = PictureCacheRoot() + "/answer.png";
    ASSERT_TRUE(testsupport::WriteHugePng(file));
    {
      testsupport::LargestAllocation watch;
      place.answer(file);
      // Decoded (refused) off the GUI thread, then the file goes.
      ASSERT_TRUE(testsupport::QtWaitFor([&] { return !QFile::exists(file); }));
      EXPECT_LT(watch.Bytes(), testsupport::kNothingLarge);
    }
    ++refused;
    EXPECT_EQ(Comparable(place.shown()), missing);
  }
  // The second request may fetch a refused picture again: at least one line each.
  EXPECT_GE(testsupport::CountOf(testsupport::LogText(), L"declares 23000 x 23000 pixels, past the limits; removed"),
            refused);
}

QColor Centre(const QPixmap& pixmap) {
  if (pixmap.isNull()) return QColor();
  const QImage image = pixmap.toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool LooksLike(const QColor& a, const QColor& b) {
  return a.isValid() && std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
         std::abs(a.blue() - b.blue()) <= 8;
}

// Every place asks for its picture and goes on: the GUI thread neither
// decodes nor waits, the place shows what it showed (its placeholder) while
// the decode is held and the picture once it is let go; a picture asked
// for later wins over an earlier one whose answer comes after it, and an
// answer for a place that is gone is dropped.
TEST_F(PagePicturesTest, PlacesShowTheLastPictureAskedForOnceItIsDecodedOffTheGuiThread) {
  struct Place {
    const char* what;
    std::function<QWidget*()> make;
    std::function<void(QWidget*, const QString& file)> ask;
    std::function<QPixmap(QWidget*)> shown;
  } places[] = {
      {"depth banner", [] { return new CarouselBackImage(nullptr); },
       [](QWidget* w, const QString& file) { static_cast<CarouselBackImage*>(w)->SetPicture(true, file); },
       [](QWidget* w) { return static_cast<CarouselBackImage*>(w)->Picture()->pixmap(Qt::ReturnByValue); }},
      {"depth article", [this] { return new DepthNormalText(services, nullptr); },
       [](QWidget* w, const QString& file) { static_cast<DepthNormalText*>(w)->SetPicture(true, file); },
       [](QWidget* w) { return static_cast<DepthNormalText*>(w)->Picture()->pixmap(Qt::ReturnByValue); }},
      {"navigation avatar", [] { return new CNavigationButton(nullptr); },
       [](QWidget* w, const QString& file) { static_cast<CNavigationButton*>(w)->SetAvatar(file); },
       [](QWidget* w) { return static_cast<CNavigationButton*>(w)->Icon()->pixmap(Qt::ReturnByValue); }},
      {"comment message avatar", [this] { return new MsgCommentTabItem(services, nullptr); },
       [](QWidget* w, const QString& file) { static_cast<MsgCommentTabItem*>(w)->SetAvatar(file); },
       [](QWidget* w) { return static_cast<MsgCommentTabItem*>(w)->Avatar()->pixmap(Qt::ReturnByValue); }},
  };
  const QColor red = testsupport::HeldDecoder::ColourOf("red");
  const QColor blue = testsupport::HeldDecoder::ColourOf("blue");
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    testsupport::HeldDecoder decoder;
    // Names of their own: a place's pixmap cache never answers for another.
    const QString home = QString::fromStdString(testsupport::TestHome()) + "/" + QString(place.what).replace(' ', '_');
    const QString first = home + "-red.png";
    const QString second = home + "-blue.png";
    std::unique_ptr<QWidget> widget(place.make());
    const QImage before = Comparable(place.shown(widget.get()));
    decoder.Hold(first);
    decoder.Hold(second);
    place.ask(widget.get(), first);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return decoder.Waiting(first) == 1; }));
    EXPECT_EQ(Comparable(place.shown(widget.get())), before) << "the place shows what it showed until then";
    place.ask(widget.get(), second);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return decoder.Waiting(second) == 1; }));
    decoder.Release(second);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return LooksLike(Centre(place.shown(widget.get())), blue); }));
    // The earlier picture's answer comes last, and is dropped.
    decoder.Release(first);
    decoder.Settle();
    EXPECT_TRUE(LooksLike(Centre(place.shown(widget.get())), blue)) << Centre(place.shown(widget.get())).name().toStdString();
    EXPECT_FALSE(LooksLike(Centre(place.shown(widget.get())), red));

    // An answer for a place that is gone reaches nothing.
    const QString gone = home + "-green.png";
    decoder.Hold(gone);
    place.ask(widget.get(), gone);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return decoder.Waiting(gone) == 1; }));
    widget.reset();
    decoder.Release(gone);
    decoder.Settle();
    EXPECT_EQ(decoder.Decodes(), 3);
    EXPECT_FALSE(decoder.AnyOnGuiThread());
  }
}

// A picture the image cache fetches for a place is decoded once: the place
// shows what the cache's processing made of it, in memory, with no second
// decode of the file it stored.
TEST_F(PagePicturesTest, APictureFetchedForAPlaceIsDecodedOnce) {
  struct Place {
    const char* what;
    QSize size;  // asked of the image cache
    std::function<QWidget*()> make;
    std::function<void(QWidget*, const QString& url)> load;
    std::function<QPixmap(QWidget*)> shown;
  } places[] = {
      {"depth banner", {450, 300}, [] { return new CarouselBackImage(nullptr); },
       [](QWidget* w, const QString& url) {
         static_cast<CarouselBackImage*>(w)->SetData(
             DepthBannerItem{L"Banner", url.toStdWString(), L"http://127.0.0.1:9/banner"});
       },
       [](QWidget* w) { return static_cast<CarouselBackImage*>(w)->Picture()->pixmap(Qt::ReturnByValue); }},
      {"depth article", {120, 80}, [this] { return new DepthNormalText(services, nullptr); },
       [](QWidget* w, const QString& url) {
         DepthArticleItem item;
         item.id = 11;
         item.title = L"Article";
         item.img = url.toStdWString();
         static_cast<DepthNormalText*>(w)->SetData(item);
       },
       [](QWidget* w) { return static_cast<DepthNormalText*>(w)->Picture()->pixmap(Qt::ReturnByValue); }},
      {"reference card", {281, 136}, [] { return new IntRefSubjectItem(nullptr); },
       [](QWidget* w, const QString& url) { static_cast<IntRefSubjectItem*>(w)->SetImage(url); },
       [](QWidget* w) { return w->findChild<ImageView*>()->pixmap(Qt::ReturnByValue); }},
  };
  const QColor grey = testsupport::HeldDecoder::ColourOf(QString());
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    testsupport::HeldDecoder decoder;
    // An address of its own: the cache has processed no picture of it yet.
    const QString url =
        QString::fromStdString(service.BaseUrl() + "/pic/gen/64x64.png?once=") + QString(place.what).replace(' ', '_');
    std::unique_ptr<QWidget> widget(place.make());
    place.load(widget.get(), url);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return LooksLike(Centre(place.shown(widget.get())), grey); }));
    decoder.Settle();
    EXPECT_EQ(decoder.Decodes(), 1);
    EXPECT_EQ(decoder.LastShownAt(), place.size);
    EXPECT_EQ(place.shown(widget.get()).size(), place.size);
    EXPECT_FALSE(decoder.AnyOnGuiThread());
  }
}

}  // namespace
