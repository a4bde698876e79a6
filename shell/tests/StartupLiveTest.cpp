// The start-up dialog against the local service with the real user centre
// and market service: registration, a rejected code, password reset and
// sign-in with a password that must never be written anywhere.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <mutex>

#include "ShellTestSupport.h"
#include "base/ServiceRegistry.h"
#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "newscenter/NewsCenter.h"
#include "shell/FrameWork.h"
#include "shell/StartupDialog.h"
#include "startup/AccountForms.h"
#include "startup/InputValidators.h"
#include "startup/LoginWidget.h"
#include "startup/StartupServices.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/LocalService.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"
#include "usercenter/UserCenter.h"

using namespace std::chrono_literals;

namespace {

// Registration, reset and sign-in all type this one text, so a single set of search patterns at
// the end of the test covers the three of them.
const QString kSecret = "Secret_12345";

std::mutex g_debugLock;
QString g_debug;

// Qt may call the handler from whichever thread logs, so the append holds the lock. Messages are
// kept here and not passed on to the earlier handler. The newline keeps a search from matching
// across the end of one message and the start of the next.
void KeepDebug(QtMsgType, const QMessageLogContext&, const QString& text) {
  std::lock_guard<std::mutex> lock(g_debugLock);
  g_debug += text + "\n";
}

// Looks through the whole subtree by object name. EXPECT is used because the ASSERT macros need a
// function returning void; a missing child therefore records a failure with its name and the
// caller still gets null.
template <class T>
T* ChildOf(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(name);
  EXPECT_NE(nullptr, child) << name;
  return child;
}

// The dialog is a local of the test body, so it is gone before TearDown takes the user centre and
// the market service apart, while the members here outlive both.
class StartupLiveTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs. The
  // service's settings go into the environment before the factory services are asked for.
  void SetUp() override {
    shelltest::InitGuiThread();
    shelltest::OpenLog();
    ASSERT_TRUE(service.Running());
    service.ApplyToEnvironment();
    services = startup::ServicesOf(shell::FactoryServices());
    // Links are recorded instead of opened, so no browser starts and the test can count which
    // addresses got through.
    services.openUrl = [this](const QUrl& url) { opened << url; };
    previous = qInstallMessageHandler(KeepDebug);
  }
  // Tasks are revoked before the objects they may work on are destroyed, and the log opened in
  // SetUp is closed last, once the rest is down.
  void TearDown() override {
    qInstallMessageHandler(previous);
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyAllPublisher();
    DestroyUserCenter();
    DestroyStockMarket();
    base::testing::ReopenServiceRegistries();
    shelltest::CloseLog();
  }
  // Sends a code for the module's phone and waits for the countdown.
  bool SendCode(QWidget* module) {
    // The phone must be filled in first, since a click on an empty or malformed number sends
    // nothing. The opening bracket in the awaited text matters: the label left after a finished
    // countdown reads the same without it. False means no button or no countdown in time.
    auto* button = module->findChild<GetCaptchaButton*>();
    if (!button) return false;
    button->click();
    return testsupport::QtWaitFor([&] { return button->text().startsWith(QString::fromUtf8("重新发送(")); });
  }

  testsupport::LocalService service;
  startup::Services services;
  QList<QUrl> opened;
  // Null is what Qt takes to restore its default handler, so TearDown also works when SetUp
  // stopped before installing one.
  QtMessageHandler previous = nullptr;
};

}  // namespace

// One long walk whose stages build on each other: the number registered first is the one reset and
// then signed in, and the final search covers what all of them wrote. The stages cannot be
// reordered or split without repeating the earlier ones.
TEST_F(StartupLiveTest, RegisteringResettingAndSigningInKeepThePasswordOutOfLogsDebugAndSettings) {
  StartupDialog dialog(services);
  dialog.show();
  auto* login = static_cast<LoginWidget*>(dialog.module(StartupDialog::LoginModule));
  ChildOf<QPushButton>(login, "LoginWidget_CreateAccountsBtn")->click();
  auto* create = static_cast<CreateAccountsWidget*>(dialog.module(StartupDialog::CreateAccountsModule));
  auto* phone = ChildOf<QLineEdit>(create, "CreateAccountsWidget_PhoneNumberInput");
  auto* code = ChildOf<QLineEdit>(create, "CreateAccountsWidget_VerificationCodeInput");
  phone->setText("13900000001");
  ASSERT_TRUE(SendCode(create));
  // A rejected code: the error page, then step 1 as it was.
  code->setText("111111");
  create->slotOnNextButtonClicked();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return create->currentPosition() == 0; }));
  EXPECT_FALSE(create->errorPage()->text().isEmpty());
  create->errorPage()->firstButton()->click();
  EXPECT_EQ(2, create->currentPosition());
  EXPECT_EQ("13900000001", phone->text());
  EXPECT_EQ("111111", code->text());
  EXPECT_TRUE(phone->isEnabled() && code->isEnabled());
  // The agreement link names the service's own page; the label opens only
  // a web address, through the checked opener.
  emit create->agreementLabel()->linkActivated(service.BaseUrl().c_str() + QString("/disclaimer"));
  ASSERT_EQ(1, opened.size());
  emit create->agreementLabel()->linkActivated("file:///etc/passwd");
  EXPECT_EQ(1, opened.size());
  // The recorder above only kept the address, so the page is fetched directly to show that the
  // service really answers on that path.
  std::string page;
  EXPECT_EQ(200, service.Http("GET", "/disclaimer", "", &page));

  // Only the code is corrected. The phone number stayed in its field after the rejection, and no
  // second code is requested.
  code->setText("246810");
  create->slotOnNextButtonClicked();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return create->currentPosition() == 3; }));
  ChildOf<QLineEdit>(create, "CreateAccountsWidget_NicknameInput")->setText("newbie");
  ChildOf<QLineEdit>(create, "CreateAccountsWidget_PasswordInput")->setText(kSecret);
  ChildOf<QLineEdit>(create, "CreateAccountsWidget_RetypePasswordInput")->setText(kSecret);
  create->slotOnFinishedButtonClicked();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return dialog.currentModule() == StartupDialog::LoginModule; }));
  auto* account = ChildOf<QComboBox>(login, "LoginWidget_AccountInput");
  auto* password = ChildOf<QLineEdit>(login, "LoginWidget_PasswordInput");
  EXPECT_EQ("13900000001", account->currentText());
  EXPECT_EQ("", password->text());
  EXPECT_TRUE(ChildOf<QCheckBox>(login, "LoginWidget_StorePasswordCheckBox")->isChecked());
  EXPECT_TRUE(ChildOf<QCheckBox>(login, "LoginWidget_AutoLoginCheckBox")->isChecked());

  // Reset: the change's reply comes after a minimise and restore and still
  // leads back to the login form.
  ChildOf<QPushButton>(login, "LoginWidget_ResetPasswordBtn")->click();
  auto* reset = static_cast<ResetPasswordWidget*>(dialog.module(StartupDialog::ResetPasswordModule));
  ChildOf<QLineEdit>(reset, "ResetPasswordWidget_PhoneNumberInput")->setText("13900000001");
  ASSERT_TRUE(SendCode(reset));
  ChildOf<QLineEdit>(reset, "ResetPasswordWidget_VerificationCodeInput")->setText("246810");
  reset->slotOnNextButtonClicked();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return reset->currentPosition() == 3; }));
  ChildOf<QLineEdit>(reset, "ResetPasswordWidget_NewPasswordInput")->setText(kSecret);
  ChildOf<QLineEdit>(reset, "ResetPasswordWidget_RetypePasswordInput")->setText(kSecret);
  // The delay is set before the change is sent, so the reply is still 300 ms away when the dialog
  // is minimised and restored.
  ASSERT_TRUE(service.SetFault("/pc/user/forget_password", R"("delay_ms":300,"count":1)"));
  reset->slotOnFinishedButtonClicked();
  dialog.showMinimized();
  dialog.showNormal();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return dialog.currentModule() == StartupDialog::LoginModule; }));

  // Sign in with the typed password, remember unticked.
  account->setEditText("13900000001");
  password->setText(kSecret);
  ChildOf<QCheckBox>(login, "LoginWidget_StorePasswordCheckBox")->setChecked(false);
  bool signedIn = false;
  QObject::connect(&dialog, &StartupDialog::signalLoginSuccess, [&] { signedIn = true; });
  ChildOf<QPushButton>(login, "LoginWidget_LoginBtn")->click();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return signedIn; })) << login->errorPage()->text().toStdString();
  EXPECT_FALSE(dialog.isVisible());
  const uint32_t uid = GetUserCenter()->GetUid();
  EXPECT_NE(0u, uid);

  // Nothing kept the credential: a login from the mask is refused.
  GetUserCenter()->ClearUserInfo();
  // The callback may run on another thread. The code is stored before the flag, so once the flag
  // reads true the code is the reply's own. The empty password is what the login form sends for a
  // masked field.
  std::atomic<int> code2{1};
  std::atomic<bool> answered{false};
  GetUserCenter()->Login(L"13900000001", L"", [&](AccessError error) {
    code2 = error.code;
    answered = true;
  });
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return answered.load(); }));
  EXPECT_NE(0, code2.load());

  // The password and its digests appear nowhere this client writes.
  const QByteArray utf8 = kSecret.toUtf8();
  const QByteArray utf16(reinterpret_cast<const char*>(kSecret.utf16()), kSecret.size() * 2);
  // Ten patterns in all: the password in UTF-8 and UTF-16 (12 and 24 bytes), then for the MD5 of
  // each form the hex text in lower and upper case, each again in both encodings, 2 + 2 * 2 * 2.
  QList<QByteArray> needles = {utf8, utf16};
  for (const QByteArray& form : {utf8, utf16}) {
    const QByteArray md5 = QCryptographicHash::hash(form, QCryptographicHash::Md5).toHex();
    const QString text = QString::fromLatin1(md5);
    for (const QString& digest : {text, text.toUpper()}) {
      needles << digest.toUtf8();
      needles << QByteArray(reinterpret_cast<const char*>(digest.utf16()), digest.size() * 2);
    }
  }
  const std::wstring log = shelltest::Log();
  // Shows that the log really recorded the sign-in. The file count and the debug text get a
  // similar check below, since a search through nothing would pass too.
  EXPECT_NE(std::wstring::npos, log.find(L"Login Module: prepare to login."));
  int files = 0;
  QDirIterator it(QString::fromStdString(testsupport::TestHome()), QDir::Files | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    ++files;
    const QByteArray bytes = file.readAll();
    for (const QByteArray& needle : needles)
      EXPECT_FALSE(bytes.contains(needle)) << file.fileName().toStdString() << " holds " << needle.toStdString();
  }
  EXPECT_GT(files, 1);
  // The handler stays installed until TearDown, so the read needs the lock. Being the last local,
  // the guard is released before the dialog is destroyed, whose messages would otherwise block on
  // it.
  std::lock_guard<std::mutex> lock(g_debugLock);
  EXPECT_TRUE(g_debug.contains("current account:"));
  for (const QByteArray& needle : needles) EXPECT_FALSE(g_debug.toUtf8().contains(needle));
}
