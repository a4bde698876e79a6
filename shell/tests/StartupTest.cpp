// The start-up dialog and its modules offscreen, over a user centre and a
// market service that answer on worker threads when the test says so.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QStackedLayout>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

#include "ShellTestSupport.h"
#include "StartupFakes.h"
#include "base/Dispatcher.h"
#include "base/TimeScale.h"
#include "common/SerializeManager.h"
#include "common/TestHooks.h"
#include "messages/UserMessages.h"
#include "shell/HistoricalAccountsModel.h"
#include "shell/StartupDialog.h"
#include "startup/AccountForms.h"
#include "startup/InputValidators.h"
#include "startup/LoginPortrait.h"
#include "startup/LoginWidget.h"
#include "testsupport/QtWait.h"
#include "testsupport/HostileMarkup.h"
#include "testsupport/TestEnv.h"
#include "widgets/controls/LineEditPrompt.h"

using namespace startuptest;

namespace {

// What the password field shows for a remembered password. It is display text only: a login from
// it hands the user centre an empty password.
const QString kMask = "********";
// The table with one entry per account: the key is the uid as text, the value 1 for signed in and
// 0 for not. The account's details lie in a second table named by that same uid text.
const wchar_t kUsers[] = L"GlobelUsers";

// The same shared store that the models and widgets under test read and write, so a test can
// prepare their input and inspect their output through it.
common::SerializeManager& StartupStore() { return common::SinglePersistentInstance(); }

void ClearStore() {
  common::testing::ClearSettingsForTest();
}

// Remember(7, L"seven", true) writes 1 under "7" in the user table, then the account name and
// three false flags in table "7". All five values are written on each call, so a second call for a
// uid replaces the first. Call it before building the widget or model that is to load the row.
void Remember(uint32_t uid, const std::wstring& account, bool signedIn, bool restore = false, bool autoLogin = false,
              bool mask = false) {
  const std::wstring table = std::to_wstring(uid);
  StartupStore().SaveValue<int>(kUsers, table, signedIn ? 1 : 0);
  StartupStore().SaveValue<std::wstring>(table, L"Account", account);
  StartupStore().SaveValue<bool>(table, L"RestorePassword", restore);
  StartupStore().SaveValue<bool>(table, L"AutoLogin", autoLogin);
  StartupStore().SaveValue<bool>(table, L"MaskAutoLogin", mask);
}

// The texts of the field prompts on screen now.
QStringList PromptsShown() {
  // Prompts are top-level windows, recognised by class name. Qt gives no order for these windows,
  // so a test compares the whole list only when a single prompt is expected and uses contains()
  // otherwise.
  QStringList texts;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->inherits("Prompt") || !widget->isVisible()) continue;
    for (QLabel* label : widget->findChildren<QLabel*>()) texts << label->text();
  }
  return texts;
}

// The search is recursive, so a dialog can be passed to reach a field inside one of its modules. A
// missing child is reported by name and comes back as null.
template <class T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(name);
  EXPECT_NE(nullptr, child) << name;
  return child;
}

// The fakes hold each request until the test answers it, which lets a test act between question
// and reply. They are declared before the services built on their addresses, and the widgets,
// being locals of the tests, are destroyed before any of them.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::InitGuiThread();
    // The store is shared by the whole process, so it is emptied before and after each test;
    // accounts left by one test would otherwise show up as history in the next.
    ClearStore();
    services = FakeServices(&users, &market);
  }
  void TearDown() override {
    // A prompt can outlast the test that raised it and would then appear in the next test's
    // PromptsShown(). Hiding is enough, as that list skips invisible ones.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->inherits("Prompt")) widget->hide();
    }
    ClearStore();
  }
  // Lets posted replies run.
  static void Settle() {
    // Several rounds, because handling one event may post another. This suits checks that nothing
    // happened, where there is no condition to wait for.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  FakeUserCenter users;
  FakeMarket market;
  startup::Services services;
};

// A module with two pages of its own, to see the base at work.
class TwoPages : public StartupModule, public SetTabOrderIndexIF {
 public:
  // Pages are inserted as 0 and 1 but read back through currentPosition() as 2 and 3, because the
  // base's own pages come first, the error page at 0. insertPage(), setHomePage() and switchPage()
  // take the module's own numbers.
  TwoPages() : StartupModule(nullptr), SetTabOrderIndexIF(this) {
    insertPage(0, new QWidget(this));
    insertPage(1, new QWidget(this));
    setHomePage(0);
  }
  void updateView() override {}
  using StartupModule::nextRequest;
};

}  // namespace

TEST_F(StartupTest, TheErrorPagesButtonReturnsToTheLastOrTheNamedPageAndAShowRaisesTheCounter) {
  TwoPages module;
  module.show();
  EXPECT_EQ(2, module.currentPosition());
  // Only the difference matters later: the first show must have raised the counter at least once,
  // and each further show is to add exactly one.
  const int shown = module.requestCounter();
  EXPECT_GE(shown, 1);
  module.switchPage(1);
  module.showErrorPage("failed");
  EXPECT_EQ(0, module.currentPosition());
  EXPECT_EQ("failed", module.errorPage()->text());
  EXPECT_EQ(QString::fromUtf8("确 认"), module.errorPage()->firstButton()->text());
  module.errorPage()->firstButton()->click();
  EXPECT_EQ(3, module.currentPosition());
  // A named page becomes the target; the home page leaves it alone.
  module.showErrorPage("again", 0);
  // The page left for the error was 3, and the error named the module's page 0, which is position
  // 2. Going home must not replace that target, so lastPosition() still gives 2.
  module.showHomePage();
  EXPECT_EQ(2, module.lastPosition());
  module.switchPage(1);
  module.hide();
  // The module was hidden on its second page, position 3, and must come back on its home page.
  module.show();
  EXPECT_EQ(2, module.currentPosition());
  EXPECT_EQ(shown + 1, module.requestCounter());
}

// The pages show the service's error messages; the portrait the nickname
// the service gave.
TEST_F(StartupTest, PageTextsAndThePortraitsNameShowAsTheyReadAndReadNoFile) {
  testsupport::HostileMarkup hostile;
  TwoPages module;
  module.resize(519, 398);
  module.show();
  LoginPortraitView view(nullptr);
  view.resize(200, 200);
  view.show();
  for (const testsupport::HostileText& h : hostile.Texts()) {
    SCOPED_TRACE(h.what);
    module.showErrorPage(h.text);
    EXPECT_TRUE(testsupport::ShowsAsText(module.errorPage()->findChild<QLabel*>("StartupErrorPage_ErrorTextLabel"),
                                         h.text));
    EXPECT_TRUE(fuzz::WidgetsClean(module.errorPage(), {}));
    module.showSuccessPage(h.text);
    EXPECT_TRUE(testsupport::ShowsAsText(
        module.successPage()->findChild<QLabel*>("StartupSuccessPage_ErrorTextLabel"), h.text));
    EXPECT_TRUE(fuzz::WidgetsClean(module.successPage(), {}));

    Remember(7, L"seven", true);
    StartupStore().SaveValue<std::wstring>(L"7", L"Nickname", h.text.toStdWString());
    // A new model for each text, built after the nickname is stored, so that it cannot show the
    // name of the round before.
    LoginPortraitModel portraits(services, nullptr);
    view.setModel(&portraits);
    portraits.setCurrentAccount("seven");
    view.updateView();
    EXPECT_TRUE(testsupport::ShowsAsText(view.nameLabel(), h.text));
    EXPECT_TRUE(fuzz::WidgetsClean(&view, {}));
    // The model dies at the end of this round while the view lives on, so the view has to let go
    // of it first.
    view.setModel(nullptr);
  }
}

TEST_F(StartupTest, TabOrderChainsInsertOnceAndAppendPastTheEnd) {
  TwoPages module;
  // These are children of the module yet live on the stack. Declared after it, they are destroyed
  // first and leave its child list, so the module does not delete them a second time.
  QWidget a(&module), b(&module), c(&module), d(&module);
  module.SetTabOrderIndex(0, &a);
  module.SetTabOrderIndex(1, &b);
  // The chain has two entries, so index 5 lies past the end and the widget is appended as the
  // third. Asking for index 0 afterwards does not move it, because it is already in the chain.
  module.SetTabOrderIndex(5, &c);
  EXPECT_EQ((QList<QWidget*>{&a, &b, &c}), module.TabChain());
  module.SetTabOrderIndex(0, &c);
  EXPECT_EQ((QList<QWidget*>{&a, &b, &c}), module.TabChain());
  // The third argument picks a separate chain, so this widget does not appear in the default one.
  // Inserting it twice leaves one entry.
  module.SetTabOrderIndex(1, &d, 3);
  EXPECT_EQ((QList<QWidget*>{&d}), module.TabChain(3));
  module.SetTabOrderIndex(0, &d, 3);
  EXPECT_EQ(1, module.TabChain(3).size());
}

TEST_F(StartupTest, HistoryComesSignedInFirstThenByUidTextAndSavesOnlyWhileSignedIn) {
  // The uids are chosen to tell text order from number order: "100" sorts before "25" as text
  // though 25 is the smaller number. Account 7 comes ahead of both because it is signed in.
  Remember(25, L"a25", false);
  Remember(100, L"a100", false);
  Remember(7, L"my account", true, true, true);
  // The model asks for the current uid through this callback, so changing users.uid between two
  // saves is enough to switch from nobody to a signed-in user.
  HistoricalAccountsModel history([this] { return users.uid.load(); }, nullptr);
  // Checks the model's signals and indexes against Qt's rules at every change and aborts on the
  // first breach. It must be attached before the changes it is to watch.
  QAbstractItemModelTester tester(&history, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(3, history.rowCount());
  EXPECT_EQ("my account", history.index(0).data().toString());
  EXPECT_EQ("a100", history.index(1).data(HistoricalAccountsModel::AccountRole).toString());
  EXPECT_EQ("a25", history.index(2).data().toString());
  EXPECT_FALSE(history.index(0).data(HistoricalAccountsModel::UserIdRole).isValid());
  EXPECT_FALSE(history.data(QModelIndex(), HistoricalAccountsModel::AccountRole).isValid());
  EXPECT_EQ(1, history.indexOf("a100"));
  // The lookup is case-sensitive and gives -1 for an unknown account.
  EXPECT_EQ(-1, history.indexOf("A100"));
  // Nobody signed in: nothing is written.
  history.setData(history.index(1), true, HistoricalAccountsModel::MaskAutoLoginRole);
  history.save();
  EXPECT_FALSE(StartupStore().GetValue<bool>(L"100", L"MaskAutoLogin", false));
  // The flag set earlier was held in memory and reaches the store only now. The save also moves
  // the signed-in mark: 25 goes from 0 to 1 and 7 from 1 to 0.
  users.uid = 25;
  history.save();
  EXPECT_TRUE(StartupStore().GetValue<bool>(L"100", L"MaskAutoLogin", false));
  EXPECT_EQ(L"1", StartupStore().GetValues(kUsers)[L"25"]);
  EXPECT_EQ(L"0", StartupStore().GetValues(kUsers)[L"7"]);
}

TEST_F(StartupTest, AutoLoginIsOneRowsAndAForgottenPasswordClearsBothFlags) {
  // Every row starts with all three flags set, a state the model itself would not produce for
  // auto-login, so that each flag that must fall can be seen to fall.
  for (uint32_t uid = 1; uid <= 5; ++uid) Remember(uid, L"u" + std::to_wstring(uid), false, true, true, true);
  HistoricalAccountsModel history([] { return 0u; }, nullptr);
  QAbstractItemModelTester tester(&history, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QList<QModelIndex> changed;
  // One signal may cover a range of rows, so ranges are unrolled: a single signal for rows 0 to 4
  // and five signals for one row each both give five entries.
  QObject::connect(&history, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
    for (int row = from.row(); row <= to.row(); ++row) changed << history.index(row);
  });
  history.setData(history.index(3), true, HistoricalAccountsModel::AutoLoginRole);
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(row == 3, history.index(row).data(HistoricalAccountsModel::AutoLoginRole).toBool()) << row;
    EXPECT_FALSE(history.index(row).data(HistoricalAccountsModel::MaskAutoLoginRole).toBool()) << row;
  }
  EXPECT_EQ(5, changed.size());
  // Auto-login depends on a remembered password, so dropping the password on row 3 must take its
  // auto-login flag along.
  history.setData(history.index(3), false, HistoricalAccountsModel::RestorePasswordRole);
  EXPECT_FALSE(history.index(3).data(HistoricalAccountsModel::AutoLoginRole).toBool());
}

TEST_F(StartupTest, TenRowsStayTenTheStoreKeepsEveryAccountAndTheBoxFollows) {
  // Eleven stored accounts: ten are loaded, the signed-in one first.
  for (uint32_t uid = 10; uid <= 20; ++uid) Remember(uid, L"u" + std::to_wstring(uid), uid == 20);
  HistoricalAccountsModel history([] { return 20u; }, nullptr);
  QAbstractItemModelTester tester(&history, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(10, history.rowCount());
  EXPECT_EQ("u20", history.index(0).data().toString());
  QComboBox box;
  box.setModel(&history);
  // Noted before the insertion, because the account in the last row is the one that has to make
  // room.
  const QString last = history.index(9).data().toString();
  // The insertion succeeds on a full list: the blank row becomes row 0, u20 moves to row 1, the
  // last row drops out and the count stays at 10. The box must follow each of these steps through
  // the model's signals.
  EXPECT_TRUE(history.insertRow(0));
  EXPECT_EQ(10, history.rowCount());
  EXPECT_EQ("", history.index(0).data().toString());
  EXPECT_EQ(-1, history.indexOf(last));
  EXPECT_EQ(10, box.count());
  EXPECT_EQ("", box.itemText(0));
  EXPECT_EQ("u20", box.itemText(1));
  history.moveToTop(history.index(4));
  EXPECT_EQ(box.itemText(0), history.index(0).data().toString());
  // The limit of ten applies to the model alone. Eleven entries remain in the store, so the
  // account that dropped out is not erased and the blank row is not added.
  history.save();
  EXPECT_EQ(11u, StartupStore().GetValues(kUsers).size());
}

TEST_F(StartupTest, PortraitsKeepTheNameOnAFailedReplyAndFollowTheSexOnASuccess) {
  Remember(7, L"seven", true);
  StartupStore().SaveValue<std::wstring>(L"7", L"Nickname", L"Old Name");
  StartupStore().SaveValue<int>(L"7", L"Sex", 1);
  StartupStore().SaveValue<std::wstring>(L"7", L"Portrait", L"/nowhere/gone.png");
  users.uid = 7;
  // In this model data(0) is the name to show and data(1) the path of the picture.
  LoginPortraitModel portraits(services, nullptr);
  portraits.setCurrentAccount("seven");
  EXPECT_EQ("Old Name", portraits.data(0).toString());
  // The file is gone: the default of the sex.
  EXPECT_EQ(portraits.defaultPortrait(1), portraits.data(1).toString());
  portraits.requestUserDetail();
  // The failed reply carries a default-constructed detail. Neither the name shown nor the one in
  // the store may be overwritten from it.
  users.AnswerDetail(Error(-1, L"网络链接错误，请检查您的网络设置！"), UserDetail());
  Settle();
  EXPECT_EQ("Old Name", portraits.data(0).toString());
  EXPECT_EQ(L"Old Name", StartupStore().GetValue<std::wstring>(L"7", L"Nickname", L""));

  // The stored picture is now the default for sex 1. After a reply with sex 2 the default for 2
  // must show, so a stored default does not count as a picture of the user's own.
  StartupStore().SaveValue<std::wstring>(L"7", L"Portrait", portraits.defaultPortrait(1).toStdWString());
  LoginPortraitModel fresh(services, nullptr);
  fresh.setCurrentAccount("seven");
  UserDetail detail;
  detail.uname = L"New Name";
  detail.sex = 2;
  fresh.requestUserDetail();
  users.AnswerDetail(Error(0), detail);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return fresh.data(0).toString() == "New Name"; }));
  EXPECT_EQ(fresh.defaultPortrait(2), fresh.data(1).toString());
  EXPECT_EQ(2, StartupStore().GetValue<int>(L"7", L"Sex", 0));
  // An account never seen: its name under the plain default.
  fresh.setCurrentAccount("stranger");
  EXPECT_EQ("stranger", fresh.data(0).toString());
  EXPECT_EQ(fresh.defaultPortrait(0), fresh.data(1).toString());
}

TEST_F(StartupTest, ADownloadedOrAnnouncedAvatarBecomesThePortraitShownRound) {
  // The space in the folder's name makes every picture path below contain one.
  const QString folder = QString::fromStdString(testsupport::TestHome()) + "/a folder";
  QDir().mkpath(folder);
  QImage green(72, 72, QImage::Format_RGB32);
  green.fill(Qt::green);
  ASSERT_TRUE(green.save(folder + "/green.png"));
  QImage blue(72, 72, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(folder + "/blue.png"));
  QString asked;
  // Takes the place of the download: it notes the address and reports the green picture from a
  // worker thread. The callback is captured by value, as it is called after this function has
  // returned.
  services.loadPortrait = [&](const QString& url, std::function<void(bool, const QString&)> done) {
    asked = url;
    OnWorker([done, folder] { done(true, folder + "/green.png"); });
  };
  users.uid = 9;
  LoginPortraitView view(nullptr);
  LoginPortraitModel portraits(services, &view);
  view.setModel(&portraits);
  view.show();
  portraits.setCurrentAccount("nine");
  UserDetail detail;
  detail.uname = L"Nine Name";
  detail.avatar = L"http://127.0.0.1:1/avatar.png";
  portraits.requestUserDetail();
  users.AnswerDetail(Error(0), detail);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return portraits.data(1).toString() == folder + "/green.png"; }));
  EXPECT_EQ("http://127.0.0.1:1/avatar.png", asked);
  EXPECT_EQ((folder + "/green.png").toStdWString(), StartupStore().GetValue<std::wstring>(L"9", L"Portrait", L""));
  // Another avatar announced by the user centre.
  UserAvatarChangedMsg changed((folder + "/green.png").toStdWString(), (folder + "/blue.png").toStdWString());
  // The message names the old picture and the new one, and the old one is the portrait in use now.
  // The result is checked without a wait, so the model has to react during this call.
  base::DispatcherInstance().onMessage(&changed);
  EXPECT_EQ(folder + "/blue.png", portraits.data(1).toString());
  portraits.setCurrentAccount("nine");
  EXPECT_EQ("Nine Name", view.nameLabel()->text());
  // Round: the picture in the middle, nothing in the corner (made off the GUI thread).
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    return view.portraitLabel()->pixmap(Qt::ReturnByValue).toImage().pixel(36, 36) == QColor(Qt::blue).rgb();
  }));
  // Pixel (36, 36) is the middle of a 72 by 72 picture. Pixel (1, 1) lies outside the circle, so
  // it must be fully transparent.
  const QImage shown = view.portraitLabel()->pixmap(Qt::ReturnByValue).toImage();
  EXPECT_EQ(QColor(Qt::blue).rgb(), shown.pixel(36, 36) | 0xff000000u);
  EXPECT_EQ(0, qAlpha(shown.pixel(1, 1)));
}

TEST_F(StartupTest, ValidatorsAnswerAsTheFieldsNeed) {
  // Intermediate means the text may still become valid, Invalid that the input is refused. The
  // rows sit on the limits: a phone number needs exactly 11 digits, a nickname at least 2
  // characters, a password 6 to 15. Kind 7 is unknown and accepts even an empty text.
  const struct {
    int kind;
    QString text;
    QValidator::State state;
  } cases[] = {
      {InputValidatorFactory::PhoneNumber, "1380013800", QValidator::Intermediate},
      {InputValidatorFactory::PhoneNumber, "13800138000", QValidator::Acceptable},
      {InputValidatorFactory::PhoneNumber, "138001380001", QValidator::Invalid},
      {InputValidatorFactory::PhoneNumber, "1380a", QValidator::Invalid},
      {InputValidatorFactory::Nickname, "a", QValidator::Intermediate},
      {InputValidatorFactory::Nickname, "ab", QValidator::Acceptable},
      {InputValidatorFactory::Nickname, QString::fromUtf8("中文_1"), QValidator::Acceptable},
      {InputValidatorFactory::Nickname, "a b", QValidator::Invalid},
      {InputValidatorFactory::Password, "12345", QValidator::Intermediate},
      {InputValidatorFactory::Password, "12 45!", QValidator::Acceptable},
      {InputValidatorFactory::Password, "123456789012345", QValidator::Acceptable},
      {InputValidatorFactory::Password, "1234567890123456", QValidator::Invalid},
      {InputValidatorFactory::Password, QString::fromUtf8("abc中def"), QValidator::Invalid},
      {InputValidatorFactory::VerificationCode, "", QValidator::Intermediate},
      {InputValidatorFactory::VerificationCode, "x", QValidator::Acceptable},
      {7, "", QValidator::Acceptable},
  };
  for (const auto& c : cases) {
    // Each call creates a new validator, which the test owns here and frees after the case.
    std::unique_ptr<QRegExpValidator> validator(InputValidatorFactory::getInstance()->createValidator(c.kind));
    // validate() takes text and position by non-const reference and may change them, so it works
    // on a copy.
    QString text = c.text;
    int at = 0;
    EXPECT_EQ(c.state, validator->validate(text, at)) << c.kind << " " << c.text.toStdString();
  }
  EXPECT_EQ("", InputValidatorFactory::getInstance()->placeholderText(7));
}

TEST_F(StartupTest, TheCaptchaButtonCountsDownSixtySecondsAfterASend) {
  QWidget page;
  LineEditPrompt phone(&page);
  phone.setValidator(InputValidatorFactory::getInstance()->createValidator(InputValidatorFactory::PhoneNumber));
  // Both buttons read the same phone field and differ only in their purpose, which reaches the
  // user centre as "reg" or "forget".
  GetCaptchaButton reg(&page, &phone, GetCaptchaButton::Registration, services);
  GetCaptchaButton forget(&page, &phone, GetCaptchaButton::PasswordReset, services);
  page.show();
  reg.click();
  EXPECT_TRUE(users.captchas.empty());
  EXPECT_TRUE(PromptsShown().contains(QString::fromUtf8("手机号不能为空！")));
  // Ten digits, one short of a phone number: a different prompt from the one for an empty field,
  // and again no request. The button stays enabled with its first label.
  phone.setText("1380013800");
  reg.click();
  EXPECT_TRUE(users.captchas.empty());
  EXPECT_TRUE(PromptsShown().contains(QString::fromUtf8("手机号格式不正确！")));
  EXPECT_TRUE(reg.isEnabled());
  EXPECT_EQ(QString::fromUtf8("发送验证码"), reg.text());
  phone.setText("13800138000");
  reg.click();
  forget.click();
  ASSERT_EQ(2u, users.captchas.size());
  EXPECT_EQ(L"reg", users.captchas[0].second);
  EXPECT_EQ(L"forget", users.captchas[1].second);
  EXPECT_EQ(QString::fromUtf8("正在发送中..."), forget.text());
  EXPECT_FALSE(forget.isEnabled());
  // The countdown's tick is held while the test reads each step: at the test's
  // time scale a busy machine could otherwise pass a step between two looks.
  QTimer* tick = nullptr;
  // The button may own other timers, so the countdown's is found by its interval, one second at
  // the test's time scale.
  for (QTimer* timer : forget.findChildren<QTimer*>())
    if (timer->interval() == base::ScaledMs(1000).count()) tick = timer;
  ASSERT_NE(tick, nullptr);
  const int second = tick->interval();
  // The largest int is over 24 days in milliseconds, so no tick fires by itself and the steps are
  // driven by hand until the old interval is put back.
  tick->setInterval(std::numeric_limits<int>::max());
  // This answers the latest request, that of the second button, which was clicked last. The first
  // button gets no answer in this test.
  FakeUserCenter::Answer(users.captcha, Error(0));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return forget.text() == QString::fromUtf8("重新发送(60)"); }));
  EXPECT_TRUE(tick->isActive());
  EXPECT_FALSE(forget.isEnabled());
  // Does what one tick would do: the count goes from 60 to 59.
  forget.updateView();
  EXPECT_EQ(QString::fromUtf8("重新发送(59)"), forget.text());
  // With the real interval back, the rest of the countdown runs by itself until the button is
  // enabled again.
  tick->setInterval(second);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return forget.isEnabled(); }));
  EXPECT_EQ(QString::fromUtf8("重新发送"), forget.text());
  // A failed send reports the user centre's message once.
  QStringList errors;
  QObject::connect(&forget, &GetCaptchaButton::signalError, [&](const QString& text) { errors << text; });
  // The same button is used again after its countdown. A failure must start no new countdown: the
  // button is enabled at once with its resend label.
  forget.click();
  FakeUserCenter::Answer(users.captcha, Error(40001, L"手机号未注册"));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !errors.isEmpty(); }));
  EXPECT_EQ(QStringList{QString::fromUtf8("手机号未注册")}, errors);
  EXPECT_EQ(QString::fromUtf8("重新发送"), forget.text());
  EXPECT_TRUE(forget.isEnabled());
}

TEST_F(StartupTest, ARememberedRowShowsTheMaskWhichSendsNothingAndTypingSendsTheText) {
  // The signed-in account sorts first and is therefore the one the form shows at the start.
  Remember(7, L"seven@example.org", true, true);
  Remember(8, L"eight@example.org", false, false);
  LoginWidget login(nullptr, services);
  login.show();
  auto* account = Child<QComboBox>(&login, "LoginWidget_AccountInput");
  auto* password = Child<QLineEdit>(&login, "LoginWidget_PasswordInput");
  auto* button = Child<QPushButton>(&login, "LoginWidget_LoginBtn");
  auto* store = Child<QCheckBox>(&login, "LoginWidget_StorePasswordCheckBox");
  auto* automatic = Child<QCheckBox>(&login, "LoginWidget_AutoLoginCheckBox");
  EXPECT_EQ("seven@example.org", account->currentText());
  EXPECT_EQ(kMask, password->text());
  EXPECT_TRUE(store->isChecked());
  EXPECT_FALSE(automatic->isChecked());
  // Focus in empties the mask, focus out without typing brings it back.
  QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
  // The focus events are sent straight to the field, so the check does not depend on the window
  // being active.
  QApplication::sendEvent(password, &in);
  EXPECT_EQ("", password->text());
  QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
  QApplication::sendEvent(password, &out);
  EXPECT_EQ(kMask, password->text());
  button->click();
  ASSERT_EQ(1u, users.logins.size());
  EXPECT_EQ(L"seven@example.org", users.logins[0].first);
  EXPECT_EQ(L"", users.logins[0].second);
  // The first attempt has no answer yet. Cancelling it brings the form back for the second one.
  Child<QPushButton>(&login, "LoginWidget_CancelBtn")->click();

  // The second account has no remembered password; typed text is sent.
  account->setCurrentIndex(1);
  EXPECT_EQ("", password->text());
  // Real key events instead of setText(), so the field sees a user typing.
  QTest::keyClicks(password, "typed-pass");
  button->click();
  ASSERT_EQ(2u, users.logins.size());
  EXPECT_EQ(L"typed-pass", users.logins[1].second);
  // Ticking auto-login ticks remember; unticking remember unticks both.
  automatic->setChecked(true);
  EXPECT_TRUE(store->isChecked());
  store->setChecked(false);
  EXPECT_FALSE(automatic->isChecked());
  // An account typed that is not in the history empties the password.
  account->setEditText("someone@example.org");
  EXPECT_EQ("", password->text());
}

TEST_F(StartupTest, EmptyFieldsPromptAndSendNothing) {
  LoginWidget login(nullptr, services);
  login.show();
  auto* store = Child<QCheckBox>(&login, "LoginWidget_StorePasswordCheckBox");
  auto* automatic = Child<QCheckBox>(&login, "LoginWidget_AutoLoginCheckBox");
  // With no history there is no row to take the flags from, and both boxes start ticked.
  EXPECT_TRUE(store->isChecked() && automatic->isChecked());
  Child<QPushButton>(&login, "LoginWidget_LoginBtn")->click();
  // Comparing the whole list shows that only one prompt is up: the account is checked first, and
  // the equally empty password is not mentioned until the account is filled in.
  EXPECT_EQ(QStringList{QString::fromUtf8("用户名不能为空！")}, PromptsShown());
  // Gone after its (scaled) second.
  EXPECT_TRUE(testsupport::QtWaitFor([] { return PromptsShown().isEmpty(); }));
  Child<QComboBox>(&login, "LoginWidget_AccountInput")->setEditText("someone");
  Child<QPushButton>(&login, "LoginWidget_LoginBtn")->click();
  EXPECT_EQ(QStringList{QString::fromUtf8("密码不能为空！")}, PromptsShown());
  EXPECT_TRUE(users.logins.empty());
}

TEST_F(StartupTest, TabWalksAccountPasswordAndTheLoginButton) {
  LoginWidget login(nullptr, services);
  login.show();
  auto* account = Child<QComboBox>(&login, "LoginWidget_AccountInput");
  auto* password = Child<QLineEdit>(&login, "LoginWidget_PasswordInput");
  auto* button = Child<QPushButton>(&login, "LoginWidget_LoginBtn");
  // A widget only receives keyboard focus in the active window, so the window is activated by
  // hand.
  QApplication::setActiveWindow(&login);
  account->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return account->hasFocus(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(password, QApplication::focusWidget());
  // The two tick boxes are not stops on the way from the password to the button.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(button, QApplication::focusWidget());
  // Return in the account box moves on to the password field.
  account->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(account, Qt::Key_Return);
  EXPECT_EQ(password, QApplication::focusWidget());
}

TEST_F(StartupTest, LateRepliesChangeNothing) {
  LoginWidget login(nullptr, services);
  login.show();
  auto* account = Child<QComboBox>(&login, "LoginWidget_AccountInput");
  auto* password = Child<QLineEdit>(&login, "LoginWidget_PasswordInput");
  account->setEditText("someone@example.org");
  password->setText("pass-123");
  int successes = 0;
  QObject::connect(&login, &LoginWidget::signalLoginSuccess, [&] { ++successes; });

  // Minimised and restored while signing in: back on the form, the reply dropped.
  Child<QPushButton>(&login, "LoginWidget_LoginBtn")->click();
  // Position 3 is the page shown while signing in, 2 the form and 0 the error page.
  EXPECT_EQ(3, login.currentPosition());
  login.showMinimized();
  login.showNormal();
  EXPECT_EQ(2, login.currentPosition());
  // The reply carries an error, so if it were still taken, the error page at 0 would replace the
  // form. Staying at 2 shows that it was dropped.
  FakeUserCenter::Answer(users.login, Error(40001, L"密码错误"));
  Settle();
  EXPECT_EQ(2, login.currentPosition());

  // Cancelled after the user centre said yes: the market's completion is dropped.
  password->setText("pass-123");
  Child<QPushButton>(&login, "LoginWidget_LoginBtn")->click();
  FakeUserCenter::Answer(users.login, Error(0));
  // The market service is started only after the user centre has accepted the login, so the
  // attempt now stands between its two steps. Cancelling here must also clear the user that is
  // already signed in, which the counter of clears records.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return market.inits == 1; }));
  Child<QPushButton>(&login, "LoginWidget_CancelBtn")->click();
  EXPECT_EQ(1, users.clears);
  EXPECT_EQ(2, login.currentPosition());
  market.Answer(true);
  Settle();
  EXPECT_EQ(0, successes);
  EXPECT_EQ(2, login.currentPosition());

  // A retry that fails leaves the error page, and "确 认" the form.
  Child<QPushButton>(&login, "LoginWidget_LoginBtn")->click();
  FakeUserCenter::Answer(users.login, Error(0));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return market.inits == 2; }));
  market.Answer(false);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return login.currentPosition() == 0; }));
  EXPECT_EQ(QString::fromUtf8("连接服务器失败，请稍后重试！"), login.errorPage()->text());
  login.errorPage()->firstButton()->click();
  EXPECT_EQ(2, login.currentPosition());
  // A failed attempt empties the password field, so the next try needs it typed again.
  EXPECT_EQ("", password->text());
  EXPECT_EQ(0, successes);
}

TEST_F(StartupTest, ASuccessPutsANewAccountOnTopWithItsUidAndForgetsAnUntickedPassword) {
  // Ten accounts fill the list completely, so the new one can only enter by pushing another out.
  for (uint32_t uid = 1; uid <= 10; ++uid) Remember(uid, L"u" + std::to_wstring(uid), uid == 1);
  LoginWidget login(nullptr, services);
  login.show();
  auto* account = Child<QComboBox>(&login, "LoginWidget_AccountInput");
  account->setEditText("new@example.org");
  Child<QLineEdit>(&login, "LoginWidget_PasswordInput")->setText("pass-123");
  Child<QCheckBox>(&login, "LoginWidget_StorePasswordCheckBox")->setChecked(false);
  int successes = 0;
  QObject::connect(&login, &LoginWidget::signalLoginSuccess, [&] { ++successes; });
  Child<QPushButton>(&login, "LoginWidget_LoginBtn")->click();
  ASSERT_EQ(std::vector<bool>{false}, users.remember);
  // The uid has to be in place before the reply is given, because the new row is stored under the
  // uid the user centre reports after the login.
  users.uid = 4242;
  FakeUserCenter::Answer(users.login, Error(0));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return market.inits == 1; }));
  market.Answer(true);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return successes == 1; }));
  HistoricalAccountsModel* history = login.history();
  EXPECT_EQ(10, history->rowCount());
  EXPECT_EQ("new@example.org", history->index(0).data().toString());
  EXPECT_FALSE(history->index(0).data(HistoricalAccountsModel::RestorePasswordRole).toBool());
  EXPECT_EQ(10, account->count());
  EXPECT_EQ("new@example.org", account->itemText(0));
  EXPECT_EQ(L"new@example.org", StartupStore().GetValue<std::wstring>(L"4242", L"Account", L""));
  EXPECT_EQ(L"1", StartupStore().GetValues(kUsers)[L"4242"]);
  // The user's details are requested once after the success, and the form is back on its first
  // page for a later sign-in.
  EXPECT_EQ(1, users.detailRequests);
  EXPECT_EQ(2, login.currentPosition());
}

TEST_F(StartupTest, AutomaticSignInWaitsForTheLoopAndNeverStartsForAMaskedRow) {
  Remember(7, L"seven@example.org", true, true, true, true);
  {
    // The row asks for auto-login but also carries the suppression flag, so the box is shown
    // unticked and no login is sent. The inner scope destroys this dialog before the store is
    // rewritten for the next one.
    StartupDialog dialog(services);
    dialog.show();
    Settle();
    EXPECT_TRUE(users.logins.empty());
    EXPECT_FALSE(Child<QCheckBox>(&dialog, "LoginWidget_AutoLoginCheckBox")->isChecked());
  }
  Remember(7, L"seven@example.org", true, true, true, false);
  StartupDialog dialog(services);
  // Building the dialog must not sign in yet; the login goes out only once events are processed
  // after the show. It sends an empty password, as a click on the masked field would.
  EXPECT_TRUE(users.logins.empty());
  dialog.show();
  Settle();
  ASSERT_EQ(1u, users.logins.size());
  EXPECT_EQ(L"seven@example.org", users.logins[0].first);
  EXPECT_EQ(L"", users.logins[0].second);
}

TEST_F(StartupTest, TheDialogIs519By398AndClosingBeforeSignInChangesNothing) {
  Remember(7, L"seven@example.org", true, true, true, true);
  StartupDialog dialog(services);
  dialog.show();
  EXPECT_EQ(QSize(519, 398), dialog.size());
  EXPECT_EQ(StartupDialog::LoginModule, dialog.currentModule());
  auto* close = Child<QPushButton>(&dialog, "CreateAccountsWidget_CloseBtn");
  // This works out to x = 465 and y = 31. The button's geometry is relative to its parent, so the
  // parent's position is added to compare in the dialog's coordinates.
  EXPECT_EQ(QRect(519 - 20 - 10 - 24, 19 + 12, 24, 24), close->geometry().translated(close->parentWidget()->pos()));
  // The background picture is drawn under the modules, the close glyph on it.
  const QImage shot = dialog.grab().toImage();
  EXPECT_EQ(255, qAlpha(shot.pixel(260, 200)));
  EXPECT_NE(shot.pixel(260, 200), shot.pixel(close->mapTo(&dialog, QPoint(12, 12))));
  close->click();
  EXPECT_FALSE(dialog.isVisible());
  // The fallback passed to GetValue() is the opposite of the expected value, here and after the
  // second close, so a value missing from the store fails the check.
  EXPECT_TRUE(StartupStore().GetValue<bool>(L"7", L"MaskAutoLogin", false));
  // With a user signed in the close clears the suppression.
  users.uid = 7;
  dialog.show();
  close->click();
  EXPECT_FALSE(StartupStore().GetValue<bool>(L"7", L"MaskAutoLogin", true));
}

TEST_F(StartupTest, RegistrationAndResetWalkTheirStepsAndDropLateVerifications) {
  StartupDialog dialog(services);
  dialog.show();
  Child<QPushButton>(&dialog, "LoginWidget_CreateAccountsBtn")->click();
  ASSERT_EQ(StartupDialog::CreateAccountsModule, dialog.currentModule());
  auto* create = static_cast<CreateAccountsWidget*>(dialog.module(StartupDialog::CreateAccountsModule));
  auto* phone = Child<QLineEdit>(create, "CreateAccountsWidget_PhoneNumberInput");
  auto* code = Child<QLineEdit>(create, "CreateAccountsWidget_VerificationCodeInput");
  // The validator refuses the letter, so the ten digits before it are followed by the 1, which
  // makes eleven. The final 2 would be a twelfth digit and is refused as well.
  QTest::keyClicks(phone, "1380013800a12");
  EXPECT_EQ("13800138001", phone->text());
  Child<QPushButton>(create, "CreateAccountsWidget_NextBtn")->click();
  EXPECT_EQ(QStringList{QString::fromUtf8("无效验证码！")}, PromptsShown());
  code->setText("246810");
  Child<QPushButton>(create, "CreateAccountsWidget_NextBtn")->click();
  ASSERT_EQ(1u, users.verifies.size());
  EXPECT_FALSE(phone->isEnabled());
  // Leaving and coming back drops the verification.
  create->slotOnCancelClicked();
  Child<QPushButton>(&dialog, "LoginWidget_CreateAccountsBtn")->click();
  // This verification was accepted, so if the reply were still taken, the form would move on to
  // position 3. It must stay on an emptied and enabled first step.
  FakeUserCenter::Answer(users.verify, Error(0));
  Settle();
  EXPECT_EQ(2, create->currentPosition());
  EXPECT_TRUE(phone->isEnabled());
  EXPECT_EQ("", phone->text());

  phone->setText("13800138001");
  code->setText("000000");
  Child<QPushButton>(create, "CreateAccountsWidget_NextBtn")->click();
  FakeUserCenter::Answer(users.verify, Error(0));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return create->currentPosition() == 3; }));
  Child<QLineEdit>(create, "CreateAccountsWidget_NicknameInput")->setText("nick");
  Child<QLineEdit>(create, "CreateAccountsWidget_PasswordInput")->setText("Secret_1");
  // The two entries differ only in the case of the first letter, which must count as a mismatch
  // and stop the registration.
  Child<QLineEdit>(create, "CreateAccountsWidget_RetypePasswordInput")->setText("secret_1");
  Child<QPushButton>(create, "CreateAccountsWidget_FinishBtn")->click();
  EXPECT_TRUE(PromptsShown().contains(QString::fromUtf8("两次密码输入不一致！")));
  EXPECT_TRUE(users.registers.empty());
  // The agreement opens the service's page.
  EXPECT_TRUE(create->agreementLabel()->text().contains("http://127.0.0.1:8090/disclaimer"));

  // Reset: codeby "forget", a refused change returns to step 2 filled.
  create->slotOnCancelClicked();
  Child<QPushButton>(&dialog, "LoginWidget_ResetPasswordBtn")->click();
  auto* reset = static_cast<ResetPasswordWidget*>(dialog.module(StartupDialog::ResetPasswordModule));
  Child<QLineEdit>(reset, "ResetPasswordWidget_PhoneNumberInput")->setText("13800138002");
  Child<QLineEdit>(reset, "ResetPasswordWidget_VerificationCodeInput")->setText("1");
  // Both steps' buttons carry the name "ResetPasswordWidget_NextBtn".
  reset->slotOnNextButtonClicked();
  // The count runs over the whole test: two verifications came from the registration form and this
  // is the third.
  ASSERT_EQ(3u, users.verifies.size());
  FakeUserCenter::Answer(users.verify, Error(0));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return reset->currentPosition() == 3; }));
  auto* fresh = Child<QLineEdit>(reset, "ResetPasswordWidget_NewPasswordInput");
  fresh->setText("Secret_2");
  Child<QLineEdit>(reset, "ResetPasswordWidget_RetypePasswordInput")->setText("Secret_2");
  reset->slotOnFinishedButtonClicked();
  ASSERT_EQ(1u, users.resets.size());
  EXPECT_EQ(L"Secret_2", users.resets[0].password);
  FakeUserCenter::Answer(users.reset, Error(40003, L"验证码错误"));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return reset->currentPosition() == 0; }));
  EXPECT_EQ(QString::fromUtf8("验证码错误"), reset->errorPage()->text());
  reset->errorPage()->firstButton()->click();
  // Unlike leaving the form, a refused change keeps what was typed, so the user returns to the
  // second step with the password still filled in.
  EXPECT_EQ(3, reset->currentPosition());
  EXPECT_EQ("Secret_2", fresh->text());
  EXPECT_TRUE(fresh->isEnabled());
}

// Sign-in digests only as many UTF-8 bytes as a password has UTF-16 units, so
// both forms that set a password take plain ASCII only.
TEST_F(StartupTest, RegistrationAndResetRefuseAPasswordTheDigestWouldCut) {
  StartupDialog dialog(services);
  dialog.show();
  Child<QPushButton>(&dialog, "LoginWidget_CreateAccountsBtn")->click();
  auto* create = static_cast<CreateAccountsWidget*>(dialog.module(StartupDialog::CreateAccountsModule));
  Child<QLineEdit>(create, "CreateAccountsWidget_PhoneNumberInput")->setText("13800138001");
  Child<QLineEdit>(create, "CreateAccountsWidget_VerificationCodeInput")->setText("246810");
  Child<QPushButton>(create, "CreateAccountsWidget_NextBtn")->click();
  FakeUserCenter::Answer(users.verify, Error(0));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return create->currentPosition() == 3; }));
  Child<QLineEdit>(create, "CreateAccountsWidget_NicknameInput")->setText("nick");

  // Registration stays prepared for its second step although the dialog now shows another module.
  // From here on both forms are driven by calling their slots directly, so one table of cases
  // serves both.
  create->slotOnCancelClicked();
  Child<QPushButton>(&dialog, "LoginWidget_ResetPasswordBtn")->click();
  auto* reset = static_cast<ResetPasswordWidget*>(dialog.module(StartupDialog::ResetPasswordModule));
  Child<QLineEdit>(reset, "ResetPasswordWidget_PhoneNumberInput")->setText("13800138002");
  Child<QLineEdit>(reset, "ResetPasswordWidget_VerificationCodeInput")->setText("246810");
  reset->slotOnNextButtonClicked();
  FakeUserCenter::Answer(users.verify, Error(0));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return reset->currentPosition() == 3; }));

  const QString refusal = QString::fromUtf8("密码须为英文字符！");
  // The first password has 9 UTF-16 units but 15 UTF-8 bytes, so a digest over 9 bytes would leave
  // out the last 6. In the second and third a single non-ASCII character is enough to make the
  // counts differ. The last two are plain ASCII, including a space and punctuation.
  const struct {
    const char* password;
    bool sent;
  } cases[] = {
      {"пароль123", false}, {"parolё!!", false}, {"pass\xc2\xa0word", false},
      {"Secret_1", true},   {"12 45!~", true},
  };
  // The prompt's bubble has a fixed size: the message fits in it.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("Prompt")) widget->hide();
  }
  // setText() does not hold back what the validator calls invalid, so the form's own check at the
  // finish button is what gets tested here.
  Child<QLineEdit>(create, "CreateAccountsWidget_PasswordInput")->setText(QString::fromUtf8("пароль123"));
  Child<QLineEdit>(create, "CreateAccountsWidget_RetypePasswordInput")->setText(QString::fromUtf8("пароль123"));
  create->slotOnFinishedButtonClicked();
  // Set once the refusal's label has been found, because the loop would pass without measuring
  // anything if no such prompt were up. The right end of the text must lie within the prompt's
  // width.
  bool measured = false;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->inherits("Prompt") || !widget->isVisible()) continue;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
      if (label->text() != refusal) continue;
      measured = true;
      EXPECT_LE(label->x() + label->fontMetrics().horizontalAdvance(refusal), widget->width());
    }
  }
  EXPECT_TRUE(measured);

  for (const auto& c : cases) {
    const QString password = QString::fromUtf8(c.password);
    SCOPED_TRACE(c.password);
    // A refusal left from an earlier case would be found by PromptsShown() and spoil the check
    // that an accepted password raises none. The same is done again before the reset form.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->inherits("Prompt")) widget->hide();
    }
    Child<QLineEdit>(create, "CreateAccountsWidget_PasswordInput")->setText(password);
    Child<QLineEdit>(create, "CreateAccountsWidget_RetypePasswordInput")->setText(password);
    // Requests pile up over the cases, so the number before the click is noted: an accepted
    // password adds one, a refused one none.
    const size_t registers = users.registers.size();
    create->slotOnFinishedButtonClicked();
    EXPECT_EQ(c.sent ? registers + 1 : registers, users.registers.size());
    EXPECT_EQ(!c.sent, PromptsShown().contains(refusal));
    if (c.sent) {
      EXPECT_EQ(password.toStdWString(), users.registers.back().password);
      // The request is left unanswered, so the form is refreshed by hand to make it ready for the
      // next case.
      create->updateView();
    }

    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->inherits("Prompt")) widget->hide();
    }
    Child<QLineEdit>(reset, "ResetPasswordWidget_NewPasswordInput")->setText(password);
    Child<QLineEdit>(reset, "ResetPasswordWidget_RetypePasswordInput")->setText(password);
    const size_t resets = users.resets.size();
    reset->slotOnFinishedButtonClicked();
    EXPECT_EQ(c.sent ? resets + 1 : resets, users.resets.size());
    EXPECT_EQ(!c.sent, PromptsShown().contains(refusal));
    if (c.sent) {
      EXPECT_EQ(password.toStdWString(), users.resets.back().password);
      reset->updateView();
    }
  }
}

// Every field's hint is drawn grey like the account box's, never in the
// white of typed text: the pixels the hint adds are no brighter than grey.
TEST_F(StartupTest, FieldHintsAreGreyAndTypedTextWhite) {
  StartupDialog dialog(services);
  dialog.show();
  // The search reaches into the modules that are not on screen too, so the fields of all three
  // forms are checked.
  const QList<LineEditPrompt*> fields = dialog.findChildren<LineEditPrompt*>();
  ASSERT_FALSE(fields.isEmpty());
  int checked = 0;
  for (LineEditPrompt* field : fields) {
    const QString hint = field->placeholderText();
    if (hint.isEmpty()) continue;
    ++checked;
    // Style is applied at the latest when a widget is shown, and some of these fields never are. A
    // hint is drawn only in an empty field, hence the clear.
    field->ensurePolished();
    field->clear();
    const QImage withHint = field->grab().toImage();
    // The same field is drawn again without its hint, so the pixels that differ between the two
    // pictures belong to the hint alone.
    field->setPlaceholderText(QString());
    const QImage without = field->grab().toImage();
    field->setPlaceholderText(hint);
    ASSERT_EQ(withHint.size(), without.size());
    int brightest = 0;
    int changed = 0;
    for (int y = 0; y < withHint.height(); ++y) {
      for (int x = 0; x < withHint.width(); ++x) {
        if (withHint.pixel(x, y) == without.pixel(x, y)) continue;
        ++changed;
        const QColor c = withHint.pixelColor(x, y);
        brightest = std::max({brightest, c.red(), c.green(), c.blue()});
      }
    }
    // Without a changed pixel the brightest value would stay 0 and the next check would pass for a
    // hint that was not drawn. The limit there is 0x95 + 4 = 153 for a colour channel, against 255
    // for white.
    EXPECT_GT(changed, 0) << field->objectName().toStdString() << ": the hint is drawn";
    EXPECT_LE(brightest, 0x95 + 4) << field->objectName().toStdString();
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::white)) << field->objectName().toStdString();
  }
  EXPECT_GE(checked, 1);
}

// The remembered accounts' list: every row, chosen or not, is light text on
// a dark row, and the rows do not run into each other.
TEST_F(StartupTest, TheAccountListShowsEveryRowLightOnDark) {
  Remember(7, L"seven@example.org", true);
  Remember(8, L"eight@example.org", false);
  StartupDialog dialog(services);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* box = Child<QComboBox>(&dialog, "LoginWidget_AccountInput");
  ASSERT_EQ(2, box->count());
  box->showPopup();
  QAbstractItemView* view = box->view();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return view->isVisible(); }));
  // The picture is taken of the viewport because visualRect() answers in viewport coordinates, so
  // the row rectangles can be used on it directly.
  const QImage shot = view->viewport()->grab().toImage();
  int previousBottom = -1;
  for (int row = 0; row < box->count(); ++row) {
    const QRect rect = view->visualRect(box->model()->index(row, 0));
    // bottom() is the last line inside a rectangle, so rows that just touch pass: after a row from
    // 0 to 23 the next may start at 24. The start value of -1 lets the first row begin at 0.
    EXPECT_GT(rect.top(), previousBottom) << row;
    previousBottom = rect.bottom();
    // The background is sampled two pixels from the right edge, and the text is looked for in the
    // left half of the row, where its lightest pixel is taken as the colour of the letters.
    const QColor back = shot.pixelColor(rect.right() - 2, rect.center().y());
    EXPECT_LT(back.lightness(), 80) << row;
    int lightest = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x < rect.center().x(); ++x) lightest = std::max(lightest, shot.pixelColor(x, y).lightness());
    }
    EXPECT_GT(lightest - back.lightness(), 120) << "row " << row << " text stands out";
  }
  box->hidePopup();
}
