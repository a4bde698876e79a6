// Pictures of another host on a trusted page reach the engine only as the
// client wrote them from the decoder's pixels: a still as a PNG, an
// animation as a GIF of the client's writing that the engine animates, and
// the hostile GIFs (a loop block read two ways, a GIF that is also a
// script, two frames of 4000 x 5000 2 cs apart) inert: re-encoded, the
// large one a still, the client's memory bounded, the GUI answering.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebView>
#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include "base/ProgramLog.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/AnimatedGif.h"
#include "testsupport/HugePicture.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserServices.h"
#include "testsupport/UserSession.h"
#include "widgets/web/WebWidget.h"

namespace {

using testsupport::ServiceEnvironment;

QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);

// Three frames of 40 x 30, each of its own colour, 10 cs apart, for ever.
const QRgb kColours[] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220)};
QByteArray ThreeColours() {
  std::vector<testsupport::GifFrame> frames(3);
  const QRgb* colours = kColours;
  for (int i = 0; i < 3; ++i) {
    frames[i].pixels = QImage(40, 30, QImage::Format_Indexed8);
    frames[i].pixels.setColorTable({colours[i]});
    frames[i].pixels.fill(0u);
    frames[i].delayCs = 10;
  }
  return testsupport::AnimatedGif(QSize(40, 30), frames);
}

}  // namespace

TEST(WebAnimations, OutsidePicturesReachTheEngineOnlyAsTheClientWroteThem) {
  InitLog(L"Hollorin", L"Quorvane", L"web_animation_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  const QString base = QString::fromStdString(ServiceEnvironment::Service().BaseUrl());
  // The same service under another origin: another host.
  const QString outside = QString("http://localhost:%1").arg(ServiceEnvironment::Service().Port());
  const QByteArray script = "window.ranAsScript = 'yes';";
  const struct {
    const char* name;  // served at /files/<name>
    QByteArray bytes;
    const char* type;  // what the engine is handed it as
    int width;         // as it shows
  } pictures[] = {
      {"still.png", testsupport::SolidPng(QSize(30, 20), QColor(200, 120, 20)), "image/png", 30},
      {"animation.gif", ThreeColours(), "image/gif", 40},
      {"split.gif", testsupport::SplitLoopBlockGif(), "image/gif", 1},
      {"script.gif", testsupport::ScriptGif(script), "image/gif", 0x2A2F},
      {"large.gif", testsupport::LargeFastGif(), "image/png", 4000},
  };
  std::string page = "<!DOCTYPE html><html><body style=\"margin:0\">";
  for (const auto& p : pictures) {
    ASSERT_FALSE(p.bytes.isEmpty()) << p.name;
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(std::string("/files/") + p.name, p.bytes.toStdString(),
                                                      "image/gif"));
    page += "<img id=\"" + std::string(p.name).substr(0, std::string(p.name).find('.')) + "\" src=\"" +
            outside.toStdString() + "/files/" + p.name + "\" style=\"display:block;width:40px;height:30px\">";
  }
  page += "<script src=\"" + outside.toStdString() + "/files/script.gif\"></script></body></html>";
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/animations.html", page));
  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  // Shown: the engine animates only what it draws.
  web.show();
  auto* view = web.findChild<QWebView*>();
  // What each picture's reply handed the engine, as its Content-Type says.
  std::map<std::string, std::string> handed;
  QObject::connect(view->page()->networkAccessManager(), &QNetworkAccessManager::finished, view,
                   [&handed](QNetworkReply* reply) {
                     if (reply->error() != QNetworkReply::NoError) return;
                     handed[reply->url().path().toStdString()] = reply->rawHeader("Content-Type").toStdString();
                   });
  QSignalSpy loaded(view, &QWebView::loadFinished);
  testsupport::LargestAllocation watch;
  web.LoadUrl(base + "/files/animations.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return !loaded.isEmpty() && web.ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })")
                                    .toBool();
  }));
  // The client held the large one's first frame and its PNG, and what the
  // engine made of it: 80 MB each. Its two frames as they came asked the
  // engine for 160 MB and the GUI thread's whole core; the split loop block
  // for gigabytes.
  EXPECT_LT(watch.PeakBytes(), std::size_t(320) << 20);
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    const std::string id = std::string(p.name).substr(0, std::string(p.name).find('.'));
    EXPECT_EQ(web.ExecuteJS(QString("document.getElementById('%1').naturalWidth").arg(id.c_str())).toInt(), p.width);
    EXPECT_EQ(handed[std::string("/files/") + p.name], p.type);
  }
  EXPECT_EQ(web.ExecuteJS("typeof window.ranAsScript").toString(), "undefined");

  // The animation animates: it shows one of its frames' colours, then another.
  const auto frameShown = [&] {
    const QRgb pixel = view->grab(QRect(20, 45, 1, 1)).toImage().pixel(0, 0);
    return static_cast<int>(std::find(std::begin(kColours), std::end(kColours), pixel) - std::begin(kColours));
  };
  int first = 3;
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return (first = frameShown()) < 3; }));
  EXPECT_TRUE(testsupport::QtWaitFor([&] {
    const int now = frameShown();
    return now < 3 && now != first;
  }));
  CloseProgramLog();
}
