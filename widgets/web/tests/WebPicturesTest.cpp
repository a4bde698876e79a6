// A trusted page's pictures in the embedded view, decoded by the picture
// decoder at its own time limit, against the local service.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QWebView>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/ProgramLog.h"
#include "qtservices/TestHooks.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HugePicture.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserServices.h"
#include "testsupport/UserSession.h"
#include "widgets/web/WebWidget.h"

namespace {

using testsupport::ServiceEnvironment;

QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);

// The pictures that reached a decoder, by address; those named "slow_" are
// held there until the test lets them go.
struct ViewDecodes {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<QString> started;
  int held = 0;
  bool released = false;
};
ViewDecodes g_viewDecodes;

void HoldSlow(const QString& name) {
  std::unique_lock<std::mutex> lock(g_viewDecodes.lock);
  g_viewDecodes.started.push_back(name);
  if (!name.contains("slow_")) return;
  ++g_viewDecodes.held;
  g_viewDecodes.changed.wait(lock, [] { return g_viewDecodes.released; });
}

void ReleaseSlow() {
  {
    std::lock_guard<std::mutex> lock(g_viewDecodes.lock);
    g_viewDecodes.released = true;
  }
  g_viewDecodes.changed.notify_all();
}

int PictureRefusals() {
  FlushProgramLog();
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::ProgramLogPath()));
  return testsupport::CountOf(log, L"WebWidget::Picture refused: ");
}

}  // namespace

// Eight large pictures on a trusted page, each within the limits: together
// they are held to one page's budget of 40 million decoded pixels, so the
// engine is handed four of them, and the client never holds all eight.
TEST(WebPictures, APagesPicturesShareOneBudgetOfDecodedPixels) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  constexpr int kPictures = 8;
  const QSize size(4000, 2500);  // 10 million pixels, 40 MB decoded
  std::string page = "<!DOCTYPE html><html><body>";
  for (int i = 0; i < kPictures; ++i) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(20 * i, 100, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const std::string name = "/files/large_" + std::to_string(i) + ".png";
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(name, bytes.toStdString()));
    page += "<img width=50 src=\"" + name + "\">";
  }
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/large.html", page + "</body></html>"));
  const int before = PictureRefusals();
  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  auto* view = web.findChild<QWebView*>();
  QSignalSpy loaded(view, &QWebView::loadFinished);
  testsupport::LargestAllocation watch;
  web.LoadUrl(QString::fromStdString(ServiceEnvironment::Service().BaseUrl()) + "/files/large.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !loaded.isEmpty() && loaded.last().at(0).toBool(); }));
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return web.ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })").toBool();
  }));
  EXPECT_FALSE(view->grab().isNull());
  // The most the client held at once while the page filled: the pictures'
  // bytes, the decoder's pixels of the two decoded at a time and their
  // PNGs (150 to 190 MB here); the pixels of all eight are 320 MB.
  EXPECT_LT(watch.PeakBytes(), std::size_t(320) << 20);
  int shown = 0;
  for (int i = 0; i < kPictures; ++i) {
    if (web.ExecuteJS(QString("document.images[%1].naturalWidth").arg(i)).toInt() == size.width()) ++shown;
  }
  EXPECT_EQ(shown, 4);
  EXPECT_EQ(PictureRefusals() - before, kPictures - 4);
  CloseProgramLog();
}

// A page's slow pictures hold both decoders and four more wait; the view
// goes to another page.  The first page's waiting pictures go undecoded,
// and the next page's are shown as soon as the two held ones end.
TEST(WebPictures, AGonePagesPicturesGiveWayToTheNextPages) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  std::string slow = "<!DOCTYPE html><html><body>";
  for (int i = 0; i < 6; ++i) {
    const std::string name = "/files/slow_" + std::to_string(i) + ".png";
    const QByteArray bytes = testsupport::SolidPng(QSize(30, 20), QColor(30 * i, 0, 0));
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(name, bytes.toStdString()));
    slow += "<img src=\"" + name + "\">";
  }
  std::string quick = "<!DOCTYPE html><html><body>";
  for (int i = 0; i < 2; ++i) {
    const std::string name = "/files/quick_" + std::to_string(i) + ".png";
    const QByteArray bytes = testsupport::SolidPng(QSize(40, 30), QColor(0, 90 * i, 200));
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(name, bytes.toStdString()));
    quick += "<img src=\"" + name + "\">";
  }
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/slow.html", slow + "</body></html>"));
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/quick.html", quick + "</body></html>"));
  lumisk::testing::SetDecodeHookForTest(&HoldSlow);
  struct Release {
    ~Release() {
      ReleaseSlow();
      lumisk::testing::SetDecodeHookForTest(nullptr);
    }
  } release;
  auto held = [] {
    std::lock_guard<std::mutex> lock(g_viewDecodes.lock);
    return g_viewDecodes.held;
  };

  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  auto* view = web.findChild<QWebView*>();
  QSignalSpy loaded(view, &QWebView::loadFinished);
  const QString base = QString::fromStdString(ServiceEnvironment::Service().BaseUrl());
  web.LoadUrl(base + "/files/slow.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return held() == 2 && lumisk::testing::WaitingPicturesForTest() == 4; }));
  web.LoadUrl(base + "/files/quick.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return lumisk::testing::WaitingPicturesForTest() == 2; }));
  ReleaseSlow();
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return !loaded.isEmpty() && view->url().path() == "/files/quick.html" &&
           web.ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })").toBool();
  }));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(web.ExecuteJS(QString("document.images[%1].naturalWidth").arg(i)).toInt(), 40);
  std::lock_guard<std::mutex> lock(g_viewDecodes.lock);
  const auto slowStarted = std::count_if(g_viewDecodes.started.begin(), g_viewDecodes.started.end(),
                                         [](const QString& name) { return name.contains("slow_"); });
  EXPECT_EQ(slowStarted, 2);
  // Dropped with their page, not refused for waiting too long.
  FlushProgramLog();
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::ProgramLogPath()));
  EXPECT_EQ(testsupport::CountOf(log, L"for a decoder"), 0);
  CloseProgramLog();
}
