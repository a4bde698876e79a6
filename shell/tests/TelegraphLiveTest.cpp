// The telegraph page on the news service's real publisher against the local
// service: the first poll fills it, a flash the service adds appears with the
// next poll, and a flash it deletes goes.  Polls run 50 times faster.
#include <gtest/gtest.h>

#include <QApplication>

#include "ShellTestSupport.h"
#include "newscenter/NewsCenter.h"
#include "shell/FrameWork.h"
#include "shell/TelegraphWidget.h"
#include "shell/TelegraphWidgetDay.h"
#include "testsupport/LocalService.h"
#include "widgets/controls/CLabelBrowser.h"
#include "base/ServiceRegistry.h"

using namespace shelltest;

namespace {

bool Shows(CTelegraphWidget& page, const QString& text) {
  for (int i = 0; i < page.DayCount(); ++i) {
    TelegraphWidgetDay* day = page.DayAt(i);
    for (int j = 0; day && j < day->Count(); ++j) {
      if (day->ItemAt(j)->Text()->toPlainText().contains(text)) return true;
    }
  }
  return false;
}

int Rows(CTelegraphWidget& page) {
  int n = 0;
  for (int i = 0; i < page.DayCount(); ++i) n += page.DayAt(i)->Count();
  return n;
}

}  // namespace

TEST(TelegraphLive, FlashesOfTheServiceAppearWithinAPoll) {
  InitGuiThread();
  testsupport::LocalService service;
  ASSERT_TRUE(service.Running());
  service.ApplyToEnvironment();
  std::string body;
  // Only the flashes this test adds: the service's own every-period flash is off.
  ASSERT_EQ(200, service.Http("POST", "/__control/news/config", R"({"period":0})", &body));
  {
    CTelegraphWidget page(shell::FactoryServices(), nullptr);
    page.resize(800, 600);
    page.InitializePlugin();
    page.show();
    ASSERT_TRUE(WaitGui([&] { return Rows(page) > 0; }));
    const int before = Rows(page);
    ASSERT_EQ(200, service.Http("POST", "/__control/news/telegraph",
                                R"({"operation":"add","id":990001,"content":"本地服务新增的一条快讯"})", &body));
    ASSERT_TRUE(WaitGui([&] { return Shows(page, QString::fromUtf8("本地服务新增的一条快讯")); }));
    EXPECT_EQ(before + 1, Rows(page));
    ASSERT_EQ(200, service.Http("POST", "/__control/news/telegraph", R"({"operation":"del","id":990001})", &body));
    ASSERT_TRUE(WaitGui([&] { return !Shows(page, QString::fromUtf8("本地服务新增的一条快讯")); }));
    EXPECT_EQ(before, Rows(page));
  }
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
}
