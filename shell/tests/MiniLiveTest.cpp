// The mini window on the news service's real publisher against the local
// service, with a seeded account signed in: the cache fills the column
// without a toast, a flash the service adds raises one, and a failing poll
// shows the network-error banner until a poll succeeds.  Polls run 50 times
// faster.
#include <gtest/gtest.h>

#include <QApplication>

#include "ShellTestSupport.h"
#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "common/SerializeManager.h"
#include "mini/MiniTelegraphList.h"
#include "newscenter/NewsCenter.h"
#include "shell/FrameWork.h"
#include "shell/MiniTelegraphDialog.h"
#include "shell/NetworkErrorDialog.h"
#include "shell/TelegraphPopNew.h"
#include "testsupport/ShownRows.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserSession.h"
#include "widgets/controls/LabelLink.h"
#include "base/ServiceRegistry.h"

using namespace shelltest;
using testsupport::ServiceEnvironment;

namespace {

QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);
constexpr uint32_t kMiniUser = 100002;

// The test holds no pointers to the toasts, so they are found by scanning the application's
// top-level widgets. Hidden toasts count too, as visibility is not checked.
std::vector<TelegraphPopNew*> OpenToasts() {
  std::vector<TelegraphPopNew*> toasts;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* toast = qobject_cast<TelegraphPopNew*>(w)) toasts.push_back(toast);
  }
  return toasts;
}

}  // namespace

TEST(MiniLive, TheSignedInUsersWindowFollowsTheService) {
  InitGuiThread();
  testsupport::LocalService& service = ServiceEnvironment::Service();
  ASSERT_TRUE(service.Reset());
  ASSERT_TRUE(testsupport::SignIn(kMiniUser));
  std::string body;
  ASSERT_EQ(200, service.Http("POST", "/__control/news/config", R"({"period":0})", &body));
  {
    shell::Services services = shell::FactoryServices();
    // A flash raised later would otherwise play a sound through the factory services.
    services.playSound = [](const QString&) {};
    MiniTelegraphDialog* window = TelegraphControls::CreateMainWindow(services);
    window->UpdatePosition();
    window->show();
    // The section is the account's id written out, so it has to change together with kMiniUser.
    // The default "?" makes a missing entry fail instead of passing for "0".
    EXPECT_EQ(L"0", common::SinglePersistentInstance().GetValue<std::wstring>(L"100002", L"MinniFirstShow", L"?"));

    MiniTelegraphList* list = window->List();
    // The list has to fill before the toasts are counted. Counted earlier, there could be none
    // simply because no news had arrived yet.
    ASSERT_TRUE(WaitGui([&] { return list->ItemCount() > 0; }));
    EXPECT_TRUE(OpenToasts().empty());

    const QString text = QString::fromUtf8("小窗里新增的一条快讯");
    // The text is pasted into the JSON unescaped, so it must hold no quotes, backslashes or line
    // breaks.
    ASSERT_EQ(200, service.Http("POST", "/__control/news/telegraph",
                                R"({"operation":"add","id":990002,"content":")" + text.toStdString() + R"("})", &body));
    ASSERT_TRUE(WaitGui([&] { return OpenToasts().size() == 1; }));
    EXPECT_TRUE(OpenToasts()[0]->findChild<LabelLink*>("TelegraphPopShowContext")->text().contains(text));
    // The toast and the row need not appear in the same turn of the event loop, so the new row
    // gets its own wait. The empty check guards items[0].
    ASSERT_TRUE(WaitGui([&] {
      const std::vector<MiniTelegraphItem*> items = testsupport::RowsInView<MiniTelegraphItem>(list->ScrollArea());
      return !items.empty() && items[0]->GetId() == 990002;
    }));

    CNetworkErrorDialog* banner = CNetworkErrorDialog::GetInstance();
    // The banner is a single shared instance. Hiding it first also lifts an earlier dismissal,
    // which would keep it away, so the wait below sees a banner raised by the failing poll.
    banner->HideDialog();
    ASSERT_EQ(200, service.Http("POST", "/__control/fault", R"({"path":"/pc/roll/batch_show","body":"drop","count":0})",
                                &body));
    ASSERT_TRUE(WaitGui([&] { return banner->isVisible(); }));
    // Resetting the service lifts the fault, so the next successful poll can take the banner down.
    ASSERT_TRUE(service.Reset());
    ASSERT_TRUE(WaitGui([&] { return !banner->isVisible(); }));
    TelegraphControls::DestoryMainWindow();
    // No event loop runs at this point, so deletions posted by the closing window are carried out
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The loop walks a copy of the widget list, so deleting a toast does not disturb it.
  for (TelegraphPopNew* toast : OpenToasts()) delete toast;
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
  base::TaskManagerInstance().RevokeAllTasks(false);
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
}
