// A trusted page's pictures in the embedded view, decoded by the picture
// decoder at its own time limit (and SVG pictures, which it does not draw,
// refused), against the local service.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTextCodec>
#include <QWebFrame>
#include <QWebView>
#include <iterator>
#include <string>
#include <vector>

#include "base/ProgramLog.h"
#include "qtservices/TestHooks.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HeldDecodes.h"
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

int PictureRefusals(const std::wstring& url = std::wstring()) {
  FlushProgramLog();
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::ProgramLogPath()));
  return testsupport::CountOf(log, L"WebWidget::Picture refused: " + url);
}

// An SVG of nested <use> elements: `fanOut` to the power of `depth` squares
// for whoever draws it, in a few hundred bytes.
std::string UseBomb(int fanOut, int depth) {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"30\" "
      "height=\"20\"><defs><rect id=\"u0\" width=\"1\" height=\"1\"/>";
  for (int level = 1; level <= depth; ++level) {
    svg += "<g id=\"u" + std::to_string(level) + "\">";
    for (int i = 0; i < fanOut; ++i) svg += "<use xlink:href=\"#u" + std::to_string(level - 1) + "\"/>";
    svg += "</g>";
  }
  return svg + "</defs><use xlink:href=\"#u" + std::to_string(depth) + "\"/></svg>";
}

// `text` as a gzip file (an SVGZ picture): Qt's deflate stream, framed.
std::string Gzipped(const std::string& text) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : text) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  const auto le = [](quint32 v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  // qCompress: the length (4 bytes), zlib's header (2), the stream, its Adler-32 (4).
  const QByteArray zlib = qCompress(QByteArray::fromStdString(text));
  const QByteArray deflated = zlib.mid(6, zlib.size() - 10);
  return std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + deflated.toStdString() + le(~crc) +
         le(static_cast<quint32>(text.size()));
}

// `count` pictures of `size` put on the service as /files/<prefix><i>.png;
// the markup that shows them, or nothing when one could not be put there.
std::string PutPictures(const std::string& prefix, int count, const QSize& size) {
  std::string markup;
  for (int i = 0; i < count; ++i) {
    const std::string name = "/files/" + prefix + std::to_string(i) + ".png";
    const QByteArray bytes = testsupport::SolidPng(size, QColor(30 * i, 90, 200));
    if (!ServiceEnvironment::Service().PutFile(name, bytes.toStdString())) return std::string();
    markup += "<img src=\"" + name + "\">";
  }
  return markup;
}

std::string HtmlDocument(const std::string& body) { return "<!DOCTYPE html><html><body>" + body + "</body></html>"; }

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

// Nothing the engine would draw with its own SVG renderer reaches it from a
// trusted page's elements, whatever the reply declares or the engine would
// sniff: each is refused (logged), and the client allocates nothing of it.
// The page's own script, style sheet, raster picture and inline SVG stay.
TEST(WebPictures, SvgPicturesAreRefusedWhateverTheyClaim) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  const std::string svg = UseBomb(10, 4);
  const QByteArray utf16 = QTextCodec::codecForName("UTF-16LE")->fromUnicode(QString::fromStdString(svg));
  struct Case {
    const char* name;  // served at /files/<name>
    std::string bytes;
    const char* type;     // as Content-Type; empty: the service's octet-stream
    const char* element;  // SRC: the file's address
  } cases[] = {
      {"typed.svg", svg, "image/svg+xml", "<img src=\"SRC\">"},
      {"untyped", svg, "", "<img src=\"SRC\">"},
      {"named_as_png", svg, "image/png", "<img src=\"SRC\">"},
      {"xml", "<?xml version=\"1.0\"?>\n<!-- a picture -->\n<!DOCTYPE svg [<!ENTITY e \"']>\">]>" + svg, "text/xml",
       "<img src=\"SRC\">"},
      {"utf16", std::string("\xFF\xFE", 2) + utf16.toStdString(), "", "<img src=\"SRC\">"},
      {"declared_utf16", utf16.toStdString(), "text/plain; charset=UTF-16LE", "<img src=\"SRC\">"},
      {"prefixed", "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"/>", "", "<img src=\"SRC\">"},
      {"compressed", Gzipped(svg), "", "<img src=\"SRC\">"},
      {"background", svg, "", "<div style=\"width:30px;height:20px;background-image:url(SRC)\"></div>"},
      {"object", svg, "image/svg+xml", "<object data=\"SRC\" type=\"image/svg+xml\" width=\"30\"></object>"},
      {"embed", svg, "image/svg+xml", "<embed src=\"SRC\" width=\"30\">"},
      {"frame", svg, "text/xml", "<iframe src=\"SRC\"></iframe>"},
      {"ebcdic_frame", QTextCodec::codecForName("IBM037")->fromUnicode(QString::fromStdString(svg)).toStdString(),
       "text/xml; charset=IBM037", "<iframe src=\"SRC\"></iframe>"},
  };
  std::string page =
      "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"/files/own.css\">"
      "<script src=\"/files/own.js\"></script></head><body><img id=\"own\" src=\"/pic/gen/4x3.png\">"
      "<svg id=\"inline\" width=\"6\" height=\"5\"><rect width=\"6\" height=\"5\"/></svg>";
  for (const Case& c : cases) {
    const std::string path = std::string("/files/") + c.name;
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(path, c.bytes, c.type));
    page += QString(c.element).replace("SRC", QString::fromStdString(path)).toStdString();
  }
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/own.css", "#own { border: 2px solid red; }", "text/css"));
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/own.js", "window.own = 'ran';", "text/javascript"));
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/svgpage.html", page + "</body></html>"));
  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  auto* view = web.findChild<QWebView*>();
  QSignalSpy loaded(view, &QWebView::loadFinished);
  testsupport::LargestAllocation watch;
  const QString base = QString::fromStdString(ServiceEnvironment::Service().BaseUrl());
  web.LoadUrl(base + "/files/svgpage.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !loaded.isEmpty() && loaded.last().at(0).toBool(); }));
  for (const Case& c : cases) {
    ASSERT_TRUE(ServiceEnvironment::Service().WaitForRequests(std::string("/files/") + c.name, 1)) << c.name;
  }
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return web.ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })").toBool();
  }));
  // Drawn: whatever the engine was handed it lays out and paints.
  EXPECT_FALSE(view->grab().isNull());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PictureRefusals((base + "/files/" + c.name).toStdWString()), 1);
  }
  // No picture the page showed is an SVG, nor is any frame's document.
  EXPECT_EQ(web.ExecuteJS("[].filter.call(document.images, function (i) { return i.naturalWidth > 0; }).length")
                .toInt(), 1);
  std::vector<QWebFrame*> frames;
  for (QWebFrame* frame : view->page()->mainFrame()->childFrames()) frames.push_back(frame);
  ASSERT_FALSE(frames.empty());
  for (QWebFrame* frame : frames) {
    EXPECT_NE(frame->evaluateJavaScript("document.documentElement ? document.documentElement.localName : ''")
                  .toString()
                  .toStdString(),
              "svg");
  }
  // The page held a few MB at most; the engine drawing these asks for
  // hundreds.
  EXPECT_LT(watch.PeakBytes(), std::size_t(48) << 20);
  // The page's own parts.
  EXPECT_EQ(web.ExecuteJS("document.getElementById('own').naturalWidth").toInt(), 4);
  EXPECT_EQ(web.ExecuteJS("getComputedStyle(document.getElementById('own')).borderTopWidth").toString(), "2px");
  EXPECT_EQ(web.ExecuteJS("window.own").toString(), "ran");
  EXPECT_EQ(web.ExecuteJS("document.getElementById('inline').getBBox().width").toInt(), 6);
  CloseProgramLog();
}

// A page's slow pictures hold both decoders and four more wait; the view
// goes to another page.  The first page's waiting pictures go undecoded,
// and the next page's are shown as soon as the two held ones end.
TEST(WebPictures, AGonePagesPicturesGiveWayToTheNextPages) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  const std::string slow = PutPictures("slow_", 6, QSize(30, 20));
  const std::string quick = PutPictures("quick_", 2, QSize(40, 30));
  ASSERT_FALSE(slow.empty() || quick.empty());
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/slow.html", HtmlDocument(slow)));
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/quick.html", HtmlDocument(quick)));
  // The first page's pictures wait at their decoders until let go.
  testsupport::HeldDecodes decodes("slow_");
  auto held = [&decodes] { return decodes.Held(); };

  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  auto* view = web.findChild<QWebView*>();
  QSignalSpy loaded(view, &QWebView::loadFinished);
  const QString base = QString::fromStdString(ServiceEnvironment::Service().BaseUrl());
  web.LoadUrl(base + "/files/slow.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return held() == 2 && lumisk::testing::WaitingPicturesForTest() == 4; }));
  web.LoadUrl(base + "/files/quick.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return lumisk::testing::WaitingPicturesForTest() == 2; }));
  decodes.Release();
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return !loaded.isEmpty() && view->url().path() == "/files/quick.html" &&
           web.ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })").toBool();
  }));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(web.ExecuteJS(QString("document.images[%1].naturalWidth").arg(i)).toInt(), 40);
  EXPECT_EQ(decodes.StartedHolding("slow_"), 2);
  // Dropped with their page, not refused for waiting too long.
  FlushProgramLog();
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::ProgramLogPath()));
  EXPECT_EQ(testsupport::CountOf(log, L"for a decoder"), 0);
  CloseProgramLog();
}

// Two views: one shows a page of many slow pictures, which hold both
// decoders with four more waiting; then the other view's page, made before
// it and still shown, asks for two pictures.  They are shown by the time two
// more of the many have had their turn, not behind all of them.
TEST(WebPictures, TwoViewsPagesTakeTurnsAtTheDecoders) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  const std::string many = PutPictures("many_", 6, QSize(30, 20));
  const std::string few = PutPictures("few_", 2, QSize(40, 30));
  ASSERT_FALSE(many.empty() || few.empty());
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/many.html", HtmlDocument(many)));
  // The few come into the page when the test asks for them.
  const std::string addFew = "<script>function addPictures() { document.body.insertAdjacentHTML('beforeend', '" +
                             few + "'); }</script>";
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/few.html", HtmlDocument(addFew)));
  const int before = PictureRefusals();
  // The many wait at their decoders until let go.
  testsupport::HeldDecodes decodes("many_");
  const QString base = QString::fromStdString(ServiceEnvironment::Service().BaseUrl());
  const auto load = [&base](WebWidget& web, const char* page) {
    auto* view = web.findChild<QWebView*>();
    QSignalSpy loaded(view, &QWebView::loadFinished);
    web.LoadUrl(base + page);
    return testsupport::QtWaitFor([&] { return !loaded.isEmpty() && loaded.last().at(0).toBool(); });
  };
  const auto allComplete = [](WebWidget& web) {
    return web.ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })").toBool();
  };

  WebWidget older{testsupport::UserServices()};
  older.resize(400, 300);
  ASSERT_TRUE(load(older, "/files/few.html"));
  WebWidget newer{testsupport::UserServices()};
  newer.resize(400, 300);
  newer.LoadUrl(base + "/files/many.html");
  ASSERT_TRUE(
      testsupport::QtWaitFor([&] { return decodes.Held() == 2 && lumisk::testing::WaitingPicturesForTest() == 4; }));
  older.ExecuteJS("addPictures()");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return lumisk::testing::WaitingPicturesForTest() == 6; }));
  decodes.Release(2);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return allComplete(older); }));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(older.ExecuteJS(QString("document.images[%1].naturalWidth").arg(i)).toInt(), 40);
  }
  decodes.Release();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return allComplete(newer); }));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(newer.ExecuteJS(QString("document.images[%1].naturalWidth").arg(i)).toInt(), 30);
  }
  EXPECT_EQ(PictureRefusals() - before, 0);
  CloseProgramLog();
}
