// The embedded web view, its script bridge and the origins it trusts,
// against the local service with a user signed in.
#include <gtest/gtest.h>

#include <QRect>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebFrame>
#include <QWebView>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QProcess>
#include <QWebSettings>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <fstream>

#include "../WebTrust.h"
#include "../WebUrl.h"
#include "base/TestHooks.h"
#include "common/TestHooks.h"
#include "base/Dispatcher.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "messages/CollectionMessages.h"
#include "testsupport/HugePicture.h"
#include "testsupport/Program.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestEnv.h"
#include "testsupport/UserServices.h"
#include "testsupport/UserSession.h"
#include "widgets/web/CWebBridge.h"
#include "widgets/web/WebWidget.h"
#include "base/ServiceRegistry.h"

namespace {

using testsupport::ServiceEnvironment;

QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);

constexpr uint32_t kWebUser = 100002;
const QString kVersion = "2.2.1.33156";

QString Base() { return QString::fromStdString(ServiceEnvironment::Service().BaseUrl()); }
// The same service under another origin (host name instead of address).
QString OtherOrigin() { return QString("http://localhost:%1").arg(ServiceEnvironment::Service().Port()); }

std::wstring LogText() {
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
}

// The recorded requests of `path`, oldest first.
QJsonArray AllRequests(const std::string& path) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(ServiceEnvironment::Service().Requests(path))).array();
}

// The newest recorded request of `path`.
QJsonObject LastRequest(const std::string& path) {
  const QJsonArray all = AllRequests(path);
  return all.isEmpty() ? QJsonObject() : all.last().toObject();
}

// How many requests of `path` the service saw.
int RequestCount(const std::string& path) { return AllRequests(path).size(); }

// The view's network log lines.
int Refusals(const std::wstring& what) { return testsupport::CountOf(LogText(), L"WebWidget::" + what + L" refused: "); }
// Outside addresses a page asked for without the user, logged and dropped.
int Dropped() { return testsupport::CountOf(LogText(), L" dropped without the user: "); }

// ---- small picture files that declare a size of their own ----

void AppendBigEndian(QByteArray* out, quint32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->append(static_cast<char>((value >> shift) & 0xFF));
}
void AppendLittleEndian(QByteArray* out, quint32 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->append(static_cast<char>((value >> (8 * i)) & 0xFF));
}
quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
QByteArray PngChunk(const char* type, const QByteArray& data) {
  QByteArray chunk;
  AppendBigEndian(&chunk, static_cast<quint32>(data.size()));
  const QByteArray body = QByteArray(type) + data;
  chunk += body;
  AppendBigEndian(&chunk, Crc32(body));
  return chunk;
}
// A width x height RGBA PNG whose data holds only its first `rows` rows
// (all of them: a whole file).
std::string Png(quint32 width, quint32 height, int rows) {
  QByteArray header;
  AppendBigEndian(&header, width);
  AppendBigEndian(&header, height);
  header += QByteArray("\x08\x06\x00\x00\x00", 5);
  const QByteArray pixels(rows * (1 + static_cast<int>(width) * 4), '\0');
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  png += PngChunk("IHDR", header) + PngChunk("IDAT", qCompress(pixels).mid(4));
  if (static_cast<quint32>(rows) == height) png += PngChunk("IEND", QByteArray());
  return png.toStdString();
}
// A 24-bit BMP's header declaring width x height, with one row of pixels.
std::string Bmp(quint32 width, quint32 height) {
  QByteArray bmp("BM");
  const quint32 row = (width * 3 + 3) / 4 * 4;
  AppendLittleEndian(&bmp, 54 + row * height, 4);
  AppendLittleEndian(&bmp, 0, 4);
  AppendLittleEndian(&bmp, 54, 4);
  AppendLittleEndian(&bmp, 40, 4);
  AppendLittleEndian(&bmp, width, 4);
  AppendLittleEndian(&bmp, height, 4);
  AppendLittleEndian(&bmp, 1, 2);
  AppendLittleEndian(&bmp, 24, 2);
  for (int i = 0; i < 6; ++i) AppendLittleEndian(&bmp, i == 2 || i == 3 ? 2835 : 0, 4);
  bmp += QByteArray(static_cast<int>(row), '\x40');
  return bmp.toStdString();
}

class Signed : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"webtest");
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    ASSERT_TRUE(testsupport::SignIn(kWebUser));
    token_ = QString::fromStdWString(GetUserCenter()->GetToken());
    ASSERT_FALSE(token_.isEmpty());
  }
  void TearDown() override {
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
    CloseProgramLog();
  }
  QString token_;
};

// The user's services, with the addresses handed to the desktop's browser
// kept in `opened`.
shell::Services OpeningServices(std::vector<QUrl>* opened) {
  shell::Services services = testsupport::UserServices();
  services.openUrl = [opened](const QUrl& url) { opened->push_back(url); };
  return services;
}

// A view with the bridge, as the article window and the F10 dialog set it up.
struct View {
  std::vector<QUrl> opened;
  QWidget owner;
  CWebBridge* bridge = new CWebBridge(OpeningServices(&opened), &owner);
  WebWidget* web = new WebWidget(OpeningServices(&opened), &owner);
  View() {
    web->SetCallJSObject("QuorvaneBridge", bridge);
    owner.resize(400, 300);
  }
  QWebView* view() { return web->findChild<QWebView*>(); }
  // Loads through LoadUrl and waits for the page (redirects included); the
  // page it replaces may end its own load first.
  bool Load(const QString& url) {
    QSignalSpy done(view(), &QWebView::loadFinished);
    web->LoadUrl(url);
    return testsupport::QtWaitFor([&] { return !done.isEmpty() && done.last().at(0).toBool(); });
  }
  bool Navigate(const QString& script) {
    QSignalSpy done(view(), &QWebView::loadFinished);
    web->ExecuteJS(script);
    return done.wait(20000) && done.at(0).at(0).toBool();
  }
  QString BridgeType() { return web->ExecuteJS("typeof window.QuorvaneBridge").toString(); }
};

// ---- the origin rule and the URL suffix ----

TEST_F(Signed, OnlyOurResourcesAndTheServiceHostsAreTrusted) {
  struct Case {
    QString url;
    bool trusted;
  } cases[] = {
      {"qrc:///webpage/Resources/webpage/F10/index.html", true},
      {Base() + "/web/page/a", true},
      {Base().toUpper().replace("HTTP://", "http://") + "/x", true},
      {OtherOrigin() + "/web/page/a", false},
      {QString("http://127.0.0.1:%1/x").arg(ServiceEnvironment::Service().Port() + 1), false},
      {QString("https://127.0.0.1:%1/x").arg(ServiceEnvironment::Service().Port()), false},
      {"file:///etc/passwd", false},
      {"data:text/html,<p>x</p>", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(web::IsTrustedOrigin(QUrl(c.url)), c.trusted) << c.url.toStdString();
}

// The default test API host (loopback port 8090, where anyone may listen)
// counts only when test mode sends the API there or it was set.
TEST_F(Signed, TheTestHostIsTrustedOnlyWhenInUseOrSet) {
  const std::string given = std::getenv("QUORVANE_TEST_API_HOST") ? std::getenv("QUORVANE_TEST_API_HOST") : "";
  const std::string home = testsupport::TestHome();
  common::testing::SetAppDirForTest(QString::fromStdString(home).toStdWString());
  common::testing::ResetTestModeForTest();
  const QUrl loopback("http://127.0.0.1:8090/web/page/a");
  struct Case {
    const char* name;
    const char* setting;  // QUORVANE_TEST_API_HOST, null: none
    const char* testFile;  // the test-mode file, null: none
    bool trusted;
  } cases[] = {
      {"no setting", nullptr, nullptr, false},
      {"test mode without the test host", nullptr, "[test]\nTestUrl=0\n", false},
      {"test mode on the test host", nullptr, "[test]\nTestUrl=1\n", true},
      {"set", "http://127.0.0.1:8090", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting) {
      setenv("QUORVANE_TEST_API_HOST", c.setting, 1);
    } else {
      unsetenv("QUORVANE_TEST_API_HOST");
    }
    std::remove((home + "/brumtest").c_str());
    if (c.testFile) std::ofstream(home + "/brumtest") << c.testFile;
    common::testing::ResetTestModeForTest();
    EXPECT_EQ(web::IsTrustedOrigin(loopback), c.trusted);
  }
  std::remove((home + "/brumtest").c_str());
  common::testing::ResetTestModeForTest();
  common::testing::SetAppDirForTest(std::wstring());
  setenv("QUORVANE_TEST_API_HOST", given.c_str(), 1);
  EXPECT_TRUE(web::IsTrustedOrigin(QUrl(Base() + "/x")));
}

TEST_F(Signed, TrustedRemoteUrlsCarryTheVersionButNoToken) {
  const QString suffix = "sv=" + kVersion;
  const QString f10 = "qrc:///webpage/Resources/webpage/F10/index.html?symbol=sh600000";
  struct Case {
    QString url;
    QString loaded;
  } cases[] = {
      {Base() + "/a?id=1#top", Base() + "/a?id=1&" + suffix + "#top"},
      {Base() + "/a?id=1", Base() + "/a?id=1&" + suffix},
      {Base() + "/a", Base() + "/a?" + suffix},
      {Base() + "/a/", Base() + "/a/"},
      {Base() + "/a/#x", Base() + "/a/?" + suffix + "#x"},
      {f10, f10},
      {OtherOrigin() + "/a?id=1", OtherOrigin() + "/a?id=1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(web::DecoratedUrl(c.url), c.loaded) << c.url.toStdString();
}

// The token goes to the service's pages in a header, never in the address.
TEST_F(Signed, LoadUrlSendsTheSignedInUsersTokenInAHeader) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/one?id=1"));
  EXPECT_EQ(v.web->Url(), Base() + "/web/page/one?id=1&sv=" + kVersion);
  const QJsonObject request = LastRequest("/web/page/one");
  EXPECT_EQ(request.value("headers").toObject().value("X-Token").toString(), token_);
  EXPECT_FALSE(request.value("target").toString().contains(token_));
}

// A trusted page's pictures, requests and links hand its address to other
// origins as Referer: the token is in neither that address nor their requests.
TEST_F(Signed, TheTokenNeverReachesAnotherOrigin) {
  const std::string other = OtherOrigin().toStdString();
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
      "/files/article.html", "<!DOCTYPE html><html><body><img src=\"" + other +
                                 "/pic/gen/2x2.png\"><script>var x = new XMLHttpRequest(); x.open('GET', '" + other +
                                 "/web/page/framed'); x.send();</script></body></html>"));
  View v;
  ASSERT_TRUE(v.Load(Base() + "/files/article.html"));
  ASSERT_TRUE(ServiceEnvironment::Service().WaitForRequests("/pic/gen/2x2.png", 1));
  ASSERT_TRUE(ServiceEnvironment::Service().WaitForRequests("/web/page/framed", 1));
  EXPECT_EQ(LastRequest("/files/article.html").value("headers").toObject().value("X-Token").toString(), token_);
  for (const char* path : {"/pic/gen/2x2.png", "/web/page/framed"}) {
    SCOPED_TRACE(path);
    const QJsonObject headers = LastRequest(path).value("headers").toObject();
    EXPECT_TRUE(headers.value("Referer").toString().startsWith(Base() + "/files/article.html"))
        << headers.value("Referer").toString().toStdString();
    EXPECT_FALSE(headers.value("Referer").toString().contains(token_));
    EXPECT_FALSE(headers.contains("X-Token"));
  }
}

// A trusted page's pictures, XHRs and forms posted into a frame carry the
// token to the API host, and so do its navigations of the view; the user's
// own load of a trusted page carries it, and so does the trusted page that
// load is redirected to.
TEST_F(Signed, TrustedPagesAndTheUsersOwnLoadsCarryTheToken) {
  const std::string api = Base().toStdString();
  const std::string page =
      "<!DOCTYPE html><html><body><img src=\"" + api + "/pic/gen/3x3.png\">"
      "<iframe name=\"sink\" src=\"" + api + "/web/page/sink\"></iframe>"
      "<form id=\"f\" method=\"POST\" target=\"sink\" action=\"" + api + "/echo\">"
      "<input name=\"k\" value=\"v\"></form><script>window.onload = function () {"
      "var x = new XMLHttpRequest(); x.open('GET', '" + api + "/files/gen/16');"
      "x.onloadend = function () { document.getElementById('f').submit(); }; x.send(); };</script></body></html>";
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/requests.html", page));
  {
    View v;
    ASSERT_TRUE(v.Load(Base() + "/files/requests.html"));
    for (const char* path : {"/pic/gen/3x3.png", "/files/gen/16", "/echo"}) {
      SCOPED_TRACE(path);
      // The page goes on in the event loop: the form follows the XHR.
      ASSERT_TRUE(testsupport::QtWaitFor([&] { return !LastRequest(path).isEmpty(); }));
      EXPECT_EQ(LastRequest(path).value("headers").toObject().value("X-Token").toString().toStdString(),
                token_.toStdString());
    }
  }
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/from"));
  ASSERT_TRUE(v.Navigate("location.href = '" + Base() + "/web/page/led';"));
  EXPECT_EQ(LastRequest("/web/page/led").value("headers").toObject().value("X-Token").toString().toStdString(),
            token_.toStdString());
  v.web->LoadUrl("");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return v.view()->url().toString() == "about:blank"; }));
  ASSERT_TRUE(v.Load(Base() + "/web/redirect?to=" + QUrl::toPercentEncoding(Base() + "/web/page/landed")));
  EXPECT_EQ(v.view()->url().path().toStdString(), "/web/page/landed");
  EXPECT_EQ(LastRequest("/web/page/landed").value("headers").toObject().value("X-Token").toString().toStdString(),
            token_.toStdString());
}

// A trusted page, or a trusted frame inside it, sends the whole window to
// the API host with the token.
TEST_F(Signed, TrustedFramesSendTheWindowWithTheToken) {
  const std::string api = Base().toStdString();
  const std::string poster = "<!DOCTYPE html><html><body><form id=\"f\" method=\"POST\" target=\"_top\" action=\"" +
                             api + "/echo\"><input name=\"k\" value=\"v\"></form>"
                             "<script>document.getElementById('f').submit();</script></body></html>";
  struct Case {
    const char* name;
    std::string page;  // what the trusted page holds
  } cases[] = {
      {"a frame of the page's origin", "<iframe src=\"" + api + "/files/poster.html\"></iframe>"},
      {"the page itself", poster},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/poster.html", poster));
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/holder.html", c.page));
    View v;
    ASSERT_TRUE(v.Load(Base() + "/files/holder.html"));
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return !LastRequest("/echo").isEmpty(); }));
    EXPECT_EQ(LastRequest("/echo").value("headers").toObject().value("X-Token").toString().toStdString(),
              token_.toStdString());
  }
}

// Every way of showing an outside page in the view (the user's load, a
// link, a script, a form, a refresh, a redirect, a new window; in the main
// frame and in a sub-frame): the outside page is never asked for; from the
// main frame its address goes to the desktop's browser once, and a
// sub-frame refuses it.
TEST_F(Signed, AnOutsidePageIsNeverShownInTheView) {
  const QString outside = OtherOrigin() + "/web/page/outside";
  const QString redirect = Base() + "/web/redirect?to=" + QUrl::toPercentEncoding(outside);
  const QString link = "<a id=\"a\" href=\"OUT\">x</a><script>document.getElementById('a').click();</script>";
  const QString location = "<script>location.href = 'OUT';</script>";
  const QString form = "<form id=\"f\" action=\"OUT\"><input name=\"k\" value=\"v\"></form>"
                       "<script>document.getElementById('f').submit();</script>";
  const QString refresh = "<meta http-equiv=\"refresh\" content=\"0;url=OUT\">";
  struct Case {
    const char* name;
    QString load;   // what the user loads; empty: the host page
    QString page;   // the host page (OUT: the outside address)
    QString frame;  // the page of the host's frame, when it has one
  } cases[] = {
      {"the user's load", outside, "", ""},
      {"the user's load redirected", redirect, "", ""},
      {"a link", "", link, ""},
      {"a link redirected", "", QString(link).replace("OUT", redirect), ""},
      {"a script", "", location, ""},
      {"a form", "", form, ""},
      {"a refresh", "", refresh, ""},
      {"window.open", "", "<script>window.open('OUT');</script>", ""},
      {"a link to a new window", "", QString(link).replace("href", "target=\"_blank\" href"), ""},
      {"a frame", "", "<iframe src=\"OUT\"></iframe>", ""},
      {"a frame redirected", "", "<iframe src=\"" + redirect + "\"></iframe>", ""},
      {"a frame's link", "", "", link},
      {"a frame's script", "", "", location},
      {"a frame's form", "", "", form},
      {"a frame's refresh", "", "", refresh},
      {"a form posted into a frame", "",
       "<iframe name=\"sink\" src=\"/web/page/sink\"></iframe><form id=\"f\" method=\"POST\" target=\"sink\" "
       "action=\"OUT\"><input name=\"k\" value=\"v\"></form><script>window.onload = function () {"
       "document.getElementById('f').submit(); };</script>",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    const bool inFrame = c.load.isEmpty() && (!c.frame.isEmpty() || c.page.contains("<iframe"));
    const QString page = c.frame.isEmpty() ? c.page : "<iframe src=\"/files/inner.html\"></iframe>";
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
        "/files/host.html", "<!DOCTYPE html><html><body>" + QString(page).replace("OUT", outside).toStdString() +
                                "</body></html>"));
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
        "/files/inner.html",
        "<!DOCTYPE html><html><body>" + QString(c.frame).replace("OUT", outside).toStdString() + "</body></html>"));
    const int before = Refusals(L"Frame");
    const int droppedBefore = Dropped();
    // Only the user's own load reaches the desktop's browser: the page's
    // script, link, form or refresh asks without the user.
    const bool byUser = !c.load.isEmpty();
    View v;
    if (byUser) {
      v.web->LoadUrlForUser(c.load);
    } else {
      v.web->LoadUrl(Base() + "/files/host.html");
    }
    ASSERT_TRUE(testsupport::QtWaitFor(
        [&] { return !v.opened.empty() || Refusals(L"Frame") > before || Dropped() > droppedBefore; }));
    // Whatever else the page does it does by the end of another load.
    ASSERT_TRUE(v.Load(Base() + "/web/page/after"));
    EXPECT_EQ(RequestCount("/web/page/outside"), 0);
    EXPECT_EQ(Refusals(L"Frame") - before, inFrame ? 1 : 0);
    EXPECT_EQ(Dropped() - droppedBefore, !inFrame && !byUser ? 1 : 0);
    ASSERT_EQ(v.opened.size(), byUser ? 1u : 0u);
    if (byUser) {
      EXPECT_EQ(v.opened[0].adjusted(QUrl::RemoveQuery).toString(), outside);
    }
  }
}

// A trusted page's sub-resources whose way passes through another origin
// carry no token, neither there nor at the API host after it, whatever the
// redirect's code and however many trusted addresses follow (a redirect
// carries it only while every address before was trusted); the same
// redirect on the page's own origin keeps it.
TEST_F(Signed, NoRequestThatPassedAnotherOriginCarriesTheToken) {
  const QString api = Base();
  const QString other = OtherOrigin();
  const auto redirect = [](const QString& from, const QString& to, int code) {
    return from + "/web/redirect?code=" + QString::number(code) + "&to=" + QUrl::toPercentEncoding(to);
  };
  struct Case {
    std::string name;
    QString element;   // what the trusted page holds; SRC: the first address of the way
    QString first;
    std::string path;  // where the way ends
    int redirects;     // the requests of /web/redirect on the way
    bool token;
  };
  std::vector<Case> cases;
  // Each row's own picture: the engine keeps the pictures it loaded.
  int side = 5;
  for (const int code : {301, 302, 303, 307, 308}) {
    for (const bool own : {false, true}) {
      const std::string picture = "/pic/gen/" + std::to_string(side) + "x" + std::to_string(side) + ".png";
      ++side;
      const std::string from = own ? "on its own origin, " : "from another origin, ";
      cases.push_back({"a picture redirected " + from + std::to_string(code), "<img src=\"SRC\">",
                       redirect(own ? api : other, api + picture.c_str(), code), picture, 1, own});
    }
  }
  cases.push_back({"a picture redirected from another origin and then on the API host", "<img src=\"SRC\">",
                   redirect(other, redirect(api, api + "/pic/gen/20x20.png", 302), 302), "/pic/gen/20x20.png", 2,
                   false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
        "/files/a.html",
        "<!DOCTYPE html><html><body>" + QString(c.element).replace("SRC", c.first).toStdString() + "</body></html>"));
    View v;
    ASSERT_TRUE(v.Load(api + "/files/a.html"));
    ASSERT_TRUE(ServiceEnvironment::Service().WaitForRequests(c.path, 1));
    QJsonArray way = AllRequests("/web/redirect");
    ASSERT_EQ(way.size(), c.redirects);
    way.append(LastRequest(c.path));
    for (const QJsonValue& request : way) {
      SCOPED_TRACE(request.toObject().value("target").toString().toStdString());
      EXPECT_EQ(request.toObject().value("headers").toObject().value("X-Token").toString().toStdString(),
                c.token ? token_.toStdString() : "");
    }
  }
}

// An address reached through another origin is expected (and carries no
// token) only while the reply that redirected there lives: a request the
// engine never follows to it (a cross-origin XHR redirected back to the API
// host) leaves nothing behind that would take the token from the next
// page's own request of that address.
TEST_F(Signed, AnExpectedLoadThatNeverReachesTheNetworkLeavesNothingBehind) {
  const QString api = Base();
  const QString target = api + "/web/page/xhr";
  const auto asking = [](const QString& url) {
    return "<!DOCTYPE html><html><body><script>window.done = ''; var x = new XMLHttpRequest(); x.open('GET', '" +
           url.toStdString() + "'); x.onloadend = function () { window.done = 'y'; }; x.send();</script></body></html>";
  };
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
      "/files/a.html", asking(OtherOrigin() + "/web/redirect?to=" + QUrl::toPercentEncoding(target))));
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/b.html", asking(target)));
  View v;
  ASSERT_TRUE(v.Load(api + "/files/a.html"));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return v.web->ExecuteJS("window.done").toString() == "y"; }));
  ASSERT_EQ(RequestCount("/web/redirect"), 1);
  EXPECT_FALSE(LastRequest("/web/redirect").value("headers").toObject().contains("X-Token"));
  ASSERT_EQ(RequestCount("/web/page/xhr"), 0) << "the engine followed the cross-origin redirect";
  ASSERT_TRUE(v.Load(api + "/files/b.html"));
  ASSERT_TRUE(ServiceEnvironment::Service().WaitForRequests("/web/page/xhr", 1));
  EXPECT_EQ(LastRequest("/web/page/xhr").value("headers").toObject().value("X-Token").toString().toStdString(),
            token_.toStdString());
}

// Once the user centre is gone (after its teardown) a page still loads, with
// no token, instead of the view reading a null centre.
TEST_F(Signed, LoadUrlWithoutAUserCentreCarriesNoToken) {
  QWidget owner;
  WebWidget* web = new WebWidget(shell::Services(), &owner);
  QSignalSpy done(web->findChild<QWebView*>(), &QWebView::loadFinished);
  web->LoadUrl(Base() + "/web/page/one?id=2");
  ASSERT_TRUE(done.wait(20000));
  EXPECT_EQ((Base() + "/web/page/one?id=2&sv=" + kVersion).toStdString(), web->Url().toStdString());
  ASSERT_EQ(RequestCount("/web/page/one"), 1);
  EXPECT_FALSE(LastRequest("/web/page/one").value("headers").toObject().contains("X-Token"));
}

// ---- what the view loads ----

// Server addresses reach the view as they are: only web pages and the local
// F10 page load; anything else is refused, logged and leaves the page shown.
TEST_F(Signed, OnlyWebPagesAndTheF10PageLoad) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/start"));
  const QString shown = v.view()->url().toString();
  struct Case {
    QString url;
  } refused[] = {
      {"file:///proc/self/cwd/registry.ini"},
      {"FILE:///etc/passwd"},
      {"file:registry.ini"},
      {"registry.ini"},
      {"qrc:///a.html"},
      {"qrc:///webpage/Resources/webpage/F10/../F10/index.html"},
      {"data:text/html,<script>x</script>"},
      {"javascript:QuorvaneBridge.GetUserInfo()"},
      {"about:blank"},
      {"ftp://127.0.0.1/x"},
      {"http:///web/page/x"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.url.toStdString());
    EXPECT_TRUE(web::LoadableUrl(c.url).isEmpty());
    const int before = testsupport::CountOf(LogText(), L"WebWidget::LoadUrl refused: ");
    v.web->LoadUrl(c.url);
    EXPECT_EQ(v.view()->page()->mainFrame()->requestedUrl().toString(), shown);
    const std::wstring log = LogText();
    EXPECT_EQ(testsupport::CountOf(log, L"WebWidget::LoadUrl refused: ") - before, 1);
    EXPECT_NE(log.find(L"WebWidget::LoadUrl refused: " + c.url.toStdWString()), std::wstring::npos);
  }
  ASSERT_TRUE(v.Load("qrc:///webpage/Resources/webpage/F10/index.html?symbol="));
  EXPECT_EQ(v.view()->title(), "F10 Demo");
  // A web page of another origin the user loads goes to the desktop's browser.
  const QString outside = QString("HTTP://localhost:%1/web/page/again").arg(ServiceEnvironment::Service().Port());
  EXPECT_TRUE(web::LoadableUrl(outside).isEmpty());
  v.web->LoadUrlForUser(outside);
  ASSERT_EQ(v.opened.size(), 1u);
  EXPECT_EQ(v.opened[0], QUrl(outside, QUrl::TolerantMode));
  EXPECT_EQ(v.view()->title(), "F10 Demo");
  // The client's own "" empties the view.
  v.web->LoadUrl("");
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return v.view()->url().toString() == "about:blank"; }));
}

// The local page may read the API host (its origin-access entry names the
// host, without a port); another port of the same host it cannot reach.
TEST_F(Signed, TheLocalPageReachesTheApiHostAtItsOwnPortOnly) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
  QObject::connect(&other, &QTcpServer::newConnection, [&other] {
    while (QTcpSocket* socket = other.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        socket->readAll();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret");
        socket->disconnectFromHost();
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  // What the page reads of the API host is JSON (an HTML page it would not
  // be handed: it is no frame's document).
  for (const char* name : {"api", "sync"}) {
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(std::string("/files/") + name + ".json",
                                                      std::string("{\"name\": \"") + name + "\"}",
                                                      "application/json"));
  }
  View v;
  ASSERT_TRUE(v.Load("qrc:///webpage/Resources/webpage/F10/index.html?symbol="));
  struct Case {
    QString url;
    bool async;
    QString read;  // status and text the page's request ends with
  } cases[] = {
      {Base() + "/files/api.json", true, "200:api"},
      {Base() + "/files/sync.json", false, "200:sync"},
      {QString("http://127.0.0.1:%1/other").arg(other.serverPort()), true, "0:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    const int before = Refusals(L"Request");
    v.web->ExecuteJS("window.done = ''; var x = new XMLHttpRequest(); x.open('GET', '" + c.url + "', " +
                     (c.async ? "true" : "false") + ");"
                     "x.onloadend = function () { var t = x.responseText.match(/\"name\": \"(\\w+)/);"
                     "window.done = x.status + ':' + (t ? t[1] : x.responseText); }; x.send();");
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return !v.web->ExecuteJS("window.done").toString().isEmpty(); }));
    EXPECT_EQ(v.web->ExecuteJS("window.done").toString().toStdString(), c.read.toStdString());
    EXPECT_EQ(Refusals(L"Request") - before, c.read == "0:" ? 1 : 0);
  }
}

// A page cannot take the view where LoadUrl would not.
TEST_F(Signed, PagesCannotNavigateTheViewToOtherSchemes) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/start"));
  const QString shown = v.view()->url().toString();
  for (const char* target : {"data:text/html,<p>x</p>", "data:text/html;base64,PHA+eDwvcD4="}) {
    SCOPED_TRACE(target);
    const int before = testsupport::CountOf(LogText(), L"WebWidget::Navigate refused: ");
    v.web->ExecuteJS(QString("location.href = '%1';").arg(target));
    // Either the view went there or it refused.
    ASSERT_TRUE(testsupport::QtWaitFor([&] {
      return v.view()->page()->mainFrame()->requestedUrl().toString() != shown ||
             testsupport::CountOf(LogText(), L"WebWidget::Navigate refused: ") > before;
    }));
    EXPECT_EQ(v.view()->page()->mainFrame()->requestedUrl().toString(), shown);
  }
}

// ---- pictures ----

// A small file may declare a huge picture.  A reply whose header declares
// more than the picture limits reaches the engine as a failed load, so it
// never allocates the bitmap; the view is never shown, so a regression
// shows as the declared width rather than as gigabytes.
TEST_F(Signed, PicturesDeclaringMoreThanTheLimitsNeverReachTheEngine) {
  struct Case {
    const char* name;
    std::string bytes;
    int width;  // what the page sees; 0: refused
  } cases[] = {
      {"huge.png", Png(23000, 23000, 1), 0},
      {"long.png", Png(20000, 2, 2), 0},
      {"huge.bmp", Bmp(20000, 20000), 0},
      {"small.png", Png(3, 3, 3), 3},
      {"edge.png", Png(16384, 2, 2), 16384},
      {"small.bmp", Bmp(5, 1), 5},
      // The engine makes a GIF as large as its first frame, and keeps every
      // frame: one whose frames together are past the limits shows its first.
      {"frame.gif", testsupport::Gif(1, 1, {QRect(0, 0, 23000, 23000)}).toStdString(), 0},
      {"frames.gif", testsupport::Gif(300, 300, std::vector<QRect>(500, QRect(0, 0, 300, 300))).toStdString(), 300},
      {"small.gif", testsupport::Gif(3, 2, {QRect(0, 0, 3, 2)}).toStdString(), 3},
      {"animated.gif", testsupport::Gif(4, 3, std::vector<QRect>(3, QRect(0, 0, 4, 3))).toStdString(), 4},
      // What a header does not tell: only the decoder's still picture gets through.
      {"animated.png", testsupport::Apng(300, 200, 40).toStdString(), 300},
      {"deep.png", testsupport::Png16(30, 20, 20).toStdString(), 30},
      {"progressive_cmyk.jpg", testsupport::ProgressiveCmykJpeg(64, 48, 200).toStdString(), 64},
      {"cmyk_declaring_40_million_pixels.jpg", testsupport::ProgressiveCmykJpeg(6000, 6667, 1).toStdString(), 0},
      // None of the decoder's formats: no picture, nor a text the view passes.
      {"picture.webp", std::string("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20) + std::string(24, '\0'), 0},
  };
  std::string page = "<!DOCTYPE html><html><body>";
  for (const Case& c : cases) {
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(std::string("/files/") + c.name, c.bytes));
    page += std::string("<img src=\"/files/") + c.name + "\">";
  }
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/pictures.html", page + "</body></html>"));
  const int before = Refusals(L"Picture") + Refusals(L"Reply");
  View v;
  ASSERT_TRUE(v.Load(Base() + "/files/pictures.html"));
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return v.web->ExecuteJS("[].every.call(document.images, function (i) { return i.complete; })").toBool();
  }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(v.web->ExecuteJS(QString("document.images[%1].naturalWidth").arg(i)).toInt(), cases[i].width);
  }
  EXPECT_EQ(Refusals(L"Picture") + Refusals(L"Reply") - before,
            std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.width == 0; }));
  EXPECT_NE(LogText().find(L"WebWidget::Picture refused: " + (Base() + "/files/huge.png").toStdWString()),
            std::wstring::npos);
}

// ---- the bridge offered only to trusted pages ----

TEST_F(Signed, BridgeReachesTrustedPagesOnly) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/trusted"));
  EXPECT_EQ(v.BridgeType(), "object");
  EXPECT_EQ(v.view()->title(), "object");  // already there for the page's own script

  // The empty page is no page of the service.
  v.web->LoadUrl("");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return v.view()->url().toString() == "about:blank"; }));
  EXPECT_EQ(v.BridgeType(), "undefined");

  ASSERT_TRUE(v.Load(Base() + "/web/page/back"));
  EXPECT_EQ(v.BridgeType(), "object");
}

TEST_F(Signed, WithoutAnObjectPagesLoadPlainly) {
  WebWidget web{testsupport::UserServices()};
  QSignalSpy done(web.findChild<QWebView*>(), &QWebView::loadFinished);
  web.LoadUrl(Base() + "/web/page/plain");
  ASSERT_TRUE(done.wait(20000));
  EXPECT_EQ(web.ExecuteJS("typeof window.QuorvaneBridge").toString(), "undefined");
}

TEST_F(Signed, ViewSettingsKeepScriptsAndDropWhatReachesTheMachine) {
  WebWidget web{testsupport::UserServices()};
  QWebSettings* s = web.findChild<QWebView*>()->settings();
  struct Case {
    QWebSettings::WebAttribute attribute;
    bool on;
  } cases[] = {
      {QWebSettings::JavascriptEnabled, true},
      {QWebSettings::LocalContentCanAccessRemoteUrls, false},
      {QWebSettings::PluginsEnabled, false},
      {QWebSettings::JavaEnabled, false},
      {QWebSettings::JavascriptCanAccessClipboard, false},
      {QWebSettings::DeveloperExtrasEnabled, false},
      {QWebSettings::LocalContentCanAccessFileUrls, false},
      {QWebSettings::WebGLEnabled, false},
      {QWebSettings::Accelerated2dCanvasEnabled, false},
      {QWebSettings::MediaEnabled, false},
      {QWebSettings::MediaSourceEnabled, false},
      {QWebSettings::WebAudioEnabled, false},
  };
  for (const Case& c : cases) EXPECT_EQ(s->testAttribute(c.attribute), c.on) << c.attribute;
  EXPECT_EQ(web.findChild<QWebView*>()->contextMenuPolicy(), Qt::NoContextMenu);
  // The engine takes a reply's type as the view's network hands it.
  EXPECT_TRUE(web.findChild<QWebView*>()->page()->property("_q_MIMESniffingDisabled").toBool());
}

// Run by the test below under a real display: offscreen there is no GL at
// all, so no page gets a WebGL context whatever the view's settings.
TEST_F(Signed, DISABLED_APageGetsNoWebGlContextWhereGlWorks) {
  ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext gl;
  if (!gl.create() || !gl.makeCurrent(&surface)) GTEST_SKIP() << "no GL on this display";
  gl.doneCurrent();
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
      "/files/webgl.html",
      "<!DOCTYPE html><html><body><canvas id=\"c\"></canvas><script>var c = document.getElementById('c');"
      "var w = window.open('').document.createElement('canvas');"
      "window.contexts = String(c.getContext('webgl')) + ' ' + String(c.getContext('experimental-webgl')) + ' ' +"
      "String(w.getContext('webgl')) + ' ' + String(document.createElement('canvas').getContext('2d'));"
      "</script></body></html>"));
  View v;
  ASSERT_TRUE(v.Load(Base() + "/files/webgl.html"));
  // Nor does a window the page opens (whose document it writes itself).
  EXPECT_EQ(v.web->ExecuteJS("window.contexts").toString().toStdString(),
            "null null null [object CanvasRenderingContext2D]");
}

// A page of the service gets no WebGL context (the buffers a script asks
// for would be as large as it likes), where the display would give one.
TEST_F(Signed, APageGetsNoWebGlContextUnderARealDisplay) {
  const QString missing = testsupport::XServer::Missing(false);
  if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString();
  testsupport::XServer x;
  ASSERT_FALSE(x.display().isEmpty()) << x.error().toStdString();
  QProcessEnvironment env = testsupport::UnderRealDisplay(QProcessEnvironment::systemEnvironment());
  env.insert("DISPLAY", x.display());
  env.insert("QT_QPA_PLATFORM", "xcb");
  QProcess test;
  test.setProcessEnvironment(env);
  test.start(QCoreApplication::applicationFilePath(),
             {"--gtest_also_run_disabled_tests", "--gtest_filter=Signed.DISABLED_APageGetsNoWebGlContextWhereGlWorks"});
  ASSERT_TRUE(test.waitForFinished(testsupport::WaitLimitMs()));
  const QString output = QString::fromLocal8Bit(test.readAllStandardOutput());
  if (output.contains("no GL on this display")) GTEST_SKIP() << "no GL on the test's display";
  EXPECT_EQ(test.exitCode(), 0) << output.toStdString() << testsupport::ErrorTail(test).toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

// A page sees the bridge's own calls and nothing of QObject's.
TEST_F(Signed, PagesSeeOnlyTheBridgesOwnCalls) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/members"));
  EXPECT_EQ(v.web->ExecuteJS("Object.keys(QuorvaneBridge).sort().join(',')").toString(),
            "BuildAbsoluteUrl,BuildUrl,GetUserInfo,ShowDialog,UpdateCollectionStatus");
  struct Case {
    const char* member;
    const char* type;
  } cases[] = {
      {"BuildUrl", "function"},   {"BuildAbsoluteUrl", "function"},  {"ShowDialog", "function"},
      {"GetUserInfo", "function"}, {"UpdateCollectionStatus", "function"}, {"deleteLater", "undefined"},
      {"deleteLater()", "undefined"}, {"destroyed", "undefined"},   {"destroyed(QObject*)", "undefined"},
      {"objectName", "undefined"}, {"objectNameChanged", "undefined"}, {"BuildUrl(QString,QString)", "undefined"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v.web->ExecuteJS(QString("typeof QuorvaneBridge['%1']").arg(c.member)).toString(), c.type) << c.member;
  }
  EXPECT_EQ(v.web->ExecuteJS("QuorvaneBridge.GetUserInfo()").toString(), v.bridge->GetUserInfo());
}

TEST_F(Signed, APageCannotFreeTheBridge) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/first"));
  v.web->ExecuteJS("try { QuorvaneBridge.deleteLater(); } catch (e) {}"
                   "try { QuorvaneBridge['deleteLater()'](); } catch (e) {}");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QPointer<CWebBridge> bridge = v.bridge;
  ASSERT_FALSE(bridge.isNull());
  ASSERT_TRUE(v.Load(Base() + "/web/page/next"));
  EXPECT_EQ(v.BridgeType(), "object");
  EXPECT_EQ(v.web->ExecuteJS("QuorvaneBridge.GetUserInfo()").toString(), bridge->GetUserInfo());
}

// The facade is the page's for reading only: it cannot be deleted,
// replaced or redefined.
TEST_F(Signed, APageCannotDeleteOrReplaceTheBridge) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/first"));
  const char* scripts[] = {
      "delete window.QuorvaneBridge;",
      "window.QuorvaneBridge = {GetUserInfo: function () { return 'fake'; }};",
      "QuorvaneBridge = null;",
      "'use strict'; window['QuorvaneBridge'] = 1;",
      "Object.defineProperty(window, 'QuorvaneBridge', {value: {GetUserInfo: function () { return 'fake'; }}});",
      "Object.defineProperty(window, 'QuorvaneBridge', {get: function () { return 1; }});",
      "QuorvaneBridge.GetUserInfo = function () { return 'fake'; };",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    v.web->ExecuteJS(QString("try { %1 } catch (e) {}").arg(script));
    EXPECT_EQ(v.BridgeType().toStdString(), "object");
    EXPECT_EQ(v.web->ExecuteJS("QuorvaneBridge.GetUserInfo()").toString().toStdString(),
              v.bridge->GetUserInfo().toStdString());
  }
  EXPECT_EQ(v.web->ExecuteJS("var d = Object.getOwnPropertyDescriptor(window, 'QuorvaneBridge');"
                             "[d.writable, d.configurable, d.enumerable].join(',')")
                .toString()
                .toStdString(),
            "false,false,true");
}

// The owner may free its object before the view: later pages go without it.
TEST_F(Signed, AFreedObjectIsNeverAddedAgain) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/first"));
  delete v.bridge;
  v.bridge = nullptr;
  ASSERT_TRUE(v.Load(Base() + "/web/page/next"));
  EXPECT_EQ(v.BridgeType(), "undefined");
  EXPECT_EQ(v.view()->title(), "undefined");
}

// ---- the bridge's slots ----

TEST_F(Signed, BuildUrlSignsAndRejectsBadJson) {
  CWebBridge bridge(testsupport::UserServices(), nullptr);
  const QString url = bridge.BuildUrl("/pc/rt/stock_info", "{}", false);
  EXPECT_TRUE(url.startsWith("/pc/rt/stock_info?")) << url.toStdString();
  EXPECT_TRUE(QRegularExpression("&sign=[0-9a-f]{32}$").match(url).hasMatch()) << url.toStdString();
  EXPECT_FALSE(url.contains("token="));
  EXPECT_TRUE(bridge.BuildAbsoluteUrl("/pc/rt/stock_info", "{}", false).contains("token=" + token_));

  // The page's parameters go into the query only when asked; the signature covers them either way.
  const QString with = bridge.BuildUrl("/x", R"({"stock":"sh600000","n":5,"b":true})", true);
  EXPECT_TRUE(with.contains("stock=sh600000") && with.contains("n=5") && with.contains("b=true"));
  const QString without = bridge.BuildUrl("/x", R"({"stock":"sh600000"})", false);
  EXPECT_FALSE(without.contains("stock="));
  EXPECT_NE(without.mid(without.indexOf("&sign=")), bridge.BuildUrl("/x", "{}", false).mid(without.indexOf("&sign=")));

  const int before = testsupport::CountOf(LogText(), L"WebBridge::BuildUrl");
  EXPECT_EQ(bridge.BuildUrl("/pc/rt/stock_info", "{a:1}", false), "");
  EXPECT_EQ(bridge.BuildUrl("/pc/rt/stock_info", "", false), "");
  const std::wstring log = LogText();
  EXPECT_EQ(testsupport::CountOf(log, L"WebBridge::BuildUrl") - before, 6);
  EXPECT_NE(log.find(L"WebBridge::BuildUrl Json Parse Error Code: "), std::wstring::npos);
  EXPECT_NE(log.find(L"WebBridge::BuildUrl webApi: /pc/rt/stock_info"), std::wstring::npos);
  EXPECT_NE(log.find(L"WebBridge::BuildUrl Params: {a:1}"), std::wstring::npos);
}

// Only an address on the API host gets the token, and only one whose host
// the engine reads as QUrl does: a URL built for another host, a path (the
// bridge cannot tell the page's origin) and an authority with a backslash,
// an "@" or a control character carry none.
TEST_F(Signed, BuildUrlPutsTheTokenOnlyIntoUrlsOfTheApiHost) {
  CWebBridge bridge(testsupport::UserServices(), nullptr);
  const int port = ServiceEnvironment::Service().Port();
  struct Case {
    QString webApi;
    bool token;
  } cases[] = {
      {"/pc/rt/stock_info", false},
      {"pc/rt/stock_info", false},
      {Base() + "/pc/rt/stock_info", true},
      {Base().toUpper().replace("HTTP://", "http://") + "/x", true},
      {QString("http://127.0.0.1:%1/x").arg(port + 1), false},
      {QString("https://127.0.0.1:%1/x").arg(port), false},
      {OtherOrigin() + "/x", false},
      {QString("//127.0.0.1:%1/x").arg(port + 1), false},
      {"/\\evil.example/x", false},
      {"\\\\evil.example/x", false},
      {"/\t/evil.example/x", false},
      {" \n//evil.example/x", false},
      {QString("http://127.0.0.1:%1@evil.example/x").arg(port), false},
      {QString("http://127.0.0.1:47172\\@127.0.0.1:%1/x").arg(port), false},
      {QString("http://evil.example@127.0.0.1:%1/x").arg(port), false},
      {QString("http://127.0.0.1:%1\x01/x").arg(port), false},
      {QString(" http://127.0.0.1:%1/x").arg(port), true},
      {"javascript:void(0)", false},
      {"data:text/plain,x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.webApi.toStdString());
    for (bool query : {false, true}) {
      const QString url = bridge.BuildUrl(c.webApi, R"({"a":"1"})", query);
      EXPECT_TRUE(url.startsWith(c.webApi + "?")) << url.toStdString();
      EXPECT_TRUE(QRegularExpression("&sign=[0-9a-f]{32}$").match(url).hasMatch()) << url.toStdString();
      EXPECT_EQ(url.contains("token="), c.token) << url.toStdString();
      EXPECT_EQ(url.contains(token_), c.token);
      EXPECT_TRUE(url.contains("sv=" + kVersion));
    }
  }
  // BuildAbsoluteUrl puts the API host in front of anything it is given.
  for (const char* path : {"x", "/x", "//evil.example/x", "@evil.example/x"}) {
    const QString url = bridge.BuildAbsoluteUrl(path, "{}");
    EXPECT_TRUE(url.startsWith(Base() + "/")) << url.toStdString();
    EXPECT_TRUE(url.contains("token=" + token_)) << url.toStdString();
  }
}

TEST_F(Signed, BuildAbsoluteUrlPutsTheApiHostInFront) {
  CWebBridge bridge(testsupport::UserServices(), nullptr);
  const QString a = bridge.BuildAbsoluteUrl("/pc/rt/stock_info", R"({"stock":"sh600000"})", true);
  EXPECT_TRUE(a.startsWith(Base() + "/pc/rt/stock_info?")) << a.toStdString();
  EXPECT_EQ(bridge.BuildAbsoluteUrl("pc/rt/stock_info", R"({"stock":"sh600000"})", true).section("&sign=", 0, 0),
            a.section("&sign=", 0, 0));
  EXPECT_EQ(bridge.BuildAbsoluteUrl("", "{}").section('?', 0, 0), Base());

  // The service accepts the signature.
  std::string body;
  const QString path = a.mid(Base().size());
  ASSERT_EQ(ServiceEnvironment::Service().Http("GET", path.toStdString(), "", &body), 200);
  EXPECT_NE(body.find("\"errno\":0"), std::string::npos) << body;
}

TEST_F(Signed, GetUserInfoIsCompactWithTheUidAsNumber) {
  CWebBridge bridge(testsupport::UserServices(), nullptr);
  const QString name = QString::fromStdWString(GetUserCenter()->GetUserDetail().uname);
  ASSERT_FALSE(name.isEmpty());
  EXPECT_EQ(bridge.GetUserInfo(), QString(R"({"uid":%1,"uname":"%2"})").arg(kWebUser).arg(name));
}

TEST_F(Signed, UpdateCollectionStatusDeliversBeforeReturning) {
  CWebBridge bridge(testsupport::UserServices(), nullptr);
  std::vector<std::pair<int, int>> seen;
  int owner = 0;
  base::DispatcherInstance().Register<CollectionStatusUpdateMsg>(
      boost::function<void(CollectionStatusUpdateMsg*)>(
          [&](CollectionStatusUpdateMsg* m) { seen.emplace_back(m->GetArticleId(), m->GetStatus()); }),
      &owner);
  bridge.UpdateCollectionStatus(5, 1);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{5, 1}}));
  base::DispatcherInstance().Unregister(CollectionStatusUpdateMsg::kType, &owner);
}

TEST_F(Signed, PagesCallTheSlotsWithTheirDefaults) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/caller"));
  EXPECT_EQ(v.web->ExecuteJS("window.QuorvaneBridge.GetUserInfo()").toString(), v.bridge->GetUserInfo());
  const QString url = v.web->ExecuteJS("window.QuorvaneBridge.BuildUrl('/pc/x', '{\"a\":1}')").toString();
  EXPECT_TRUE(url.startsWith("/pc/x?")) << url.toStdString();
  EXPECT_FALSE(url.contains("a=1"));  // bAddToUrlQuery defaults to false
  std::vector<std::pair<int, int>> seen;
  int owner = 0;
  base::DispatcherInstance().Register<CollectionStatusUpdateMsg>(
      boost::function<void(CollectionStatusUpdateMsg*)>(
          [&](CollectionStatusUpdateMsg* m) { seen.emplace_back(m->GetArticleId(), m->GetStatus()); }),
      &owner);
  v.web->ExecuteJS("window.QuorvaneBridge.UpdateCollectionStatus(83353, 0)");
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{83353, 0}}));
  base::DispatcherInstance().Unregister(CollectionStatusUpdateMsg::kType, &owner);
}

// ---- the desktop's browser opens only for the user ----

// A trusted page's script that asks for outside addresses in a burst gets
// at most one through per gesture of the user (a click on the page, a key
// that is neither a held key's repeat nor a modifier alone, or the user's
// own load), whichever of its windows asks, and none without; the rest are
// logged and dropped.  Frames written into a new window are refused.
TEST_F(Signed, APagesScriptOpensTheDesktopsBrowserOncePerUserGesture) {
  const QString outside = OtherOrigin() + "/web/page/outside";
  const QString windows = "for (var i = 0; i < 200; ++i) window.open('OUT?n=' + i);";
  const QString links = "for (var i = 0; i < 100; ++i) { var a = document.createElement('a');"
                        "a.href = 'OUT?n=' + i; a.target = '_blank'; document.body.appendChild(a); a.click(); }";
  const QString moves = "for (var i = 0; i < 50; ++i) location.href = 'OUT?n=' + i;";
  const QString written = "var w = window.open(''); for (var i = 0; i < 50; ++i)"
                          "w.document.write('<iframe src=\\'OUT?n=' + i + '\\'></iframe>');";
  const QString writtenThenOwn = written + "w.location.href = 'OUT?own';";
  const QString twoWindows = "var a = window.open(''), b = window.open('');"
                             "a.location.href = 'OUT?a'; b.location.href = 'OUT?b';";
  // One address for each key the page sees.
  const QString perKey = "window.open('OUT?n=' + (window.n = (window.n || 0) + 1));";
  enum Gesture { kNone, kClick, kUsersLoad, kHeldKey, kModifiers };
  struct Case {
    const char* name;
    QString burst;
    int asked;  // the outside addresses the view is asked for
    Gesture gesture;
    int opened;
  } cases[] = {
      {"200 window.open, no gesture", windows, 200, kNone, 0},
      {"200 window.open after a click", windows, 200, kClick, 1},
      {"200 window.open on the user's load", windows, 200, kUsersLoad, 1},
      {"100 target=_blank clicks, no gesture", links, 100, kNone, 0},
      {"100 target=_blank clicks after a click", links, 100, kClick, 1},
      // Only the last of a run of location changes is navigated to.
      {"location changes, no gesture", moves, 1, kNone, 0},
      {"location changes after a click", moves, 1, kClick, 1},
      {"frames written into a blank window after a click", written, 50, kClick, 0},
      {"the blank window's own address after its frames, after a click", writtenThenOwn, 51, kClick, 1},
      {"the blank window's own address after its frames, no gesture", writtenThenOwn, 51, kNone, 0},
      {"two blank windows' own addresses after a click", twoWindows, 2, kClick, 1},
      {"a key held down: one press and its repeats", perKey, 31, kHeldKey, 1},
      {"modifier keys alone", perKey, 5, kModifiers, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    const QString burst = QString(c.burst).replace("OUT", outside);
    // The whole page is one button: a click anywhere on it runs the burst.
    const bool keys = c.gesture == kHeldKey || c.gesture == kModifiers;
    const QString body =
        c.gesture == kClick
            ? "<button id=\"b\" style=\"position:fixed;left:0;top:0;width:100%;height:100%\" onclick=\"" + burst +
                  "\">go</button>"
        : keys ? "<script>document.onkeydown = function () { " + burst + " };</script>"
               : "<script>window.onload = function () { " + burst + " };</script>";
    ASSERT_TRUE(ServiceEnvironment::Service().PutFile(
        "/files/burst.html", "<!DOCTYPE html><html><body>" + body.toStdString() + "</body></html>"));
    const int dropped = Dropped();
    const int refused = Refusals(L"Frame");
    View v;
    v.owner.show();
    if (c.gesture == kUsersLoad) {
      v.web->LoadUrlForUser(Base() + "/files/burst.html");
    } else {
      ASSERT_TRUE(v.Load(Base() + "/files/burst.html"));
    }
    if (c.gesture == kClick || keys) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.owner));
    }
    if (c.gesture == kClick) QTest::mouseClick(v.view(), Qt::LeftButton, Qt::NoModifier, v.view()->rect().center());
    const auto press = [&](Qt::Key key, const QString& text, bool repeat) {
      QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text, repeat);
      QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text, repeat);
      QApplication::sendEvent(v.view(), &down);
      QApplication::sendEvent(v.view(), &up);
    };
    if (c.gesture == kHeldKey) {
      for (int i = 0; i < c.asked; ++i) press(Qt::Key_A, "a", i > 0);
    }
    if (c.gesture == kModifiers) {
      for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_CapsLock}) {
        press(key, QString(), false);
      }
    }
    // Every address asked for is opened, dropped or, in a frame, refused.
    const auto answered = [&] {
      return static_cast<int>(v.opened.size()) + Dropped() - dropped + Refusals(L"Frame") - refused;
    };
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return answered() >= c.asked; }))
        << v.opened.size() << " opened, " << Dropped() - dropped << " dropped, " << Refusals(L"Frame") - refused
        << " refused";
    // Whatever else the page does it does by the end of another load.
    ASSERT_TRUE(v.Load(Base() + "/web/page/after"));
    ASSERT_EQ(v.opened.size(), static_cast<size_t>(c.opened));
    EXPECT_EQ(answered(), c.asked);
    if (c.opened) {
      EXPECT_EQ(v.opened[0].adjusted(QUrl::RemoveQuery).toString(), outside);
    }
    EXPECT_EQ(RequestCount("/web/page/outside"), 0);
  }
}

// A window a page opens blank and never names an address for holds its
// memory only a moment: it goes when the page that opened it goes, or
// after a while, and a page holds only a few at once however many it asks
// for (window.open then gives it none).
TEST_F(Signed, BlankWindowsAreFreedAndFew) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/opener"));
  const auto held = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return static_cast<int>(v.view()->page()->findChildren<QWebPage*>().size());
  };
  const auto open = [&](int count) {
    return v.web->ExecuteJS(QString("var got = 0; for (var i = 0; i < %1; ++i) if (window.open('')) ++got; got;")
                                .arg(count))
        .toInt();
  };
  const int refused = testsupport::CountOf(LogText(), L"WebWidget::Window refused: ");
  const int got = open(300);
  EXPECT_GT(got, 0);
  EXPECT_LE(got, 16);
  EXPECT_EQ(held(), got);
  EXPECT_EQ(testsupport::CountOf(LogText(), L"WebWidget::Window refused: ") - refused, 300 - got);
  // The opener's next page frees them, by the time it has loaded.
  ASSERT_TRUE(v.Load(Base() + "/web/page/next"));
  EXPECT_EQ(held(), 0);
  // A page that stays frees them a moment later, and may open more then.
  EXPECT_EQ(open(2), 2);
  EXPECT_EQ(held(), 2);
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return held() == 0; }));
  EXPECT_EQ(open(1), 1);
}

// What a page writes into a window it opened (which never shows a page of
// its own) asks for nothing: no style sheet, no document a <use> names,
// whatever their host.
TEST_F(Signed, AWindowAPageOpensAsksForNothing) {
  const QString other = OtherOrigin();
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/writer"));
  const int before = Refusals(L"Request");
  v.web->ExecuteJS("var w = window.open(''); w.document.write('<link rel=\"stylesheet\" href=\"" + other +
                   "/files/written.css\"><svg><use xlink:href=\"" + Base() +
                   "/files/written.xml#r\"/></svg><p>x</p>'); w.document.close(); w.document.body.offsetWidth;");
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return Refusals(L"Request") - before == 2 || RequestCount("/files/written.css") + RequestCount("/files/written.xml") > 0;
  }));
  EXPECT_EQ(RequestCount("/files/written.css"), 0);
  EXPECT_EQ(RequestCount("/files/written.xml"), 0);
}

// An outside address loaded without the user shows a notice with its link,
// exactly as it opens (an "&" is no shortcut mark), and opens nothing; the
// user's click on the link opens it, once.
TEST_F(Signed, AnOutsideAddressLoadedWithoutTheUserShowsANoticeWithItsLink) {
  const QString outside = OtherOrigin() + "/web/page/outside?id=7&kind=deep";
  View v;
  v.owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.owner));
  v.web->LoadUrl(outside);
  QWidget* notice = v.web->findChild<QWidget*>("OutsideNotice");
  QPushButton* link = v.web->findChild<QPushButton*>("OutsideNoticeLink");
  ASSERT_NE(notice, nullptr);
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_FALSE(v.view()->isVisible());
  // What the button draws of its text is the address, whole.
  const QFontMetrics metrics(link->font());
  EXPECT_EQ(metrics.size(Qt::TextShowMnemonic, link->text()).width(), metrics.horizontalAdvance(outside));
  EXPECT_TRUE(link->shortcut().isEmpty()) << link->shortcut().toString().toStdString();
  EXPECT_TRUE(v.opened.empty());
  QTest::mouseClick(link, Qt::LeftButton);
  ASSERT_EQ(v.opened, std::vector<QUrl>{QUrl(outside)});
  EXPECT_EQ(RequestCount("/web/page/outside"), 0);

  // A page of ours takes the notice's place.
  ASSERT_TRUE(v.Load(Base() + "/web/page/after"));
  EXPECT_FALSE(notice->isVisible());
  EXPECT_TRUE(v.view()->isVisible());

  // What is no web address shows no notice and goes nowhere.
  v.web->LoadUrl("file:///etc/passwd");
  v.web->LoadUrl("javascript:open('" + outside + "')");
  EXPECT_FALSE(notice->isVisible());
  EXPECT_EQ(v.opened.size(), 1u);
}

}  // namespace
