// What the embedded view hands the engine of a trusted page's replies,
// against the local service: pictures only where the engine asked for one,
// decoded by the picture decoder at its own time limit, their bytes bounded
// while they arrive; the service's texts as the view read their characters;
// everything else (SVG and other XML among it) refused.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QUrl>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QSignalSpy>
#include <QTextCodec>
#include <QWebFrame>
#include <QWebView>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "../WebNetwork.h"
#include "../WebReplies.h"
#include "base/ProgramLog.h"
#include "base/TestHooks.h"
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
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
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

// The engine's refusals of a script its page's policy names no source for,
// of an address that holds `part`.
int ScriptRefusals(const QString& part) {
  int count = 0;
  const QStringList lines = QString::fromStdWString(ProgramLogText()).split('\n');
  for (const QString& line : lines) {
    if (line.contains("WebWidget::Request refused: ") && line.contains(part) &&
        line.contains("(a script of another host)")) {
      ++count;
    }
  }
  return count;
}

// A GIF of two frames that is also a script: its screen's width reads "/*"
// and what follows its trailer ends the comment.
std::string GifScript(const std::string& statement) {
  std::string gif = "GIF89a/*";                   // a screen 10799 wide
  gif += std::string("\x01\x00\x00\x00\x00", 5);  // 1 high, no colour table
  for (int i = 0; i < 2; ++i) gif += std::string(",\0\0\0\0\1\0\1\0\0\x02\x02\x44\x01\x00", 15);
  return gif + ";*/=1;" + statement;
}

// What the service says of its last endless reply: the bytes written, and
// whether a write waits for the client to read.
struct Endless {
  double sent = -1;
  bool writing = false;
};
Endless EndlessState() {
  std::string body;
  if (ServiceEnvironment::Service().Http("GET", "/__control/endless", "", &body) != 200) return Endless();
  const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("data").toObject();
  return {data.value("sent").toDouble(), data.value("writing").toBool()};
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

// Nothing an XML reader of the engine could take for markup reaches it
// from a trusted page, whatever the reply declares (its type, its charset,
// its name) and however its text begins (a prolog, a DOCTYPE whose subset
// holds a processing instruction, a byte-order mark of any charset, its
// first element), nor any text or font of another host, nor a picture
// where the engine asked for a style sheet, a document or an SVG document,
// nor a text with a byte that is no character of its charset: each is
// refused (logged), nothing of it is drawn or run, and the client
// allocates nothing of it.  A script of another host, a GIF that is also a
// script among them, is never asked for, however the page names it (the
// engine refuses it by the page's policy; logged).  A page that begins as
// a feed stays a page (the engine sniffs no type), and an SVG the network
// never sees (a data: picture, which the engine reads itself) draws nothing
// either: no SVG reader is within the engine's reach.  The page's own
// script, style sheet, raster picture and inline SVG stay, and so does a
// picture of another host.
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
  const std::string png = testsupport::SolidPng(QSize(5, 4), Qt::green).toStdString();
  const std::string link = "<link rel=\"stylesheet\" href=\"SRC\">";
  struct Case {
    const char* name;  // served at /files/<name>
    std::string bytes;
    const char* type;     // as Content-Type; empty: the service's octet-stream
    bool outside;         // asked of another host
    std::string element;  // SRC: the file's address; ESC: the same, percent-encoded
    bool asked = true;    // false: the engine never asks for it (the page's script policy)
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
      {"outside.js", "window.outside = 'ran';", "text/javascript", true, "<script src=\"SRC\"></script>", false},
      {"outside.css", "#own { border-left: 7px solid red; }", "text/css", true,
       "<link rel=\"stylesheet\" href=\"SRC\">"},
      {"outside.json", "{\"a\": 1}", "application/json", true,
       "<script>var j = new XMLHttpRequest(); j.open('GET', 'SRC'); j.send();</script>"},
      {"outside_font", std::string("\0\1\0\0\0\x0c\0\x80\0\x03\0\x40", 12) + std::string(200, '\0'), "font/ttf", true,
       "<style>@font-face { font-family: outsidettf; src: url(SRC) format(\"truetype\"); }</style>"
       "<span id=\"ttf\" style=\"font-family: outsidettf\">A</span>"},
      // A picture where the engine asked for another kind: a style sheet, a
      // frame's document, an SVG document.
      {"picture.css", png, "text/css", false, link},
      {"picture_frame.png", png, "image/png", false, "<iframe src=\"SRC\"></iframe>"},
      {"picture_use.png", png, "image/png", false,
       "<svg width=\"6\" height=\"5\"><use xlink:href=\"SRC#r\"/></svg>"},
      // A style sheet whose gb18030 byte-order mark comes before its markup.
      {"gb.css", "\x84\x31\x95\x33" + shapes, "text/css; charset=gb18030", false,
       "<svg width=\"60\" height=\"50\"><use id=\"usedgb\" xlink:href=\"SRC#r\"/></svg>"},
      // Style sheets with a byte that is no character of their charset.
      {"undecodable.css", "#own { border-right: 5px solid red; } /* \xC4 */", "text/css", false, link},
      {"cut.css", "#own { border-bottom: 5px solid red; } /* \x81", "text/css; charset=gbk", false, link},
      // A GIF that is also a script, of another host, and a script whose
      // redirect leads there: the engine never asks for them.
      {"gif_script.js", GifScript("window.gifScript = 'ran';"), "image/gif", true, "<script src=\"SRC\"></script>",
       false},
      {"redirected.js", "window.redirected = 'ran';", "text/javascript", true,
       "<script src=\"/web/redirect?to=ESC\"></script>", false},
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
      QByteArray::fromStdString(small).toBase64().toStdString() + "\"><img id=\"outsidepic\" src=\"" +
      outside.toStdString() + "/pic/gen/5x4.png\">";
  for (const Case& c : cases) {
    const std::string path = std::string("/files/") + c.name;
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(path, c.bytes, c.type));
    const QString address = (c.outside ? outside : QString()) + QString::fromStdString(path);
    page += QString::fromStdString(c.element)
                .replace("ESC", QString::fromLatin1(QUrl::toPercentEncoding(address)))
                .replace("SRC", address)
                .toStdString();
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
      return c.asked ? ServiceEnvironment::Service().RequestCount(std::string("/files/") + c.name) >= 1
                     : ScriptRefusals(c.name) >= 1;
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
    const int asked = ServiceEnvironment::Service().RequestCount(std::string("/files/") + c.name);
    if (c.asked) {
      EXPECT_EQ(Refusals(L"Reply", address), asked);
    } else {
      EXPECT_EQ(asked, 0);
    }
  }
  // No picture the page showed is an SVG, nor is any frame's document; the
  // feed is a page, and nothing the engine would only fetch for XML was
  // asked for.
  EXPECT_EQ(web.ExecuteJS("[].filter.call(document.images, function (i) { return i.naturalWidth > 0; }).length")
                .toInt(), 2);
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
  EXPECT_EQ(web.ExecuteJS("document.getElementById('usedgb').getBBox().width").toInt(), 0);
  // Another host's scripts never ran, nor did its style sheet apply, nor
  // the style sheets that do not decode.
  for (const char* ran : {"outside", "gifScript", "redirected"}) {
    EXPECT_EQ(web.ExecuteJS(QString("typeof window.%1").arg(ran)).toString(), "undefined") << ran;
  }
  for (const char* side : {"Left", "Right", "Bottom"}) {
    EXPECT_EQ(web.ExecuteJS(QString("getComputedStyle(document.getElementById('own')).border%1Width").arg(side))
                  .toString(), "2px") << side;
  }
  // The page held a few MB at most; the engine drawing these asks for
  // hundreds.
  EXPECT_LT(watch.PeakBytes(), std::size_t(48) << 20);
  // The page's own parts.
  EXPECT_EQ(web.ExecuteJS("document.getElementById('own').naturalWidth").toInt(), 4);
  EXPECT_EQ(web.ExecuteJS("document.getElementById('outsidepic').naturalWidth").toInt(), 5);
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
// its 64 MB; a picture of another host that never ends is held to its cap,
// no more than a read buffer's worth of it waiting beyond, however fast it
// comes and however long the GUI thread takes none.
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
  {
    testsupport::LargestAllocation watch;
    web.LoadUrl(base + "/files/font_page.html");
    ASSERT_TRUE(
        testsupport::QtWaitFor([&] { return Refusals(L"Reply", outside + QString::fromStdString(font)) == 1; }));
    EXPECT_LT(watch.PeakBytes(), std::size_t(16) << 20);
  }

  // A picture of another host that never ends (a PNG, then zeros, no
  // length), on a page of its own beside one that shows.  While the GUI
  // thread takes none of it, it comes only as far as the inner reply's
  // read buffer and the socket hold: the service's write waits for the
  // client.  Then it is held to its cap and refused.
  const QString endless = outside + "/files/endless.png";
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
      "/files/endless.png", testsupport::SolidPng(QSize(16, 16), Qt::red).toStdString(), "image/png"));
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault("/files/endless.png", R"("hold":true,"body":"endless_tail")"));
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
      "/files/endless_page.html",
      HtmlDocument("<img id=\"control\" src=\"/pic/gen/6x5.png\"><img src=\"" + endless.toStdString() + "\">")));
  {
    testsupport::LargestAllocation watch;
    web.LoadUrl(base + "/files/endless_page.html");
    ASSERT_TRUE(testsupport::QtWaitFor(
        [&] { return ServiceEnvironment::Service().RequestCount("/files/endless.png") == 1; }));
    ASSERT_TRUE(ServiceEnvironment::Service().Release());
    // The same write seen waiting this many times over: it waits for good.
    constexpr int kStill = 200;
    const auto until = std::chrono::steady_clock::now() + testsupport::WaitLimit();
    Endless seen;
    double last = -1;
    int still = 0;
    while (still < kStill && std::chrono::steady_clock::now() < until) {
      seen = EndlessState();
      // Taken without a bound, far past what any buffer holds.
      if (seen.sent > 4.0 * web::kPictureCap) break;
      still = seen.writing && seen.sent == last ? still + 1 : 0;
      last = seen.sent;
    }
    EXPECT_EQ(still, kStill) << seen.sent;
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return Refusals(L"Picture", endless, L"past the cap of a picture") == 1; }));
    // Its cap, at most twice while it grew, and the page.
    EXPECT_LT(watch.PeakBytes(), std::size_t(80) << 20);
    ASSERT_TRUE(testsupport::QtWaitFor([&] {
      return web.ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })").toBool();
    }));
    EXPECT_EQ(web.ExecuteJS("document.getElementById('control').naturalWidth").toInt(), 6);
  }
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
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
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

// What the engine asks for, and with what Accept (logged here, as the
// service recorded it): a document and a frame's name the document types,
// a style sheet (linked or imported) text/css and an SVG document
// image/svg+xml, while a picture (an <img>, a CSS background, an SVG
// <image>, a script's Image()), a script, a font and XMLHttpRequest all
// ask "*/*".  The view tells a picture's request by no more than that:
// each takes the kind its Accept names.
TEST(WebPictures, TheEngineNamesWhatItAsksForInItsAccept) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  const std::string document = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  const std::string sheet = "text/css,*/*;q=0.1";
  const struct {
    const char* name;  // at /files/accept/<name>
    std::string accept;
    bool navigation;
    web::Asked asked;
  } kinds[] = {
      {"page.html", document, true, web::Asked::kDocument},
      {"frame.html", document, true, web::Asked::kDocument},
      {"sheet.css", sheet, false, web::Asked::kOther},
      {"imported.css", sheet, false, web::Asked::kOther},
      {"use.svg", "image/svg+xml", false, web::Asked::kOther},
      {"img.png", "*/*", false, web::Asked::kAnything},
      {"background.png", "*/*", false, web::Asked::kAnything},
      {"image.png", "*/*", false, web::Asked::kAnything},
      {"scripted.png", "*/*", false, web::Asked::kAnything},
      {"script.js", "*/*", false, web::Asked::kAnything},
      {"font.ttf", "*/*", false, web::Asked::kAnything},
      {"xhr.json", "*/*", false, web::Asked::kAnything},
  };
  const std::string png = testsupport::SolidPng(QSize(3, 2), Qt::blue).toStdString();
  const std::string at = "/files/accept/";
  const std::pair<const char*, std::string> files[] = {
      {"frame.html", HtmlDocument("frame")},
      {"sheet.css", "@import url(imported.css); #b { background-image: url(background.png); }"},
      {"imported.css", "#b { width: 4px; }"},
      {"use.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"r\" width=\"5\" height=\"5\"/></svg>"},
      {"img.png", png},
      {"background.png", png},
      {"image.png", png},
      {"scripted.png", png},
      {"script.js", "window.scripted = new Image(); window.scripted.src = 'scripted.png';"},
      {"font.ttf", std::string(64, '\0')},
      {"xhr.json", "{}"},
  };
  for (const auto& file : files) {
    const QString name = file.first;
    const char* type = name.endsWith(".css")    ? "text/css"
                       : name.endsWith(".js")   ? "text/javascript"
                       : name.endsWith(".json") ? "application/json"
                       : name.endsWith(".svg")  ? "image/svg+xml"
                       : name.endsWith(".png")  ? "image/png"
                       : name.endsWith(".ttf")  ? "font/ttf"
                                                : "text/html";
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(at + file.first, file.second, type));
  }
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
      at + "page.html",
      "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"sheet.css\"><script src=\"script.js\"></script>"
      "<style>@font-face { font-family: f; src: url(font.ttf); }</style></head><body><div id=\"b\">b</div>"
      "<img src=\"img.png\"><iframe src=\"frame.html\"></iframe><span style=\"font-family: f\">A</span>"
      "<svg width=\"9\" height=\"9\"><use xlink:href=\"use.svg#r\"/><image xlink:href=\"image.png\" width=\"3\" "
      "height=\"2\"/></svg><script>var x = new XMLHttpRequest(); x.open('GET', 'xhr.json'); x.send();</script>"
      "</body></html>"));
  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  web.LoadUrl(QString::fromStdString(ServiceEnvironment::Service().BaseUrl() + at) + "page.html");
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return ServiceEnvironment::Service().RequestCount(at + kind.name) >= 1; }));
    const QJsonArray requests =
        QJsonDocument::fromJson(QByteArray::fromStdString(ServiceEnvironment::Service().Requests(at + kind.name)))
            .array();
    ASSERT_FALSE(requests.isEmpty());
    for (const QJsonValue& request : requests) {
      const QByteArray accept = request.toObject().value("headers").toObject().value("Accept").toString().toLatin1();
      std::printf("the engine asks for %s with Accept: %s\n", kind.name, accept.constData());
      EXPECT_EQ(accept.toStdString(), kind.accept);
      EXPECT_EQ(web::AskedFor(accept, kind.navigation), kind.asked);
    }
  }
  CloseProgramLog();
}

// The service's own pages, scripts, style sheets and JSON in each charset
// it writes (utf-8, gbk, gb18030, big5), with and without a byte-order
// mark (one that names another charset than the type wins), keep their
// Chinese text: a script's string, a style sheet's class selector, a JSON
// member and a page's text read as the characters they were written in; a
// page naming no charset in its type is read by its own <meta>.
TEST(WebPictures, TheServicesOwnTextsKeepTheirCharactersInEveryCharset) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  const QString text = QString::fromUtf8("中文書體，測試「引號」");
  // Without a mark of the codec's own.
  const auto bytesOf = [](const char* codec, const QString& written) {
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForName(codec)->fromUnicode(written.constData(), written.size(), &state).toStdString();
  };
  const auto encoded = [&](const char* codec) { return bytesOf(codec, text); };
  const std::string utf8Mark = "\xEF\xBB\xBF";
  const struct {
    const char* charset;  // named in the type; empty: none
    std::string mark;
    std::string bytes;  // the text as written
  } cases[] = {
      {"utf-8", "", encoded("UTF-8")},
      {"", "", encoded("UTF-8")},
      {"utf-8", utf8Mark, encoded("UTF-8")},
      {"gbk", "", encoded("GBK")},
      {"gb2312", "", encoded("GBK")},
      {"gb18030", "", encoded("GB18030")},
      {"gb18030", "\x84\x31\x95\x33", encoded("GB18030")},
      {"big5", "", encoded("Big5")},
      // The mark names the charset, whatever the type says.
      {"gbk", utf8Mark, encoded("UTF-8")},
      {"big5", "\xFF\xFE", encoded("UTF-16LE")},
  };
  const auto typed = [](const char* type, const char* charset) {
    return std::string(type) + (*charset ? std::string("; charset=") + charset : std::string());
  };
  std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string n = std::to_string(i);
    const std::string at = "/files/charsets/" + n;
    // ASCII around the text: as written in UTF-16 too.
    const auto wide = [&](const std::string& ascii) {
      return c.mark == "\xFF\xFE" ? bytesOf("UTF-16LE", QString::fromLatin1(ascii.c_str())) : ascii;
    };
    const auto around = [&](const std::string& before, const std::string& after) {
      return c.mark + wide(before) + c.bytes + wide(after);
    };
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
        at + ".js", around("window.s" + n + " = '", "';"), typed("text/javascript", c.charset)));
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
        at + ".css", around(".c" + n + "_", " { width: 17px; }"), typed("text/css", c.charset)));
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
        at + ".json", around("{\"t\": \"", "\"}"), typed("application/json", c.charset)));
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
        at + ".html", around("<!DOCTYPE html><html><body>", "</body></html>"), typed("text/html", c.charset)));
    page += "<script src=\"" + at + ".js\"></script><link rel=\"stylesheet\" href=\"" + at +
            ".css\"><div id=\"d" + n + "\" class=\"c" + n + "_" + text.toStdString() + "\"></div><iframe src=\"" +
            at + ".html\"></iframe><script>var x" + n + " = new XMLHttpRequest(); x" + n + ".open('GET', '" + at +
            ".json'); x" + n + ".onload = function () { window.j" + n + " = JSON.parse(x" + n +
            ".responseText).t; }; x" + n + ".send();</script>";
  }
  // A page whose type names no charset, read by its own <meta>.
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
      "/files/charsets/meta.html",
      "<!DOCTYPE html><html><head><meta charset=\"gbk\"></head><body>" + encoded("GBK") + "</body></html>",
      "text/html"));
  page += "<iframe src=\"/files/charsets/meta.html\"></iframe>";
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/charsets/page.html", page + "</body></html>"));
  const int before = testsupport::CountOf(ProgramLogText(), L"WebWidget::Reply refused: ");
  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  auto* view = web.findChild<QWebView*>();
  QSignalSpy loaded(view, &QWebView::loadFinished);
  web.LoadUrl(QString::fromStdString(ServiceEnvironment::Service().BaseUrl()) + "/files/charsets/page.html");
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    if (loaded.isEmpty()) return false;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      if (web.ExecuteJS(QString("typeof window.j%1").arg(i)).toString() != "string") return false;
    }
    return true;
  }));
  std::vector<QWebFrame*> frames;
  for (QWebFrame* frame : view->page()->mainFrame()->childFrames()) frames.push_back(frame);
  ASSERT_EQ(frames.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].charset) + " marked " + QByteArray::fromStdString(cases[i].mark).toHex().toStdString());
    EXPECT_EQ(web.ExecuteJS(QString("window.s%1").arg(i)).toString(), text);
    EXPECT_EQ(web.ExecuteJS(QString("window.j%1").arg(i)).toString(), text);
    EXPECT_EQ(web.ExecuteJS(QString("getComputedStyle(document.getElementById('d%1')).width").arg(i)).toString(),
              "17px");
    // A page's gb18030 mark is a character to its parser, as to browsers:
    // an empty one, shown as nothing.
    EXPECT_EQ(frames[i]->evaluateJavaScript("document.body.textContent.replace(/^\\uFEFF/, '')").toString(), text);
  }
  EXPECT_EQ(frames.back()->evaluateJavaScript("document.body.textContent").toString(), text);
  EXPECT_EQ(testsupport::CountOf(ProgramLogText(), L"WebWidget::Reply refused: ") - before, 0);
  CloseProgramLog();
}

// Many large pictures of another host at once, each under the cap, while
// the decoders are held: the bytes of the pictures not yet decoded stay
// within the page's bound (and the first picture, which goes on past it
// while nothing decodes), the rest waiting unread, and once the decoders
// go on every picture shows.
TEST(WebPictures, PicturesNotYetDecodedHoldTheirBytesWithinABound) {
  InitLog(L"Hollorin", L"Quorvane", L"web_pictures_test");
  ASSERT_TRUE(ServiceEnvironment::Service().Reset());
  constexpr int kPictures = 12;
  // A picture of 16 x 16 and 20 MB of zeros after its end.
  const std::string padded =
      testsupport::SolidPng(QSize(16, 16), Qt::darkCyan).toStdString() + std::string(std::size_t(20) << 20, '\0');
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/padded.png", padded, "image/png"));
  const QString outside = QString("http://localhost:%1").arg(ServiceEnvironment::Service().Port());
  std::string pictures;
  for (int i = 0; i < kPictures; ++i) {
    pictures += "<img src=\"" + outside.toStdString() + "/files/padded.png?" + std::to_string(i) + "\">";
  }
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/padded.html", HtmlDocument(pictures)));
  testsupport::HeldDecodes decodes("padded");
  WebWidget web{testsupport::UserServices()};
  web.resize(400, 300);
  testsupport::LargestAllocation watch;
  web::TakeMostPictureBytesHeldForTest();
  web.LoadUrl(QString::fromStdString(ServiceEnvironment::Service().BaseUrl()) + "/files/padded.html");
  // Past the bound by no more than the first picture, which went on past
  // it while nothing was decoding, and the first bytes each reply is
  // looked at by.
  constexpr qint64 kBound = web::kPicturePageBytes + (std::size_t(21) << 20);
  // A decoder holds a picture, and every other picture arriving waits for
  // room (or, unbounded, they have come past the bound).
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    int waiting = 0;
    const int arriving = web::PicturesArrivingForTest(&waiting);
    return decodes.Held() >= 1 && ((arriving > 0 && waiting == arriving) || web::PictureBytesHeldForTest() > kBound);
  })) << decodes.Held() << " " << web::PictureBytesHeldForTest();
  EXPECT_GE(web::PictureBytesHeldForTest(), web::kPicturePageBytes);
  EXPECT_LT(web::TakeMostPictureBytesHeldForTest(), kBound);
  decodes.Release();
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return web.ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })").toBool();
  }));
  for (int i = 0; i < kPictures; ++i) {
    EXPECT_EQ(web.ExecuteJS(QString("document.images[%1].naturalWidth").arg(i)).toInt(), 16) << i;
  }
  EXPECT_LT(web::TakeMostPictureBytesHeldForTest(), kBound);
  // The bytes held, the two a decoder is handed at a time and the page;
  // held whole, the twelve pictures alone are 240 MB.
  EXPECT_LT(watch.PeakBytes(), std::size_t(176) << 20);
  CloseProgramLog();
}
