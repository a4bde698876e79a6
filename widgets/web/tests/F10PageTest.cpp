// The local F10 page in the web view with the bridge: its request through
// the bridge, the sections it fills and its unit rule.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebView>

#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserSession.h"
#include "testsupport/UserServices.h"
#include "usercenter/UserCenter.h"
#include "widgets/web/CWebBridge.h"
#include "widgets/web/WebWidget.h"
#include "base/ServiceRegistry.h"

namespace {

using testsupport::ServiceEnvironment;

QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);

const QString kPage = "qrc:///webpage/Resources/webpage/F10/index.html";

// The next answer of the profile route is exactly `body`.
bool NextReply(const QJsonObject& body) {
  const QJsonObject members{{"raw", QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))},
                            {"count", 1}};
  const std::string text = QJsonDocument(members).toJson(QJsonDocument::Compact).toStdString();
  return ServiceEnvironment::Service().SetFault("/pc/rt/stock_info", text.substr(1, text.size() - 2));
}

QJsonObject Reply(const QJsonObject& list) {
  return QJsonObject{{"errno", 0}, {"errmsg", ""}, {"data", QJsonObject{{"list", list}}}};
}

class F10Page : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    ASSERT_TRUE(testsupport::SignIn(100002));
    web.SetCallJSObject("QuorvaneBridge", bridge);
  }
  void TearDown() override {
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
  }
  // Loads the page and waits until it has shown sections or "暂无数据".
  bool Open(const QString& query) {
    QSignalSpy done(web.findChild<QWebView*>(), &QWebView::loadFinished);
    web.LoadUrl(kPage + query);
    if (!done.wait(static_cast<int>(testsupport::WaitLimit().count()))) return false;
    return testsupport::QtWaitFor([&] { return Js("$('.tab-page.visible, #no-data.visible').length > 0") == "true"; });
  }
  QString Js(const QString& script) { return web.ExecuteJS(script).toString(); }
  bool Shown(const QString& selector) { return Js("$('" + selector + "').is(':visible')") == "true"; }
  QString Text(const QString& selector) { return Js("$('" + selector + "').text()"); }

  QWidget owner;
  CWebBridge* bridge = new CWebBridge(testsupport::UserServices(), &owner);
  WebWidget web{testsupport::UserServices(), &owner};
};

TEST_F(F10Page, AsksTheServiceThroughTheBridgeAndFillsTheSections) {
  ASSERT_TRUE(Open("?symbol=sh600000"));
  EXPECT_EQ(web.findChild<QWebView*>()->title(), "F10 Demo");
  EXPECT_EQ(web.Url(), kPage + "?symbol=sh600000");  // a local page gets no token
  EXPECT_EQ(Js("typeof window.QuorvaneBridge"), "object");

  const QJsonArray requests =
      QJsonDocument::fromJson(QByteArray::fromStdString(ServiceEnvironment::Service().Requests("/pc/rt/stock_info")))
          .array();
  ASSERT_EQ(requests.size(), 1);
  const QJsonObject query = requests[0].toObject().value("query").toObject();
  EXPECT_EQ(query.value("stock").toString(), "sh600000");
  EXPECT_EQ(query.value("sign").toString().size(), 32);
  for (const char* common : {"os", "sv", "cuid", "app", "channel", "token"}) EXPECT_TRUE(query.contains(common)) << common;

  for (const char* section : {"#business-profile", "#financial-analysis", "#bonus-dividend", "#equity-shareholder"})
    EXPECT_TRUE(Shown(section)) << section;
  for (const char* button : {"#btn-business", "#btn-financial", "#btn-bonus", "#btn-equity"})
    EXPECT_TRUE(Shown(button)) << button;
  EXPECT_FALSE(Shown("#no-data"));
  EXPECT_NE(Text("#eps-value"), "--");
  EXPECT_EQ(Js("$('#business-profile .row').length"), Js("String($('#business-profile .row').length)"));
  EXPECT_GE(Js("$('#bonus-dividend .row').length").toInt(), 1);
  EXPECT_TRUE(Js("$('.tab-btn-active').attr('id')") == "btn-business");
  Js("$('#btn-bonus').click()");
  EXPECT_EQ(Js("$('.tab-btn-active').attr('id')"), "btn-bonus");
}

TEST_F(F10Page, DisplayUnitBoundariesAreExclusive) {
  ASSERT_TRUE(Open("?symbol=sh600000"));
  struct Case {
    const char* call;
    const char* text;
  } cases[] = {
      {"F10Page.DisplayUnit(100000000, 2, '元')", "10000.00万元"},
      {"F10Page.DisplayUnit(100000001, 2, '元')", "1.00亿元"},
      {"F10Page.DisplayUnit(10000, 0, '元')", "10000元"},
      {"F10Page.DisplayUnit(-20000, 0)", "-2万"},
      {"F10Page.DisplayUnit(12.345, 2, null)", "12.345"},
      {"F10Page.DisplayUnit(null, 2, '元')", "--"},
      {"F10Page.DisplayUnit(undefined, 2, '元')", "--"},
      {"F10Page.DisplayUnit('abc', 2, '元')", "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(Js(c.call), QString::fromUtf8(c.text)) << c.call;
}

TEST_F(F10Page, GrowthSignsAndAnEmptyShareholderList) {
  const QJsonObject summary{{"rpt_date", "2024-09-30"}, {"eps", 1.5}, {"income_yoy_change", 0},
                            {"np_yoy_change", -1.5}, {"roe", 12}};
  const QJsonArray industries{QJsonObject{{"name", "<b>x</b>"}, {"income", 250000}, {"profit", QJsonValue()}}};
  ASSERT_TRUE(NextReply(Reply(QJsonObject{{"bizinfo", QJsonObject{{"date", "2024-06-30"},
                                                                  {"meta", QJsonObject{{"industries", industries}}}}},
                                          {"fpi", QJsonObject{{"summary", summary}}},
                                          {"shareholders", QJsonArray()}})));
  ASSERT_TRUE(Open("?symbol=sh600000"));
  EXPECT_EQ(Text("#income-yoy-change-value"), "0.00%");
  EXPECT_EQ(Js("$('#income-yoy-change-value').attr('class')"), "cell");
  EXPECT_EQ(Text("#np-yoy-change-value"), "-1.50%");
  EXPECT_EQ(Js("String($('#np-yoy-change-value').hasClass('falling'))"), "true");
  EXPECT_EQ(Text("#eps-value"), QStringLiteral("1.50元"));
  EXPECT_EQ(Text("#roe-value"), "12.00%");
  EXPECT_EQ(Text("#naps-value"), "--");
  EXPECT_EQ(Text("#financial-analysis .title-date"), "2024-09-30");
  // Reply values are text, never markup.
  EXPECT_EQ(Text("#business-profile .row .cell:first"), "<b>x</b>");
  EXPECT_EQ(Js("$('#business-profile b').length"), "0");
  EXPECT_EQ(Text("#business-profile .row .cell:eq(1)"), QStringLiteral("25万元"));
  EXPECT_EQ(Text("#business-profile .row .cell:eq(2)"), "--");

  EXPECT_FALSE(Shown("#equity-shareholder"));
  EXPECT_FALSE(Shown("#btn-equity"));
  EXPECT_FALSE(Shown("#bonus-dividend"));
  EXPECT_TRUE(Shown("#business-profile"));
  EXPECT_TRUE(Shown("#financial-analysis"));
  EXPECT_FALSE(Shown("#no-data"));
}

TEST_F(F10Page, ShareholderRows) {
  const QJsonObject holders{{"shareholders_report_date", "2024-09-30"}, {"shares", 123456789},
                            {"a_cs_holders", 5000},     {"avg_as_change", 2.5},
                            {"fund_holding_num", 12},   {"fund_holding_cs_ratio", 3.456},
                            {"fund_holding_report_date", "2024-06-30"}};
  ASSERT_TRUE(NextReply(Reply(QJsonObject{{"shareholders", QJsonObject{{"summary", holders}}}})));
  ASSERT_TRUE(Open("?SYMBOL=sh600000"));
  EXPECT_EQ(Js("$('#equity-shareholder .row').map(function(){return $(this).text();}).get().join('|')"),
            QStringLiteral("总股本：1.23亿股|A股流通股东人数：5000(+2.50%)|基金持股：12家基金持股3.46%(报告期2024-06-30)"));
  EXPECT_EQ(Js("$('#equity-shareholder br').length"), "1");
}

TEST_F(F10Page, NoDataCases) {
  struct Case {
    const char* name;
    QString query;
    std::function<bool()> prepare;
    int requests;
  } cases[] = {
      {"no symbol", "", [] { return true; }, 0},
      {"empty list", "?symbol=sh600000", [] { return NextReply(Reply(QJsonObject())); }, 1},
      {"no list", "?symbol=sh600000",
       [] { return NextReply(QJsonObject{{"errno", 0}, {"data", QJsonObject()}}); }, 1},
      {"server error", "?symbol=sh600000",
       [] { return ServiceEnvironment::Service().SetFault("/pc/rt/stock_info", R"("status":500,"count":1)"); }, 1},
      {"unknown symbol", "?symbol=", [] { return true; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    ASSERT_TRUE(c.prepare());
    ASSERT_TRUE(Open(c.query));
    EXPECT_TRUE(Shown("#no-data"));
    EXPECT_EQ(Text("#no-data"), QStringLiteral("暂无数据"));
    EXPECT_EQ(Js("$('.tab-page:visible, .tab-btn:visible').length"), "0");
    EXPECT_EQ(ServiceEnvironment::Service().RequestCount("/pc/rt/stock_info"), c.requests);
  }
}

}  // namespace
