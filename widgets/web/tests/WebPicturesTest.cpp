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

#include "../WebReplies.h"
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

std::wstring ProgramLogText() {
  FlushProgramLog();
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(base::ProgramLogPath()));
}
int PictureRefusals(const std::wstring& url = std::wstring()) {
  return testsupport::CountOf(ProgramLogText(), L"WebWidget::Picture refused: " + url);
}
// The view's network's refusals ("Picture", "Reply") of `url` (with any
// fragment), for a reason that starts with `reason`: "WebWidget::<what>
// refused: <url> (<reason>)".
int Refusals(const wchar_t* what, const QString& url, const std::wstring& reason = std::wstring()) {
  const std::wstring log = ProgramLogText();
  const std::wstring line = L"WebWidget::" + std::wstring(what) + L" refused: " + url.toStdWString();
  return testsupport::CountOf(log, line + L" (" + reason) + (reason.empty() ? testsupport::CountOf(log, line + L"#") : 0);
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

// Nothing an XML reader of the engine could take for markup reaches it
// from a trusted page, whatever the reply declares (its type, its charset,
// its name) and however its text begins (a prolog, a DOCTYPE whose subset
// holds a processing instruction, a byte-order mark, its first element),
// nor any text or font of another host: each is refused (logged), nothing
// of it is drawn or run, and the client allocates nothing of it.  A page
// that begins as a feed stays a page (the engine sniffs no type), and an
// SVG the network never sees (a data: picture, which the engine reads
// itself) draws nothing either: no SVG reader is within the engine's
// reach.  The page's own script, style sheet, raster picture and inline
// SVG stay.
TEST(WebPictures, OnlyWhatTheViewRecognisesReachesTheEngine) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  const QString base = QString::fromStdString(ServiceEnvironment::Service().BaseUrl());
  // The same service under another origin: another host.
  const QString outside = QString("http://localhost:%1").arg(ServiceEnvironment::Service().Port());
  const auto encoded = [](const char* codec, const std::string& text) {
    return QTextCodec::codecForName(codec)->fromUnicode(QString::fromStdString(text)).toStdString();
  };
  const std::string svg = UseBomb(10, 4);
  const std::string utf16 = encoded("UTF-16LE", svg);
  // 99 bytes of UTF-8.
  const std::string small =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"><rect width=\"30\" height=\"20\"/></svg>";
  // A processing instruction in the DOCTYPE's subset holding what would
  // end the subset, the DOCTYPE or a quote.
  const std::string subset = "<!DOCTYPE svg [<?pi x ]?><?pi ' [ ?>]>" + small;
  const std::string bom16 = "\xFF\xFE";
  // An SVG font whose one glyph is 100 em wide.
  const std::string svgFont =
      "<defs xmlns=\"http://www.w3.org/2000/svg\"><font horiz-adv-x=\"100000\"><font-face font-family=\"f\" "
      "units-per-em=\"1000\"/><glyph unicode=\"A\" horiz-adv-x=\"100000\" d=\"M0 0H100000V1000H0Z\"/></font></defs>";
  const std::string shapes = "<g xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"r\" width=\"50\" height=\"40\"/></g>";
  struct Case {
    const char* name;  // served at /files/<name>
    std::string bytes;
    const char* type;     // as Content-Type; empty: the service's octet-stream
    bool outside;         // asked of another host
    const char* element;  // SRC: the file's address
  } cases[] = {
      {"typed.svg", svg, "image/svg+xml", false, "<img src=\"SRC\">"},
      {"untyped", svg, "", false, "<img src=\"SRC\">"},
      {"named_as_png", svg, "image/png", false, "<img src=\"SRC\">"},
      {"xml", "<?xml version=\"1.0\"?>\n<!-- a picture -->\n<!DOCTYPE svg [<!ENTITY e \"']>\">]>" + svg, "text/xml",
       false, "<img src=\"SRC\">"},
      {"utf16", bom16 + utf16, "", false, "<img src=\"SRC\">"},
      {"declared_utf16", utf16, "text/plain; charset=UTF-16LE", false, "<img src=\"SRC\">"},
      {"prefixed", "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"/>", "", false,
       "<img src=\"SRC\">"},
      {"compressed", testsupport::Gzipped(QByteArray::fromStdString(svg)).toStdString(), "", false,
       "<img src=\"SRC\">"},
      {"background", svg, "", false, "<div style=\"width:30px;height:20px;background-image:url(SRC)\"></div>"},
      {"object", svg, "image/svg+xml", false, "<object data=\"SRC\" type=\"image/svg+xml\" width=\"30\"></object>"},
      {"embed", svg, "image/svg+xml", false, "<embed src=\"SRC\" width=\"30\">"},
      {"frame", svg, "text/xml", false, "<iframe src=\"SRC\"></iframe>"},
      {"ebcdic_frame", encoded("IBM037", svg), "text/xml; charset=IBM037", false, "<iframe src=\"SRC\"></iframe>"},
      {"pi_subset", subset, "image/png", false, "<img src=\"SRC\">"},
      {"utf16_pi_subset", bom16 + encoded("UTF-16LE", subset), "image/png", false, "<img src=\"SRC\">"},
      {"framed_pi_subset", subset, "image/png", false, "<iframe src=\"SRC\"></iframe>"},
      {"charset_utf16", small, "image/png; charset=UTF-16LE", false, "<img src=\"SRC\">"},
      {"charset_utf32", small, "image/png; charset=UTF-32BE", false, "<img src=\"SRC\">"},
      {"charset_ebcdic", small, "image/png; charset=IBM037", false, "<img src=\"SRC\">"},
      {"svg_font", svgFont, "text/xml", true,
       "<style>@font-face { font-family: outsidefont; src: url(SRC) format(\"svg\"); }</style>"
       "<span id=\"svgfont\" style=\"font-family: outsidefont\">A</span>"},
      {"shapes.xml", shapes, "text/xml", false,
       "<svg width=\"60\" height=\"50\"><use id=\"used\" xlink:href=\"SRC#r\"/></svg>"},
      {"shapes.css", shapes, "text/css", false,
       "<svg width=\"60\" height=\"50\"><use id=\"usedcss\" xlink:href=\"SRC#r\"/></svg>"},
      {"transformed.xml", "<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"/files/to_svg.xsl\"?><r/>",
       "text/xml", false, "<iframe src=\"SRC\"></iframe>"},
      {"outside.js", "window.outside = 'ran';", "text/javascript", true, "<script src=\"SRC\"></script>"},
      {"outside.css", "#own { border-left: 7px solid red; }", "text/css", true,
       "<link rel=\"stylesheet\" href=\"SRC\">"},
      {"outside.json", "{\"a\": 1}", "application/json", true,
       "<script>var j = new XMLHttpRequest(); j.open('GET', 'SRC'); j.send();</script>"},
      {"outside_font", std::string("\0\1\0\0\0\x0c\0\x80\0\x03\0\x40", 12) + std::string(200, '\0'), "font/ttf", true,
       "<style>@font-face { font-family: outsidettf; src: url(SRC) format(\"truetype\"); }</style>"
       "<span id=\"ttf\" style=\"font-family: outsidettf\">A</span>"},
  };
  // A page that begins as a feed, with a transform the engine would fetch
  // for a feed read as XML.
  const std::string feed =
      "<?xml-stylesheet type=\"text/xsl\" href=\"/files/feed.xsl\"?><rss version=\"2.0\"><channel/></rss>";
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/feed.html", feed, "text/html"));
  std::string page =
      "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"/files/own.css\">"
      "<script src=\"/files/own.js\"></script></head><body><img id=\"own\" src=\"/pic/gen/4x3.png\">"
      "<svg id=\"inline\" width=\"6\" height=\"5\"><rect width=\"6\" height=\"5\"/></svg>"
      "<iframe src=\"/files/feed.html\"></iframe><img src=\"data:image/png;base64," +
      QByteArray::fromStdString(small).toBase64().toStdString() + "\">";
  for (const Case& c : cases) {
    const std::string path = std::string("/files/") + c.name;
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(path, c.bytes, c.type));
    const QString address = (c.outside ? outside : QString()) + QString::fromStdString(path);
    page += QString(c.element).replace("SRC", address).toStdString();
  }
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/own.css", "#own { border: 2px solid red; }", "text/css"));
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/own.js", "window.own = 'ran';", "text/javascript"));
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/svgpage.html", page + "</body></html>"));
  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  auto* view = web.findChild<QWebView*>();
  QSignalSpy loaded(view, &QWebView::loadFinished);
  testsupport::LargestAllocation watch;
  web.LoadUrl(base + "/files/svgpage.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !loaded.isEmpty() && loaded.last().at(0).toBool(); }));
  // The fonts are asked for once the text that uses them is laid out.
  web.ExecuteJS("document.body.offsetWidth");
  for (const Case& c : cases) {
    ASSERT_TRUE(testsupport::QtWaitFor([&] {
      return ServiceEnvironment::Service().RequestCount(std::string("/files/") + c.name) >= 1;
    })) << c.name;
  }
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return web.ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })").toBool();
  }));
  // Drawn: whatever the engine was handed it lays out and paints.
  EXPECT_FALSE(view->grab().isNull());
  // Every time the engine asked (it may ask again for a script it was refused).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString address = (c.outside ? outside : base) + "/files/" + c.name;
    EXPECT_EQ(Refusals(L"Reply", address),
              ServiceEnvironment::Service().RequestCount(std::string("/files/") + c.name));
  }
  // No picture the page showed is an SVG, nor is any frame's document; the
  // feed is a page, and nothing the engine would only fetch for XML was
  // asked for.
  EXPECT_EQ(web.ExecuteJS("[].filter.call(document.images, function (i) { return i.naturalWidth > 0; }).length")
                .toInt(), 1);
  std::vector<QWebFrame*> frames;
  for (QWebFrame* frame : view->page()->mainFrame()->childFrames()) frames.push_back(frame);
  ASSERT_FALSE(frames.empty());
  for (QWebFrame* frame : frames) {
    SCOPED_TRACE(frame->requestedUrl().toString().toStdString());
    EXPECT_NE(frame->evaluateJavaScript("document.documentElement ? document.documentElement.localName : ''")
                  .toString()
                  .toStdString(),
              "svg");
    if (frame->requestedUrl().path() == "/files/feed.html") {
      EXPECT_EQ(frame->evaluateJavaScript("document.contentType").toString().toStdString(), "text/html");
    }
  }
  EXPECT_EQ(Refusals(L"Reply", base + "/files/feed.html"), 0);
  EXPECT_EQ(ServiceEnvironment::Service().RequestCount("/files/feed.xsl"), 0);
  EXPECT_EQ(ServiceEnvironment::Service().RequestCount("/files/to_svg.xsl"), 0);
  // Neither the SVG font's glyph nor the shapes of the XML and the style sheet.
  EXPECT_LT(web.ExecuteJS("document.getElementById('svgfont').getBoundingClientRect().width").toDouble(), 100);
  EXPECT_EQ(web.ExecuteJS("document.getElementById('used').getBBox().width").toInt(), 0);
  EXPECT_EQ(web.ExecuteJS("document.getElementById('usedcss').getBBox().width").toInt(), 0);
  // Another host's script never ran, nor did its style sheet apply.
  EXPECT_EQ(web.ExecuteJS("typeof window.outside").toString(), "undefined");
  EXPECT_EQ(web.ExecuteJS("getComputedStyle(document.getElementById('own')).borderLeftWidth").toString(), "2px");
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

// Every reply the view hands on has the cap of its kind, counted as it
// arrives: a style sheet, a script, a JSON reply or a page past 8 MB, or a
// picture past 32 MB, fails once past it (logged) with nothing more of it
// handed on, where a script of 8 MB runs; a font of another host (refused
// whatever its size) ends with its first bytes, the client holding none of
// its 64 MB.
TEST(WebPictures, EveryReplyHasTheCapOfItsKindAsItArrives) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  const QString base = QString::fromStdString(ServiceEnvironment::Service().BaseUrl());
  const auto filled = [](std::string head, std::size_t size, const std::string& tail) {
    head.resize(size - tail.size(), 'x');
    return head + tail;
  };
  const std::size_t text = static_cast<std::size_t>(web::kTextCap);
  const std::size_t picture = static_cast<std::size_t>(web::kPictureCap);
  struct Case {
    const char* name;  // served at /files/<name>
    std::string bytes;
    const char* type;
    const char* element;  // SRC: the file's address
    const wchar_t* refused;  // the refusal logged; null: handed on
  } cases[] = {
      {"long.css", filled("/*", text + 1, "*/ #own { border: 2px solid red; }"), "text/css",
       "<link rel=\"stylesheet\" href=\"SRC\">", L"Reply"},
      {"long.js", filled("//", text + 1, "\nwindow.longScript = 'ran';"), "text/javascript",
       "<script src=\"SRC\"></script>", L"Reply"},
      {"cap.js", filled("//", text, "\nwindow.capScript = 'ran';"), "text/javascript", "<script src=\"SRC\"></script>",
       nullptr},
      {"long.json", filled("{\"a\": \"", text + 1, "\"}"), "application/json",
       "<script>var j = new XMLHttpRequest(); j.open('GET', 'SRC');"
       "j.onloadend = function () { window.longJson = j.status + ':' + j.responseText.length; }; j.send();</script>",
       L"Reply"},
      {"long.html", filled("<!DOCTYPE html><html><body><p id=\"long\">", text + 1, "</p></body></html>"),
       "text/html", "<iframe src=\"SRC\"></iframe>", L"Reply"},
      {"long.png", filled(testsupport::SolidPng(QSize(5, 4), Qt::blue).toStdString(), picture + 1, ""), "image/png",
       "<img src=\"SRC\">", L"Picture"},
  };
  std::string page = "<!DOCTYPE html><html><body><img id=\"own\" src=\"/pic/gen/4x3.png\">";
  for (const Case& c : cases) {
    const std::string path = std::string("/files/") + c.name;
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(path, c.bytes, c.type));
    page += QString(c.element).replace("SRC", QString::fromStdString(path)).toStdString();
  }
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/long_page.html", page + "</body></html>"));
  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  auto* view = web.findChild<QWebView*>();
  QSignalSpy loaded(view, &QWebView::loadFinished);
  web.LoadUrl(base + "/files/long_page.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return !loaded.isEmpty() && !web.ExecuteJS("window.longJson").isNull() &&
           web.ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })").toBool();
  }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString address = base + "/files/" + c.name;
    if (c.refused) {
      EXPECT_EQ(Refusals(c.refused, address, L"past the cap of"), 1);
    } else {
      EXPECT_EQ(Refusals(L"Reply", address) + Refusals(L"Picture", address), 0);
    }
  }
  EXPECT_EQ(web.ExecuteJS("getComputedStyle(document.getElementById('own')).borderTopWidth").toString(), "0px");
  EXPECT_EQ(web.ExecuteJS("typeof window.longScript").toString(), "undefined");
  EXPECT_EQ(web.ExecuteJS("window.capScript").toString(), "ran");
  EXPECT_EQ(web.ExecuteJS("window.longJson").toString(), "0:0");
  EXPECT_EQ(web.ExecuteJS("document.images[1].naturalWidth").toInt(), 0);

  // A font of another host, on a page of its own.
  const QString outside = QString("http://localhost:%1").arg(ServiceEnvironment::Service().Port());
  const std::string font = "/files/gen/" + std::to_string(64 << 20);
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
      "/files/font_page.html", "<!DOCTYPE html><html><head><style>@font-face { font-family: outsidefont; src: url(" +
                                   outside.toStdString() + font +
                                   "); }</style></head><body><span style=\"font-family: outsidefont\">A</span>"
                                   "</body></html>"));
  testsupport::LargestAllocation watch;
  web.LoadUrl(base + "/files/font_page.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return Refusals(L"Reply", outside + QString::fromStdString(font)) == 1; }));
  EXPECT_LT(watch.PeakBytes(), std::size_t(16) << 20);
  CloseProgramLog();
}

// Page after page of pictures, then the empty page: the engine keeps no
// gone page to go back to, and what the gone pages held leaves its caches,
// so the client holds about what it held before them.
TEST(WebPictures, WhatGonePagesHeldGoesWithThem) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  constexpr int kPages = 10;
  constexpr int kPictures = 100;
  for (int p = 0; p < kPages; ++p) {
    std::string page = "<!DOCTYPE html><html><body>";
    // Each picture an address of its own: nothing is shared between pages.
    for (int i = 0; i < kPictures; ++i) {
      page += "<img src=\"/pic/gen/200x200.png/" + std::to_string(p) + "_" + std::to_string(i) + "\">";
    }
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/many_" + std::to_string(p) + ".html",
                                                      page + "</body></html>"));
  }
  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  auto* view = web.findChild<QWebView*>();
  const auto load = [&](const QString& url) {
    QSignalSpy loaded(view, &QWebView::loadFinished);
    web.LoadUrl(url);
    return testsupport::QtWaitFor([&] { return !loaded.isEmpty(); });
  };
  ASSERT_TRUE(load(""));
  const QString base = QString::fromStdString(ServiceEnvironment::Service().BaseUrl());
  testsupport::LargestAllocation watch;
  for (int p = 0; p < kPages; ++p) {
    ASSERT_TRUE(load(base + "/files/many_" + QString::number(p) + ".html"));
    ASSERT_TRUE(testsupport::QtWaitFor([&] {
      return web.ExecuteJS("[].every.call(document.images, function (i) { return i.naturalWidth == 200; })").toBool();
    }));
    view->grab();
  }
  // Ten pages of them held 40 MB here when kept.
  constexpr std::size_t kLeft = std::size_t(8) << 20;
  ASSERT_TRUE(load(""));
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return watch.HeldBytes() < kLeft; })) << watch.HeldBytes();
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
