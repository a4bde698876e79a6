// The per-user settings follow the user signed in at the user centre: the
// shortcut switch, the settings dialog and the confirm dialog's "do not ask
// again" all live in the table named by that user's id.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "common/SerializeManager.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserSession.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "widgets/settings/CGlobalSettings.h"
#include "widgets/settings/ShortCutKey.h"
#include "widgets/settings/UserSection.h"
#include "usercenter/UserCenter.h"
#include "base/ServiceRegistry.h"

namespace {

QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);

constexpr uint32_t kSignedInUser = 100002;  // a seeded account of the local service

class SignedInUser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::ServiceEnvironment::Service().Reset());
    ASSERT_TRUE(testsupport::SignIn(kSignedInUser));
    // As the frame does: the tables follow the user centre's signed-in user.
    settings::SetUidSource([]() -> uint32_t {
      IUserCenter* users = GetUserCenter();
      return users ? users->GetUid() : 0;
    });
  }
  void TearDown() override {
    settings::SetUidSource({});
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
  }
  const std::wstring table_ = std::to_wstring(kSignedInUser);
};

TEST_F(SignedInUser, ShortcutSwitchIsReadFromTheUsersTable) {
  common::SinglePersistentInstance().SaveValue(table_, L"ShortCutKeyActive", L"0");
  Fennimor::ShortCutKey registry;
  QWidget window;
  window.resize(200, 100);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  int calls = 0;
  registry.AttachShortKey(static_cast<Fennimor::SHORTCUTKEY_EVENT>(3), &window, [&](bool) { ++calls; },
                          Qt::WindowShortcut);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(calls, 0);
  common::SinglePersistentInstance().SaveValue(table_, L"ShortCutKeyActive", L"1");
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(calls, 1);
}

TEST_F(SignedInUser, SettingsDialogLoadsAndSavesTheUsersTable) {
  common::SinglePersistentInstance().SaveValue(table_, L"SoundActive", false);
  CGlobalSettings dialog;
  auto* sound = dialog.findChild<QCheckBox*>("m_Sound");
  ASSERT_NE(sound, nullptr);
  EXPECT_FALSE(sound->isChecked());
  dialog.findChild<QCheckBox*>("m_OpenShortCurKey")->setChecked(false);
  dialog.SaveConfigure();
  const auto stored = common::SinglePersistentInstance().GetValues(table_);
  EXPECT_EQ(stored.at(L"ShortCutKeyActive"), L"0");
  EXPECT_EQ(stored.at(L"SoundActive"), L"0");
  EXPECT_TRUE(common::SinglePersistentInstance().GetValues(L"0").empty());
}

TEST_F(SignedInUser, DoNotAskAgainBelongsToTheUser) {
  DeletePromptStruct prompt;
  prompt.title = "Remove";
  prompt.content = "Remove?";
  prompt.okText = "OK";
  prompt.cancelText = "Cancel";
  prompt.showCheck = true;
  prompt.key = "Mine";

  // Ticked and confirmed: stored for this user only.
  DeletePromptMessage dialog;
  dialog.SetPromptMessage(prompt);
  QTimer::singleShot(0, &dialog, [&] {
    dialog.findChild<QCheckBox*>()->setChecked(true);
    dialog.findChild<QPushButton*>("BtnOk")->click();
  });
  EXPECT_EQ(dialog.PromptExec(), 1);
  EXPECT_EQ(common::SinglePersistentInstance().GetValue(table_, L"PormptMine", L"absent"), L"1");
  EXPECT_EQ(common::SinglePersistentInstance().GetValue(L"0", L"PormptMine", L"absent"), L"absent");

  // The user's stored choice answers at once.
  DeletePromptMessage again;
  again.SetPromptMessage(prompt);
  bool shown = false;
  QTimer::singleShot(0, &again, [&] {
    shown = again.isVisible();
    again.reject();
  });
  EXPECT_EQ(again.PromptExec(), 1);
  EXPECT_FALSE(shown);
}

}  // namespace
