// Picture labels sized by mode, remote pictures through the image cache,
// text over pictures, style-sheet backgrounds and the window background view.
#include <gtest/gtest.h>

#include <atomic>

#include <QApplication>
#include <QDirIterator>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "base/MainThread.h"
#include "base/TaskManager.h"
#include "common/Paths.h"
#include "qtservices/ImageProcessCache.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HugePicture.h"
#include "testsupport/LocalService.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"
#include "widgets/controls/ImageView.h"

namespace {

using namespace std::chrono_literals;

// A new pixmap holds undefined pixels until it is filled, so the fill is what makes later colour
// checks meaningful.
QPixmap Filled(int w, int h, QColor colour) {
  QPixmap pixmap(w, h);
  pixmap.fill(colour);
  return pixmap;
}

// The path is returned even if saving fails. The failure is recorded but does not stop the test,
// and the folder has to exist because saving does not create it.
QString SavedPicture(const QString& name, const QImage& image) {
  const QString path = QString::fromStdString(testsupport::TestHome()) + "/" + name;
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// gtest builds a new fixture for each test, so every test has its own service and its request
// counts start from zero.
class ImageViewTest : public ::testing::Test {
 protected:
  // Runs once before the tests of this suite, on the thread that also runs them, so the recorded
  // id is that of the thread where the widgets live.
  static void SetUpTestSuite() {
    base::SetMainThreadId(base::CurrentThreadId());
  }
  QString Url(const std::string& path) const { return QString::fromStdString(service.BaseUrl() + path); }
  // Asks the image cache for the same picture; the view's request waits on
  // the same download, so when this answers the view's answer is posted.
  void WaitForCache(const QString& url, int w, int h) {
    // Atomic because the callback may set it from a different thread than the one polling it.
    std::atomic<bool> done{false};
    ImageProcessCache::Instance()->AsynImageCache(url, w, h, [&done](bool, const QString&) { done = true; });
    // A failed assertion in a helper leaves only the helper. The calling test goes on to its own
    // checks.
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return done.load(); }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  testsupport::LocalService service;
};

TEST_F(ImageViewTest, ModesSizeTheLabel) {
  struct Case {
    ImageView::MODE mode;
    QSize size;
    bool fixed;
  };
  // The first two modes take the picture's 40 by 30, the third takes the 281 by 136 given to the
  // constructor, and the last leaves the label at the size it had. The flag tells whether the size
  // is also locked.
  const Case cases[] = {{ImageView::RESIZE_TO_PICTURE, {40, 30}, false},
                        {ImageView::FIX_TO_PICTURE, {40, 30}, true},
                        {ImageView::FIX_TO_SIZE, {281, 136}, true},
                        // A mode none of the three (0 stays inside the enumeration's range).
                        {static_cast<ImageView::MODE>(0), {77, 33}, false}};
  for (const Case& c : cases) {
    QWidget parent;
    ImageView view(&parent, Filled(10, 10, Qt::red), c.mode, 281, 136);
    // An odd size set after construction makes it visible whether Load touched the size: the row
    // that expects 77 by 33 passes only if it did not.
    view.resize(77, 33);
    view.Load(Filled(40, 30, Qt::blue));
    EXPECT_EQ(view.size(), c.size) << c.mode;
    // A fixed size in Qt means equal minimum and maximum, so comparing the two tells a locked
    // label from one that was merely resized.
    EXPECT_EQ(view.minimumSize() == view.maximumSize(), c.fixed) << c.mode;
    EXPECT_EQ(view.pixmap(Qt::ReturnByValue).size(), QSize(40, 30)) << c.mode;  // never scaled
  }
  // A file that does not load is a null picture: modes 1 and 2 shrink.
  QWidget parent;
  QString missing = "/no/such/picture.png";
  ImageView shrinking(&parent, Filled(10, 10, Qt::red), ImageView::FIX_TO_PICTURE, 5, 5);
  shrinking.Load(missing);
  // Decoded (or not) off the GUI thread.
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return shrinking.size() == QSize(0, 0); }));
}

TEST_F(ImageViewTest, EmptyLoadKeepsThePicture) {
  QWidget parent;
  ImageView view(&parent, Filled(12, 8, Qt::green), ImageView::RESIZE_TO_PICTURE, 0, 0);
  QString empty;
  // An empty path is not treated like a file that fails to load. The failing file ends in a null
  // picture and a 0 by 0 label, whereas here the old picture and size must survive.
  view.Load(empty);
  ASSERT_FALSE(view.pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(view.pixmap(Qt::ReturnByValue).toImage().pixel(3, 3), QColor(Qt::green).rgb());
  EXPECT_EQ(view.size(), QSize(12, 8));
}

TEST_F(ImageViewTest, LocalPathsAndUrlsByScheme) {
  ASSERT_TRUE(service.Running());
  // A folder named "http" is still a local path.
  QImage local(16, 9, QImage::Format_RGB32);
  local.fill(Qt::yellow);
  // The folder is made first, since saving a picture does not create missing folders.
  QDir().mkpath(QString::fromStdString(testsupport::TestHome()) + "/http-pictures");
  QString path = SavedPicture("http-pictures/a.png", local);
  QWidget parent;
  ImageView view(&parent, Filled(2, 2, Qt::red), ImageView::RESIZE_TO_PICTURE, 30, 20);
  view.Load(path);
  // The local file keeps its own 16 by 9. The 30 by 20 given to the constructor plays no part for
  // it, and the request count below shows that the path was not taken for a web address.
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return view.size() == QSize(16, 9); }));
  EXPECT_EQ(service.RequestCount(), 0);

  // A scheme in capitals is still a web address.
  QString url = Url("/pic/gen/90x60.png");
  // Swaps only the first four letters, so the rest of the address still reaches the same service.
  url.replace(0, 4, "HTTP");
  view.Load(url);
  // Here the constructor's numbers do count: they are the size asked of the image cache, the
  // picture comes back as 30 by 20, and the label then follows the picture.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return view.size() == QSize(30, 20); }));
  EXPECT_EQ(service.RequestCount("/pic/gen/90x60.png"), 1);
}

TEST_F(ImageViewTest, FailedFetchKeepsTheDefaultPicture) {
  ASSERT_TRUE(service.Running());
  QWidget parent;
  ImageView view(&parent, QString(":/PromptMessage/Resources/PromptMessage/Delete_Ico.png"), ImageView::FIX_TO_SIZE,
                 281, 136);
  // Taken before the load so the picture can be compared pixel by pixel afterwards.
  const QImage before = view.pixmap(Qt::ReturnByValue).toImage();
  ASSERT_FALSE(before.isNull());
  EXPECT_EQ(view.size(), QSize(281, 136));
  QString url = Url("/pic/gen/0x5.png");  // 404
  view.Load(url);
  // Asks with the size the view was built with, so that both requests wait on the same download.
  // Without this wait the checks below could pass simply because the failure had not arrived yet.
  WaitForCache(url, 281, 136);
  EXPECT_EQ(view.pixmap(Qt::ReturnByValue).toImage(), before);
  EXPECT_EQ(view.size(), QSize(281, 136));

  // Width and height 0: the cache refuses at once; the picture stays too.
  ImageView unsized(&parent, Filled(6, 6, Qt::cyan), ImageView::FIX_TO_SIZE, 0, 0);
  QString good = Url("/pic/gen/10x10.png");
  unsized.Load(good);
  // No download is started for this view, so delivering what is already posted is enough and
  // WaitForCache is not needed.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(unsized.pixmap(Qt::ReturnByValue).toImage().pixel(2, 2), QColor(Qt::cyan).rgb());
}

// A file whose header declares a huge picture is never decoded, however it
// reaches a view: fetched, the view keeps its default picture and the cache
// keeps no file of it; a local file is a picture that does not load; nor
// does the window background decode it.
TEST_F(ImageViewTest, AHugeDeclaredPictureIsNeverDecoded) {
  ASSERT_TRUE(service.PutFile("/files/huge.png", testsupport::HugePngBytes()));
  QString local = QString::fromStdString(testsupport::TestHome()) + "/huge.png";
  ASSERT_TRUE(testsupport::WriteHugePng(local));
  QWidget parent;
  ImageView remote(&parent, QString(":/PromptMessage/Resources/PromptMessage/Delete_Ico.png"), ImageView::FIX_TO_SIZE,
                   281, 136);
  const QImage before = remote.pixmap(Qt::ReturnByValue).toImage();
  ASSERT_FALSE(before.isNull());
  ImageView shrinking(&parent, Filled(8, 8, Qt::red), ImageView::RESIZE_TO_PICTURE, 0, 0);
  WindowImageView window;
  window.resize(30, 20);

  // Started only after the huge files and the views have been set up, so the figure covers the
  // loading and not the preparation.
  testsupport::LargestAllocation watch;
  QString url = Url("/files/huge.png");
  remote.Load(url);
  WaitForCache(url, 281, 136);
  shrinking.Load(local);
  window.SetBackImage(local, 30, 20);
  // Both are refused off the GUI thread.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return shrinking.pixmap(Qt::ReturnByValue).isNull(); }));
  // The window background offers no state to wait for, unlike the two labels, so outstanding tasks
  // are revoked before the largest allocation is read.
  base::TaskManagerInstance().RevokeAllTasks(false);
  EXPECT_LT(watch.Bytes(), testsupport::kNothingLarge);

  EXPECT_EQ(remote.pixmap(Qt::ReturnByValue).toImage(), before);
  EXPECT_EQ(remote.size(), QSize(281, 136));
  QDirIterator cached(QString::fromStdWString(common::GetProductDataFolder()) + "/ImageProcessCache", QDir::Files,
                      QDirIterator::Subdirectories);
  // The text after the check is evaluated only on failure, so next() is called only when there is
  // a file to name.
  EXPECT_FALSE(cached.hasNext()) << cached.next().toStdString();
  EXPECT_TRUE(shrinking.pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(shrinking.size(), QSize(0, 0));
}

TEST_F(ImageViewTest, LateAnswerForADestroyedViewIsDropped) {
  ASSERT_TRUE(service.Running());
  // The first answer is held back for 300 ms, which leaves time for the view to be destroyed while
  // its request is still under way.
  ASSERT_TRUE(service.SetFault("/pic/gen/33x33.png", R"("delay_ms":300,"count":1)"));
  QString url = Url("/pic/gen/33x33.png");
  {
    QWidget parent;
    ImageView view(&parent, Filled(4, 4, Qt::red), ImageView::RESIZE_TO_PICTURE, 20, 20);
    view.Load(url);
  }
  WaitForCache(url, 20, 20);  // the answer for the gone view is posted and dropped
  // There is no value to compare. The test passes by getting here without the late answer touching
  // the destroyed view.
  SUCCEED();
}

TEST_F(ImageViewTest, TextItemsArePaintedOverThePicture) {
  QWidget parent;
  ImageView view(&parent, Filled(120, 40, Qt::black), ImageView::RESIZE_TO_PICTURE, 0, 0);
  QFont font("微软雅黑");
  font.setPixelSize(24);
  const QFontMetrics metrics(font);
  // Text is drawn from its baseline, so a y equal to the ascent puts the top of the letter near
  // row 0 and keeps it inside the 40 pixel picture.
  QPoint first(2, metrics.ascent());
  QPoint second(60, metrics.ascent());
  QColor red(Qt::red), white(Qt::white);
  QString m = "M";
  view.AddText(first, font, m, red);
  view.AddText(second, font, m, white);
  const QImage image = view.grab().toImage();
  // Counts exact matches only. The bottom and right of a QRect are its last row and column, so the
  // loops have to include them.
  auto count = [&](QRect area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == colour;
    return n;
  };
  const int w = metrics.horizontalAdvance(m);
  // Smoothed edges blend with the black background and do not match, so more than 10 exact pixels
  // means solid strokes. The last check finds no white in the first letter's strip, so each text
  // keeps its own colour.
  EXPECT_GT(count(QRect(2, 0, w, 40), QColor(Qt::red).rgb()), 10);
  EXPECT_GT(count(QRect(60, 0, w, 40), QColor(Qt::white).rgb()), 10);
  EXPECT_EQ(count(QRect(2, 0, w, 40), QColor(Qt::white).rgb()), 0);
}

TEST_F(ImageViewTest, WidgetBackgroundsThroughTheStyleSheet) {
  struct Case {
    const char* hover;
    const char* pressed;
    const char* sheet;
  };
  // Sheets are compared as whole strings, so the order of the rules and the missing spaces matter.
  // An empty hover or pressed path leaves its rule out instead of writing an empty address.
  const Case cases[] = {
      {"", "", "QWidget{border-image:url(:/n.png);}"},
      {":/h.png", "", "QWidget{border-image:url(:/n.png);}QWidget:hover{border-image:url(:/h.png);}"},
      {":/h.png", ":/p.png",
       "QWidget{border-image:url(:/n.png);}QWidget:hover{border-image:url(:/h.png);}"
       "QWidget:pressed{border-image:url(:/p.png);}"},
  };
  for (const Case& c : cases) {
    QWidget widget;
    // With false as the last argument the widget is not sized. The paths need not exist, since
    // only the sheet's text is compared.
    ImageView::SetWidgitBackgroundImage(&widget, ":/n.png", c.hover, c.pressed, false);
    EXPECT_EQ(widget.styleSheet(), c.sheet);
  }
  QImage picture(23, 17, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  const QString path = SavedPicture("bg.png", picture);
  QWidget sized;
  ImageView::SetWidgitBackgroundImage(&sized, path, "", "", true);
  EXPECT_EQ(sized.minimumSize(), QSize(23, 17));
  EXPECT_EQ(sized.maximumSize(), QSize(23, 17));
  QWidget unloadable;
  // A picture that does not load has size 0 by 0, and fixing the widget to it sets its maximum to
  // nothing.
  ImageView::SetWidgitBackgroundImage(&unloadable, "/no/such.png", "", "", true);
  EXPECT_EQ(unloadable.maximumSize(), QSize(0, 0));
}

TEST(WindowImageViewTest, BackgroundStretchesAndMouseSignals) {
  // Two pixels stretched over 50 columns put the colour change near column 25. The samples at 5
  // and 45 are far enough from it that smoothing cannot affect them.
  QImage halves(2, 1, QImage::Format_RGB32);
  halves.setPixel(0, 0, qRgb(255, 0, 0));
  halves.setPixel(1, 0, qRgb(0, 0, 255));
  const QString path = SavedPicture("halves.png", halves);
  WindowImageView view;
  view.resize(50, 40);
  view.SetBackImage(path, 0, 99);  // width 0: the widget's own size
  // Decoded off the GUI thread.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return view.grab().toImage().pixel(45, 20) == qRgb(0, 0, 255); }));
  const QImage shown = view.grab().toImage();
  EXPECT_EQ(shown.pixel(5, 20), qRgb(255, 0, 0));
  view.SetBackImage(path, 10, 40);
  // The tile starts again at 10.
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return view.grab().toImage().pixel(12, 5) == qRgb(255, 0, 0); }));

  QSignalSpy clicked(&view, &WindowImageView::Clicked);
  QSignalSpy cross(&view, &WindowImageView::MouseCross);
  // The right button comes first, so the count of 1 after the left press belongs to the left press
  // alone.
  QTest::mousePress(&view, Qt::RightButton);
  EXPECT_EQ(clicked.count(), 0);
  QTest::mousePress(&view, Qt::LeftButton);
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_TRUE(clicked.at(0).at(0).toBool());
  // Enter and leave are sent by hand, so the test does not depend on a real pointer. One signal
  // reports both, with true for entering and false for leaving.
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QCoreApplication::sendEvent(&view, &enter);
  QCoreApplication::sendEvent(&view, &leave);
  ASSERT_EQ(cross.count(), 2);
  EXPECT_TRUE(cross.at(0).at(0).toBool());
  EXPECT_FALSE(cross.at(1).at(0).toBool());
}

}  // namespace
