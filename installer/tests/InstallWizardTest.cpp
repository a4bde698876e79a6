// The install wizard offscreen against the local service: the window, the
// exit question, the folder check, a run that succeeds and one that fails,
// and the complete page's choices.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "InstallManager.h"
#include "PageFrame.h"
#include "Pages.h"
#include "Program.h"
#include "Progress.h"
#include "WizardSupport.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "common/Shortcut.h"
#include "common/TestHooks.h"
#include "installer/Registration.h"
#include "platform/Autostart.h"
#include "platform/Xdg.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/QtWait.h"
#include "testsupport/ServiceEnvironment.h"

using namespace installer;
using namespace remvale_test;
using testsupport::QtWaitFor;
using testsupport::ServiceEnvironment;

namespace {

// One local service for the program (the uninstall cases use it too).
QUORVANE_TEST_ENVIRONMENT(new testsupport::ServiceEnvironment);

// Builds the path only and leaves the existence check to the caller. The tests use it both for an
// entry that must be there and for one that must not, so a wrong path here would let the absence
// checks pass for nothing.
QString DesktopEntry() {
  std::wstring desktop;
  common::GetShortcutPath(common::kLinkDesktop, desktop);
  return QString::fromStdWString(common::ShortcutFile(desktop, L"Quorvane.lnk"));
}

// Every test starts from a reset service, a cleared install state, an open log and a package
// folder that MakePackage has not filled yet. The wizard is not opened in SetUp, so a test can lay
// down its package first.
class InstallWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGui();
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    ResetInstallStateForTest();
    OpenLog();
    package_ = Home() + "/package";
    QDir().mkpath(package_);
    // The application folder is a setting of the whole process. It points at the test's package
    // here and goes back to the empty value in TearDown, so that no later test inherits it.
    common::testing::SetAppDirForTest(package_.toStdWString());
  }
  void TearDown() override {
    // The window goes before the tasks are ended, so a run still going reports to no page. If the
    // wizard has already deleted itself the QPointer is null, and deleting null does nothing.
    delete window_.data();
    base::TaskManagerInstance().RevokeAllTasks(false);
    CloseProgramLog();
    common::testing::SetAppDirForTest(L"");
  }

  void Open() {
    // true asks for the install wizard; the uninstall tests pass false to the same class.
    window_ = new InstallManager(true);
    window_->show();
    // A failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  QStackedWidget* Stack() { return window_->Pages(); }
  template <class T>
  T* Child(const char* name) {
    // Searches the whole window, hidden pages included, and returns the first match or null. A
    // name that several pages use, such as toolButton_close, has to be looked up from the page
    // itself once the start page is left.
    return window_->findChild<T*>(QString::fromLatin1(name));
  }
  void Click(const char* name) {
    QPushButton* button = Child<QPushButton>(name);
    ASSERT_TRUE(button) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // From the start page to the complete page, installing into `folder`.
  void InstallInto(const QString& folder) {
    // The package must be complete before the click below, because the run copies what its lists
    // name.
    MakePackage(package_);
    Open();
    Child<QLineEdit>("lineedit_install_path")->setText(folder);
    Click("pushbutton_install");
    // Index 2 is the complete page. The run goes on after the click has returned, so the event
    // loop has to turn until its progress has moved the stack there.
    ASSERT_TRUE(QtWaitFor([&] { return Stack()->currentIndex() == 2; }));
  }
  // Counts a hidden window and a deleted one alike, so the tests don't depend on when the wizard
  // frees itself.
  bool Closed() { return !window_ || !window_->isVisible(); }

  QString package_;
  QPointer<InstallManager> window_;
};

TEST_F(InstallWizardTest, FramelessFixedWindowWithTheThreeInstallPagesReportsItsStart) {
  Open();
  EXPECT_EQ(window_->size(), QSize(678, 518));
  // Equal limits are what make the size fixed: the user can neither grow nor shrink the window.
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Quorvane"));
  EXPECT_EQ(window_->objectName(), QStringLiteral("QuorvaneInstall"));
  EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
  ASSERT_EQ(Stack()->count(), 3);
  EXPECT_TRUE(qobject_cast<InstallStartPage*>(Stack()->widget(0)));
  EXPECT_TRUE(qobject_cast<InstallProgressPage*>(Stack()->widget(1)));
  EXPECT_TRUE(qobject_cast<InstallCompletePage*>(Stack()->widget(2)));
  EXPECT_EQ(Stack()->currentIndex(), 0);
  // The report travels to the service on its own time, so the test polls for it instead of reading
  // once.
  EXPECT_TRUE(WaitForEvent("install.start"));

  // The start page as the user sees it.
  QLineEdit* path = Child<QLineEdit>("lineedit_install_path");
  EXPECT_EQ(path->text(), GetDefaultInstallDir());
  EXPECT_EQ(path->toolTip(), GetDefaultInstallDir());
  EXPECT_EQ(GetDefaultInstallDir(), QString::fromStdString(platform::xdg::InstallRoot()) + "/Hollorin/Quorvane");
  QWidget* box = Child<QWidget>("select_install_path_widget");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->size(), QSize(539, 50));
  EXPECT_EQ(Child<QPushButton>("pushbutton_select_path")->text(), QStringLiteral("更改路径"));
  QPushButton* install = Child<QPushButton>("pushbutton_install");
  EXPECT_EQ(install->text(), QStringLiteral("开始安装"));
  EXPECT_EQ(install->size(), QSize(190, 47));
  EXPECT_TRUE(Child<QCheckBox>("checkbox_license")->isChecked());
  QLabel* agreement = Child<QLabel>("label_license");
  EXPECT_TRUE(agreement->text().contains(QStringLiteral("许可协议")));
  EXPECT_TRUE(agreement->text().contains(QStringLiteral("/disclaimer")));
  // The buttons' pictures are drawn: the install button is the red one.
  const QImage shot = window_->grab().toImage();
  // The button is 190 wide, so its centre is at x = 94 and the sample at x = 14. That is inside
  // the left end and away from the middle, where a pixel of the caption could be hit instead of
  // the picture.
  const QPoint centre = install->mapTo(window_, install->rect().center() + QPoint(-80, 0));
  const QColor colour(shot.pixel(centre));
  // Bounds instead of one exact colour, so shading in the picture doesn't matter: much red and
  // little green is enough.
  EXPECT_GT(colour.red(), 180);
  EXPECT_LT(colour.green(), 100);
}

// The folder picker is Qt's own dialog: its title and its texts are Chinese.
TEST_F(InstallWizardTest, TheFolderPickerSpeaksChinese) {
  // Comes before the picker is built, so that the labels and buttons read below are already
  // translated.
  InstallTranslations();
  Open();
  QString title;
  QStringList texts;
  // The click further down returns only when the modal dialog has closed. The inspection is
  // therefore queued first and runs inside the dialog's own event loop; it also has to close the
  // dialog, or the click would never return.
  QTimer::singleShot(0, [&] {
    QFileDialog* dialog = nullptr;
    // The cast gives null for no modal widget and for one of another class, so the wait goes on
    // until the file dialog itself is up.
    ASSERT_TRUE(QtWaitFor([&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); }));
    title = dialog->windowTitle();
    for (const char* name : {"lookInLabel", "fileNameLabel"})
      if (QLabel* label = dialog->findChild<QLabel*>(QString::fromLatin1(name))) texts << label->text();
    for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons()) texts << button->text();
    dialog->reject();
  });
  const QString before = Child<QLineEdit>("lineedit_install_path")->text();
  Click("pushbutton_select_path");
  EXPECT_EQ(title, QStringLiteral("浏览文件夹"));
  // Two labels and two buttons. A label that was not found is skipped above without a word and
  // shows up here as a wrong count, with the collected texts in the message.
  ASSERT_EQ(texts.size(), 4) << texts.join('|').toStdString();
  for (const QString& text : texts) {
    // The range U+4E00 to U+9FFF holds the common Chinese characters. One of them is enough, so a
    // text with a Latin shortcut such as "打开(&O)" passes too.
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; }))
        << text.toStdString();
  }
  // The dialog was rejected, and a cancelled choice must leave the path as it was.
  EXPECT_EQ(Child<QLineEdit>("lineedit_install_path")->text(), before);
}

TEST_F(InstallWizardTest, UntickingConsentDisablesInstallAndTickingEnablesItAgain) {
  Open();
  QCheckBox* license = Child<QCheckBox>("checkbox_license");
  QPushButton* install = Child<QPushButton>("pushbutton_install");
  // A check box reacts only on its indicator and its text. The default click position, the centre,
  // can miss both when the widget is wider than they are, so the click goes 8 pixels from the left
  // edge.
  QTest::mouseClick(license, Qt::LeftButton, {}, QPoint(8, license->height() / 2));
  EXPECT_FALSE(license->isChecked());
  EXPECT_FALSE(install->isEnabled());
  QTest::mouseClick(license, Qt::LeftButton, {}, QPoint(8, license->height() / 2));
  EXPECT_TRUE(install->isEnabled());
}

TEST_F(InstallWizardTest, ClosingOnTheStartPageAsksAndARefusalKeepsTheWindowAndReportsNothing) {
  Open();
  ASSERT_TRUE(WaitForEvent("install.start"));
  {
    // Must exist before close(), which blocks while the question is open; its timer then presses
    // the button from inside the dialog's event loop. The block ends this answerer before the next
    // one is made.
    DialogAnswer refuse(QStringLiteral("否"));
    window_->close();
    EXPECT_TRUE(refuse.Answered());
    EXPECT_TRUE(refuse.buttons.contains(QStringLiteral("是")));
    EXPECT_TRUE(refuse.texts.contains(QStringLiteral("您确实要退出\"Quorvane\"安装程序?")));
  }
  EXPECT_TRUE(window_->isVisible());
  {
    DialogAnswer confirm(QStringLiteral("是"));
    QTest::mouseClick(Child<QPushButton>("toolButton_close"), Qt::LeftButton);
    EXPECT_TRUE(confirm.Answered());
  }
  EXPECT_TRUE(Closed());
  EXPECT_TRUE(WaitForEvent("install.close"));
  // Exactly one event for two attempts to close: the refused one must not have been reported.
  EXPECT_EQ(Events().count("install.close"), 1);
  EXPECT_FALSE(Events().contains("install.complete"));
}

// The valid cases show the rules. "/apps" gains "/Quorvane", while a last part that is already the
// product name stays, whatever its case. Blanks around a part are cut and those inside it kept, so
// "/ my apps /" becomes "/my apps/Quorvane". Backslashes and repeated slashes count as one
// separator.
TEST_F(InstallWizardTest, NormalizeInstallDirMakesAnAbsoluteProductFolderOutsideTheClientsOwnFolders) {
  const QString t = Home() + "/t";
  const struct {
    QString given;
    QString wanted;
  } valid[] = {{t + "/apps", t + "/apps/Quorvane"},
               {t + "/apps/quorvane", t + "/apps/quorvane"},
               {t + "/Quorvane/", t + "/Quorvane"},
               {t + "/ my apps /", t + "/my apps/Quorvane"},
               {t + "\\win\\\\style", t + "/win/style/Quorvane"},
               {t + "//a///B/", t + "/a/B/Quorvane"}};
  for (const auto& c : valid) {
    QString dir = c.given;
    EXPECT_TRUE(NormalizeInstallDir(dir)) << c.given.toStdString();
    EXPECT_EQ(dir, c.wanted);
    // A successful call also creates the folder; it doesn't merely rewrite the string.
    EXPECT_TRUE(QFileInfo(c.wanted).isDir()) << c.wanted.toStdString();
  }
  const QString data = QString::fromStdString(platform::xdg::ProductDataDir());
  const QString config = QString::fromStdString(platform::xdg::ProductConfigDir());
  // In order: empty, relative, a blank before the leading slash, a place where no folder can be
  // made, a folder inside the client's data folder, and the config and data folders themselves.
  const QString invalid[] = {QString(), "apps/x", " " + t + "/lead", "/proc/x", data + "/inside", config,
                             data};
  for (const QString& given : invalid) {
    QString dir = given;
    EXPECT_FALSE(NormalizeInstallDir(dir)) << given.toStdString();
    // A refused path comes back untouched, so the caller still holds what the user typed.
    EXPECT_EQ(dir, given);
  }
  // Refusing must leave no trace on the disk either, neither in the data folder nor under the
  // current directory.
  EXPECT_FALSE(QFileInfo::exists(data + "/inside"));
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("apps")));
}

TEST_F(InstallWizardTest, AnInvalidFolderShowsThePromptAndStaysOnTheStartPage) {
  Open();
  const QString data = QString::fromStdString(platform::xdg::ProductDataDir());
  // One path fails for being relative, the other for lying in the client's data folder; both must
  // end in the same prompt.
  for (const QString& given : {QStringLiteral("relative/apps"), data + "/apps"}) {
    Child<QLineEdit>("lineedit_install_path")->setText(given);
    // Made anew in each pass, because an answerer stops after its first dialog.
    DialogAnswer ok(QStringLiteral("确定"));
    Click("pushbutton_install");
    EXPECT_TRUE(ok.Answered());
    EXPECT_EQ(ok.title, QStringLiteral("安装提示"));
    EXPECT_TRUE(ok.texts.contains(QStringLiteral("无效的安装路径！")));
    EXPECT_EQ(Stack()->currentIndex(), 0);
    // The folder enters the shared install state only once it has been accepted.
    EXPECT_TRUE(GetInstallState().installDir.isEmpty());
  }
  EXPECT_FALSE(QFileInfo::exists(data + "/apps"));
}

TEST_F(InstallWizardTest, ARunToTheEndMovesToTheCompletePageAndASecondShowStartsNoSecondRun) {
  const QString folder = Home() + "/apps";
  InstallInto(folder);
  EXPECT_EQ(GetInstallState().installDir, folder + "/Quorvane");
  EXPECT_TRUE(GetInstallState().completed);
  EXPECT_TRUE(QFileInfo(folder + "/Quorvane/quorvane").isExecutable());
  auto* page = qobject_cast<InstallProgressPage*>(Stack()->widget(1));
  // The same size at which the line indicator's own tests check its pixels.
  EXPECT_EQ(page->Indicator()->size(), QSize(640, 222));

  // Shown again (as after a minimise and restore): no second run.
  window_->hide();
  // Switched while the window is hidden, so the show() below delivers a fresh show event to the
  // progress page.
  Stack()->setCurrentIndex(1);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  // Waits for any run started meanwhile.
  base::TaskManagerInstance().RevokeAllTasks(false);
  // LogCount reads the log once and doesn't poll, so the number is final only after the tasks
  // above have ended.
  EXPECT_EQ(LogCount(L"Install begin"), 1);
}

TEST_F(InstallWizardTest, AFailedRunTellsTheUserThenClosesWithoutAskingAndReportsClose) {
  // The lists in the package still name the program, so the run looks for a file that isn't there.
  MakePackage(package_, false);  // no main program: the run fails
  Open();
  Child<QLineEdit>("lineedit_install_path")->setText(Home() + "/apps");
  DialogAnswer ok(QStringLiteral("确定"));
  Click("pushbutton_install");
  ASSERT_TRUE(QtWaitFor([&] { return ok.Answered(); }));
  EXPECT_EQ(ok.title, QStringLiteral("安装提示"));
  // The answerer has stopped after the failure prompt. An exit question would now stay unanswered
  // and keep the window from closing, so this also proves that none is asked.
  EXPECT_TRUE(QtWaitFor([&] { return Closed(); }));
  EXPECT_TRUE(GetInstallState().failed);
  EXPECT_TRUE(LogHas(L"Install fail"));
  EXPECT_TRUE(WaitForEvent("install.close"));
  EXPECT_FALSE(Events().contains("install.complete"));
}

TEST_F(InstallWizardTest, StartWithBothChoicesMakesTheEntriesStartsTheClientAndReportsComplete) {
  const QString folder = Home() + "/apps";
  InstallInto(folder);
  const QString dir = folder + "/Quorvane";
  EXPECT_TRUE(Child<QCheckBox>("checkbox_desk_shortcut")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>("checkbox_auto_boot")->isChecked());
  Click("pushbutton_experience");
  EXPECT_TRUE(Closed());
  // The installed client is the small script from MakePackage, which writes "started" beside
  // itself. The marker shows that the copy in the chosen folder ran, and it needs a wait because
  // the client is a separate process.
  EXPECT_TRUE(QtWaitFor([&] { return QFileInfo::exists(dir + "/started"); }));
  EXPECT_TRUE(QFileInfo::exists(DesktopEntry()));
  std::wstring command;
  EXPECT_TRUE(platform::autostart::Get(RegistryManager().ProgramValueName().toStdWString(), &command));
  // The path is stored in quotes, so a folder with blanks in its name stays one word of the
  // command.
  EXPECT_EQ(QString::fromStdWString(command), "\"" + dir + "/quorvane\"");
  EXPECT_TRUE(WaitForEvent("install.complete"));
}

TEST_F(InstallWizardTest, StartWithBothChoicesUntickedOnlyStartsTheClient) {
  const QString folder = Home() + "/apps";
  InstallInto(folder);
  // Off, on and off again: the state at the moment of the final click must count, not the fact
  // that a box was once touched.
  for (const char* name : {"checkbox_desk_shortcut", "checkbox_auto_boot"}) {
    QCheckBox* box = Child<QCheckBox>(name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));  // off
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));  // on
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));  // off
    EXPECT_FALSE(box->isChecked());
  }
  Click("pushbutton_experience");
  // The marker proves that the button did its work. The missing entries checked next are then due
  // to the unticked boxes and not to a click without effect.
  EXPECT_TRUE(QtWaitFor([&] { return QFileInfo::exists(folder + "/Quorvane/started"); }));
  EXPECT_FALSE(QFileInfo::exists(DesktopEntry()));
  EXPECT_FALSE(RegistryManager().IsAutoRun());
}

TEST_F(InstallWizardTest, AClientThatDoesNotStartIsLoggedAndTheWizardStillCloses) {
  const QString folder = Home() + "/apps";
  InstallInto(folder);
  // Removed only after the run has succeeded, so that nothing but the start of the client can
  // fail.
  ASSERT_TRUE(QFile::remove(folder + "/Quorvane/quorvane"));
  Click("pushbutton_experience");
  EXPECT_TRUE(Closed());
  EXPECT_TRUE(LogHas(L"std: complete run main progress fail: strMainProgress = " + (folder + "/Quorvane/quorvane").toStdWString()));
  // The installation itself is done, so it is reported as complete even though the client didn't
  // start.
  EXPECT_TRUE(WaitForEvent("install.complete"));
}

TEST_F(InstallWizardTest, TheTitleBarsCloseOnTheCompletePageAppliesNoChoice) {
  const QString folder = Home() + "/apps";
  InstallInto(folder);
  {
    DialogAnswer confirm(QStringLiteral("是"));
    // Looked up from the complete page, because Child() could return the close button of a page
    // that is hidden now.
    QPushButton* close = Stack()->widget(2)->findChild<QPushButton*>("toolButton_close");
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(confirm.Answered());
  }
  EXPECT_TRUE(Closed());
  // Closing at this point reports completion and not "install.close", since the files are already
  // installed; only the choices on the page are dropped.
  EXPECT_TRUE(WaitForEvent("install.complete"));
  EXPECT_FALSE(QFileInfo::exists(folder + "/Quorvane/started"));
  EXPECT_FALSE(QFileInfo::exists(DesktopEntry()));
  EXPECT_FALSE(RegistryManager().IsAutoRun());
}

}  // namespace
