// The embedded web view, its script bridge and the origins it trusts,
// against the local service with a user signed in.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebView>
#include <vector>

#include "../WebTrust.h"
#include "base/Dispatcher.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "messages/CollectionMessages.h"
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
  FlushProgramLog();
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(base::ProgramLogPath()));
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

// A view with the bridge, as the article window and the F10 dialog set it up.
struct View {
  QWidget owner;
  CWebBridge* bridge = new CWebBridge(testsupport::UserServices(), &owner);
  WebWidget* web = new WebWidget(testsupport::UserServices(), &owner);
  View() {
    web->SetCallJSObject("QuorvaneBridge", bridge);
    owner.resize(400, 300);
  }
  QWebView* view() { return web->findChild<QWebView*>(); }
  // Loads through LoadUrl and waits for the page (redirects included).
  bool Load(const QString& url) {
    QSignalSpy done(view(), &QWebView::loadFinished);
    web->LoadUrl(url);
    return done.wait(20000) && done.at(0).at(0).toBool();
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

TEST_F(Signed, TrustedRemoteUrlsCarryVersionAndEncodedToken) {
  const QString suffix = "sv=" + kVersion + "&token=tok";
  const QString f10 = "qrc:///webpage/Resources/webpage/F10/index.html?symbol=sh600000";
  struct Case {
    QString url;
    QString token;
    QString loaded;
  } cases[] = {
      {Base() + "/a?id=1#top", "tok", Base() + "/a?id=1&" + suffix + "#top"},
      {Base() + "/a?id=1", "tok", Base() + "/a?id=1&" + suffix},
      {Base() + "/a", "tok", Base() + "/a?" + suffix},
      {Base() + "/a/", "tok", Base() + "/a/"},
      {Base() + "/a/#x", "tok", Base() + "/a/?" + suffix + "#x"},
      {Base() + "/a", "", Base() + "/a?sv=" + kVersion + "&token="},
      {Base() + "/a", "a&b=c#d", Base() + "/a?sv=" + kVersion + "&token=a%26b%3Dc%23d"},
      {f10, "tok", f10},
      {OtherOrigin() + "/a?id=1", "tok", OtherOrigin() + "/a?id=1"},
      {"", "tok", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(web::DecoratedUrl(c.url, c.token), c.loaded) << c.url.toStdString();
}

TEST_F(Signed, LoadUrlAddsTheSignedInUsersToken) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/one?id=1"));
  EXPECT_EQ(v.web->Url(), Base() + "/web/page/one?id=1&sv=" + kVersion + "&token=" + token_);
  const auto requests = ServiceEnvironment::Service().Requests("/web/page/one");
  EXPECT_NE(requests.find(token_.toStdString()), std::string::npos);
}

// Once the user centre is gone (after its teardown) a page still loads, with
// no token, instead of the view reading a null centre.
TEST_F(Signed, LoadUrlWithoutAUserCentreCarriesNoToken) {
  QWidget owner;
  WebWidget* web = new WebWidget(shell::Services(), &owner);
  QSignalSpy done(web->findChild<QWebView*>(), &QWebView::loadFinished);
  web->LoadUrl(Base() + "/web/page/one?id=2");
  ASSERT_TRUE(done.wait(20000));
  EXPECT_EQ((Base() + "/web/page/one?id=2&sv=" + kVersion + "&token").toStdString(), web->Url().toStdString());
}

// ---- the bridge offered only to trusted pages ----

TEST_F(Signed, BridgeReachesTrustedPagesOnly) {
  View v;
  ASSERT_TRUE(v.Load(Base() + "/web/page/trusted"));
  EXPECT_EQ(v.BridgeType(), "object");
  EXPECT_EQ(v.view()->title(), "object");  // already there for the page's own script

  ASSERT_TRUE(v.Load(OtherOrigin() + "/web/page/untrusted"));
  EXPECT_EQ(v.BridgeType(), "undefined");
  EXPECT_EQ(v.view()->title(), "undefined");
  // The untrusted page got no token either.
  EXPECT_EQ(v.web->Url(), OtherOrigin() + "/web/page/untrusted");

  ASSERT_TRUE(v.Load(Base() + "/web/page/back"));
  EXPECT_EQ(v.BridgeType(), "object");
}

TEST_F(Signed, RedirectsAndLinksToAnotherOriginLoseTheBridge) {
  View v;
  const QString target = OtherOrigin() + "/web/page/elsewhere";
  ASSERT_TRUE(v.Load(Base() + "/web/page/before"));
  ASSERT_EQ(v.BridgeType(), "object");
  ASSERT_TRUE(v.Load(Base() + "/web/redirect?to=" + QUrl::toPercentEncoding(target)));
  EXPECT_EQ(v.view()->url().toString(), target);
  EXPECT_EQ(v.BridgeType(), "undefined");
  EXPECT_EQ(v.view()->title(), "undefined");

  ASSERT_TRUE(v.Load(Base() + "/web/page/start"));
  ASSERT_EQ(v.BridgeType(), "object");
  ASSERT_TRUE(v.Navigate("location.href = '" + target + "';"));
  EXPECT_EQ(v.BridgeType(), "undefined");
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
      {QWebSettings::LocalContentCanAccessRemoteUrls, true},
      {QWebSettings::PluginsEnabled, false},
      {QWebSettings::JavaEnabled, false},
      {QWebSettings::JavascriptCanAccessClipboard, false},
      {QWebSettings::DeveloperExtrasEnabled, false},
      {QWebSettings::LocalContentCanAccessFileUrls, false},
  };
  for (const Case& c : cases) EXPECT_EQ(s->testAttribute(c.attribute), c.on) << c.attribute;
  EXPECT_EQ(web.findChild<QWebView*>()->contextMenuPolicy(), Qt::NoContextMenu);
}

// ---- the bridge's slots ----

TEST_F(Signed, BuildUrlSignsAndRejectsBadJson) {
  CWebBridge bridge(testsupport::UserServices(), nullptr);
  const QString url = bridge.BuildUrl("/pc/rt/stock_info", "{}", false);
  EXPECT_TRUE(url.startsWith("/pc/rt/stock_info?")) << url.toStdString();
  EXPECT_TRUE(QRegularExpression("&sign=[0-9a-f]{32}$").match(url).hasMatch()) << url.toStdString();
  EXPECT_TRUE(url.contains("token=" + token_));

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

}  // namespace
