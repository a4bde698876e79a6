// A trusted page's pictures in the embedded view, decoded by the picture
// decoder at its own time limit, against the local service.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QWebView>
#include <string>

#include "base/ProgramLog.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserServices.h"
#include "testsupport/UserSession.h"
#include "widgets/web/WebWidget.h"

namespace {

using testsupport::ServiceEnvironment;

QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);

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
