// The uninstall wizard offscreen against the local service: the pages, the
// run, and the reasons sent as feedback.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "InstallManager.h"
#include "PageFrame.h"
#include "Pages.h"
#include "Progress.h"
#include "WizardSupport.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "common/Singleton.h"
#include "common/TestHooks.h"
#include "qtservices/UrlHelper.h"
#include "testsupport/QtWait.h"
#include "testsupport/ServiceEnvironment.h"

using namespace installer;
using namespace remvale_test;
using testsupport::QtWaitFor;
using testsupport::ServiceEnvironment;

namespace {

const char kPush[] = "/pc/feedback/push";

// Asks the service's control interface what it has received so far. A body that can't be parsed
// gives an empty array, so callers can simply poll the size.
QJsonArray Feedback() {
  std::string body;
  ServiceEnvironment::Service().Http("GET", "/__control/feedback/push", "", &body);
  return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object()["data"].toArray();
}

// Opens the uninstall wizard in SetUp, since each test needs it, over an installation folder that
// holds a single stand-alone file.
class UninstallWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    std::string ignored;
    // Feedback is cleared by a request of its own, so that each test counts its posts from zero.
    ServiceEnvironment::Service().Http("POST", "/__control/feedback/clear", "", &ignored);
    ResetInstallStateForTest();
    OpenLog();
    // The uninstaller runs from an installation with nothing registered.
    folder_ = Home() + "/apps/Quorvane";
    WriteFile(folder_ + "/Remvale", "uninstaller");
    // Set before the window is made, so that the wizard finds the test's installation from its
    // first moment.
    common::testing::SetAppDirForTest(folder_.toStdWString());
    window_ = new InstallManager(false);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  void TearDown() override {
    delete window_.data();
    base::TaskManagerInstance().RevokeAllTasks(false);
    // A delay or an error set for one test would otherwise still meet the posts of the next.
    ServiceEnvironment::Service().ClearFaults();
    CloseProgramLog();
    common::testing::SetAppDirForTest(L"");
  }
  QStackedWidget* Stack() { return window_->Pages(); }
  template <class T>
  T* Child(const char* name) {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  void Click(const char* name) { QTest::mouseClick(Child<QPushButton>(name), Qt::LeftButton); }
  // Toggles the box and doesn't set it: ticking the same name twice leaves it off, which one of
  // the feedback cases relies on.
  void Tick(const char* name) {
    QCheckBox* box = Child<QCheckBox>(name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  }
  void RunToTheEnd() {
    Click("pushbutton_start_uninstall");
    ASSERT_TRUE(QtWaitFor([&] { return Stack()->currentIndex() == 2; }));
  }
  bool Closed() { return !window_ || !window_->isVisible(); }

  QString folder_;
  QPointer<InstallManager> window_;
};

TEST_F(UninstallWizardTest, ThreePagesAndTheirButtons) {
  EXPECT_EQ(window_->size(), QSize(678, 518));
  ASSERT_EQ(Stack()->count(), 3);
  EXPECT_TRUE(qobject_cast<UninstallStartPage*>(Stack()->widget(0)));
  EXPECT_TRUE(qobject_cast<UninstallProgressPage*>(Stack()->widget(1)));
  EXPECT_TRUE(qobject_cast<UninstallCompletePage*>(Stack()->widget(2)));
  EXPECT_EQ(Child<QPushButton>("pushbutton_continue_use")->text(), QStringLiteral("继续使用"));
  EXPECT_EQ(Child<QPushButton>("pushbutton_start_uninstall")->text(), QStringLiteral("开始卸载"));
  EXPECT_EQ(Child<QPushButton>("pushbutton_complete")->text(), QStringLiteral("完成"));
  const struct {
    const char* name;
    const char* text;
  } reasons[] = {{"checkbox_instable_crash", "稳定性不好，经常崩溃"},
                 {"checkbox_cpu_memory", "CPU内存占用高"},
                 {"checkbox_bad_experience", "使用体验不好，需要的功能都没有"},
                 {"checkbox_other_reason", "其他原因"}};
  for (const auto& r : reasons) {
    QCheckBox* box = Child<QCheckBox>(r.name);
    ASSERT_TRUE(box) << r.name;
    EXPECT_EQ(box->text(), QString::fromUtf8(r.text));
    EXPECT_FALSE(box->isChecked());
  }
  QLineEdit* suggestion = Child<QLineEdit>("lineedit_suggestion");
  EXPECT_EQ(suggestion->maxLength(), 1000);
  EXPECT_EQ(suggestion->placeholderText(), QStringLiteral("请留下您的建议，我们将尽快解决！"));
  EXPECT_TRUE(WaitForEvent("uninstall.start"));
}

TEST_F(UninstallWizardTest, KeepingTheClientClosesWithoutAskingOrRemoving) {
  Click("pushbutton_continue_use");
  EXPECT_TRUE(Closed());
  EXPECT_FALSE(GetInstallState().completed);
  EXPECT_TRUE(WaitForEvent("uninstall.close"));
  // The file is checked after the wizard is gone, so a removal during its destruction would be
  // noticed as well.
  delete window_.data();
  EXPECT_TRUE(QFileInfo::exists(folder_ + "/Remvale"));
}

TEST_F(UninstallWizardTest, ReasonsAndSuggestionAreSentAsTheirBitsAndTheWindowClosesAfterwards) {
  // The flag is a sum of bits. "Other reason" alone is 1073741824, which is 2 to the power of 30,
  // and the remaining three add 7, giving 1073741831. The last case ticks the CPU reason twice,
  // which cancels it, so only the 4 of the bad experience is left. A suggestion without a reason
  // goes out with flag 0.
  const struct {
    std::vector<const char*> ticked;
    QString text;
    double flag;
  } cases[] = {
      {{"checkbox_instable_crash", "checkbox_cpu_memory", "checkbox_bad_experience", "checkbox_other_reason"},
       QString(), 1073741831.0},
      {{"checkbox_other_reason"}, QString(), 1073741824.0},
      {{}, QStringLiteral("太慢了"), 0.0},
      {{"checkbox_cpu_memory", "checkbox_cpu_memory", "checkbox_bad_experience"}, QString(), 4.0},
  };
  // The service keeps the posts of earlier passes, so each pass waits for one more than before and
  // reads the newest at that index.
  int sent = 0;
  for (const auto& c : cases) {
    // The first pass uses the window from SetUp. Deleting it at the end of a pass empties the
    // QPointer, and the next pass then starts with a fresh state and a fresh window.
    if (!window_) {
      ResetInstallStateForTest();
      window_ = new InstallManager(false);
      window_->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }
    RunToTheEnd();
    for (const char* name : c.ticked) Tick(name);
    Child<QLineEdit>("lineedit_suggestion")->setText(c.text);
    Click("pushbutton_complete");
    // The window disappears before the post has been answered, so the user never waits for the
    // network.
    EXPECT_FALSE(window_->isVisible()) << "hidden at once";
    ASSERT_TRUE(QtWaitFor([&] { return Feedback().size() == sent + 1; }));
    const QJsonObject feedback = Feedback()[sent++].toObject();
    EXPECT_EQ(feedback["flag"].toDouble(), c.flag);
    EXPECT_EQ(feedback["content"].toString(), c.text);
    EXPECT_TRUE(WaitForEvent("uninstall.complete"));
    delete window_.data();
  }
}

// The counterpart of the case above with text but no reason: only when both are missing is the
// post left out.
TEST_F(UninstallWizardTest, NeitherReasonNorSuggestionClosesWithoutARequest) {
  RunToTheEnd();
  Click("pushbutton_complete");
  EXPECT_TRUE(Closed());
  EXPECT_TRUE(WaitForEvent("uninstall.complete"));
  EXPECT_EQ(ServiceEnvironment::Service().RequestCount(kPush), 0);
}

TEST_F(UninstallWizardTest, AStalledPostLogsTheNetworkLineAndTheWindowStillCloses) {
  // The fault is given as JSON members without braces. Holding the reply for 5000 ms must count as
  // a network failure, not as a refusal by the service.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault(kPush, R"("delay_ms":5000)"));
  RunToTheEnd();
  Tick("checkbox_other_reason");
  Click("pushbutton_complete");
  EXPECT_TRUE(LogHas(L"ULPage3::on_pushbutton_pushbutton_complete_clicked report network fail"));
  // Waited for, because here the window's end follows the outcome of the post.
  EXPECT_TRUE(QtWaitFor([&] { return Closed(); }));
}

TEST_F(UninstallWizardTest, ARefusedReplyIsLoggedWithTheTokenMasked) {
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault(kPush, R"("errno":40099,"count":1)"));
  // Set before the click so that the posted address can carry it. The helper is one object for the
  // whole process, hence the reset at the end of the test.
  pattern::CSingleton<UrlHelper>::GetInstance()->SetToken("secret-token-77");
  RunToTheEnd();
  Child<QLineEdit>("lineedit_suggestion")->setText(QStringLiteral("x"));
  Click("pushbutton_complete");
  EXPECT_TRUE(LogHas(L"ULPage3::on_pushbutton_pushbutton_complete_clicked report fail: strUrl = "));
  EXPECT_TRUE(QtWaitFor([&] { return Closed(); }));
  const std::wstring log = Log();
  const size_t at = log.find(L"report fail: strUrl = ");
  // Cuts out this one message, from its text to the end of the line. Without a line end the length
  // is cut to what remains of the log.
  const std::wstring line = log.substr(at, log.find(L'\n', at) - at);
  EXPECT_NE(line.find(L"/pc/feedback/push"), std::wstring::npos);
  // The error number and the path must stay readable, since masking is meant for the token alone.
  EXPECT_NE(line.find(L"40099"), std::wstring::npos);
  EXPECT_EQ(line.find(L"secret-token-77"), std::wstring::npos);
  pattern::CSingleton<UrlHelper>::GetInstance()->SetToken("");
}

// Uses the buttons' own click(), which calls the connected slots before it returns. That is how
// the close gets in between the start of the run and its first progress.
TEST_F(UninstallWizardTest, ClosingMidRunClosesAtOnceAndDropsTheRestOfTheProgress) {
  // Without a turn of the event loop between them, the run has started but
  // none of its progress has reached the page when the close comes.
  Child<QPushButton>("pushbutton_start_uninstall")->click();
  ASSERT_EQ(Stack()->currentIndex(), 1);
  Stack()->widget(1)->findChild<QPushButton*>("toolButton_close")->click();
  EXPECT_TRUE(Closed());
  EXPECT_TRUE(WaitForEvent("uninstall.close"));
  // The order matters: first the page goes, then the run is waited for, and only then are the
  // posts it left behind delivered. A post that still reached for the page would fail here.
  delete window_.data();
  base::TaskManagerInstance().RevokeAllTasks(false);  // the run ends; its posts find no page
  QCoreApplication::processEvents();
  EXPECT_FALSE(GetInstallState().completed);
  EXPECT_FALSE(Events().contains("uninstall.complete"));
}

}  // namespace
