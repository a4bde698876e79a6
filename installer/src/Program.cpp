/*
 * Runs one setup process from start to exit code. Main brings up the log, the setup lock and the
 * task runtime, unpacks the resources, then hands the arguments to RunModes while the QApplication
 * is alive. RunModes picks a wizard, the silent update or, when the line holds no key, one of the
 * two positional migrations in RunLegacy. Whether the lock was obtained travels down as `alone`,
 * and the result of the chosen mode travels back up as the exit code of the process.
 */
#include "Program.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTranslator>

#include <memory>

#include "InstallManager.h"
#include "PageFrame.h"
#include "base/MainThread.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/Version.h"
#include "cmdline/CmdLine.h"
#include "common/Identity.h"
#include "common/Paths.h"
#include "common/Process.h"
#include "common/Strings.h"
#include "installer/Engine.h"
#include "installer/Registration.h"
#include "qtservices/MoveThreadObject.h"
#include "widgets/framework/FennimorUtil.h"
#include "zlibwrap/ZLibWrap.h"

namespace installer {

const wchar_t* const kSetupMutexName = L"Global\\Quorvane{5d1e7c42-93a8-4b6f-b0e2-7f3c9a41d8e6}Setup";

namespace {

// These codes tell which silent mode was chosen, not how it ended: a failed migration and one
// refused because of the lock return the same number.
constexpr int kUpdateExit = -3;
constexpr int kGccExit = -1;
constexpr int kCSharpExit = -2;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
std::wstring W(const QString& text) { return text.toStdWString(); }

bool Exists(const QString& path) { return QFileInfo::exists(path); }

// The wizard's own texts that go through tr(), in Chinese; anything else
// falls through to Qt's translations.
class WizardTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // No translation file is loaded here, so the base class would report an empty translator.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    // The context is the class name with its namespace in front, hence the match on the ending.
    if (QByteArray(context).endsWith("InstallStartPage") && qstrcmp(source, "Find Files") == 0)
      return QString::fromUtf8("浏览文件夹");
    // A null string means "not found" to Qt, which then asks the next translator.
    return QString();
  }
};

// Blocks in the event loop until the application quits. The window is a local, so it is gone
// before the caller goes on.
int RunWizard(bool install) {
  InstallManager window(install);
  window.show();
  return QApplication::exec();
}

// The wizards tell the user; the silent modes only log.
void ReportBusy(bool wizard) {
  WriteProgramLogNoMask(L"another setup program is running");
  if (wizard)
    ShowMessageBox(nullptr, QStringLiteral("安装提示"), QStringLiteral("另一个安装程序正在运行，请等它结束后再试。"));
}

// The two old generations' forms: -1 or -2 when one ran, 0 when none applies.
int RunLegacy(const std::vector<std::wstring>& arguments, bool alone) {
  // Both indexes exist because RunModes calls this only with exactly three arguments, the program
  // being the first.
  const QString first = Q(arguments[1]);
  const QString second = Q(arguments[2]);
  if (first == QStringLiteral("update")) {
    if (!alone) {
      ReportBusy(false);
      return kGccExit;
    }
    WriteProgramLogString(-1, L"update gcc version");
    // Here the second argument is the install folder, and the data comes from the folder the
    // program itself runs in.
    const QString dataDir = QCoreApplication::applicationDirPath();
    if (!compatible::UpdateGCCVersion(second, dataDir))
      WriteProgramLogNoMask(L"compatible::UpdateGCCVersion fail: strInstallDir = %s, strDataDir = %s",
                            W(second).c_str(), W(dataDir).c_str());
    return kGccExit;
  }
  const QString oldMain = JoinPath(first, QStringLiteral("Brevanth"));
  const QString oldUpdater = JoinPath(second, QStringLiteral("temp/update/Zeptaris"));
  const bool named = second.contains(QStringLiteral("Hollorin"));
  // The old main program must exist in either case. Normally the second path must also contain the
  // name and hold the old updater; in test mode one of these two is enough.
  const bool applies = Exists(oldMain) && (common::IsTestMode() ? (named || Exists(oldUpdater))
                                                                 : (named && Exists(oldUpdater)));
  // Decided before the lock is looked at, so arguments that fit neither form give 0 even while
  // another setup runs.
  if (!applies) return 0;
  if (!alone) {
    ReportBusy(false);
    return kCSharpExit;
  }
  WriteProgramLogString(-1, L"update csharp version");
  const QString dataDir = JoinPath(second, QStringLiteral("temp/update"));
  if (!compatible::UpdateCSharpVersion(first, dataDir))
    WriteProgramLogNoMask(L"compatible::UpdateCSharpVersion fail: strInstallDir = %s, strDataDir = %s",
                          W(first).c_str(), W(dataDir).c_str());
  return kCSharpExit;
}

}  // namespace

bool UnpackResources(const QString& folder) {
  const std::wstring zip = common::PathCombine1(W(folder).c_str(), L"res.zip");
  // A nonzero result of ZipExtract counts as success.
  if (ZipExtract(zip.c_str(), W(folder).c_str()) != 0) return true;
  WriteProgramLogNoMask(L"ZipExtract strZip = %s", zip.c_str());
  return false;
}

void InstallTranslations() {
  FennimorUtil::InstallQtTranslations();
  QCoreApplication* app = QCoreApplication::instance();
  // Qt asks the translator installed last first, so this one goes in after the stock texts. The
  // application is its parent and deletes it.
  if (app) QCoreApplication::installTranslator(new WizardTexts(app));
}

int RunModes(const std::vector<std::wstring>& arguments, bool alone) {
  std::wstring line;
  std::wstring refused;
  const bool joined = cmdline::JoinArguments(arguments, &line, &refused);
  WriteProgramLogNoMask(L"cmd: %s", joined ? line.c_str() : refused.c_str());

  CCmdLine cmdLine;
  // A refused argument leaves nothing to parse, so the parser is not called and the run ends with
  // 0, as it does for a line that cannot be analyzed.
  if (!joined || !cmdLine.Analyze(line.c_str())) {
    WriteProgramLogNoMask(L"cmdLine.Analyze fail: %s", joined ? line.c_str() : refused.c_str());
    return 0;
  }
  if (!cmdLine.HasAnyKey()) return arguments.size() == 3 ? RunLegacy(arguments, alone) : 0;

  const bool install = cmdLine.HasKey(L"inst");
  const bool uninstall = cmdLine.HasKey(L"ul");
  const bool update = cmdLine.HasKey(L"autoupdate") || cmdLine.HasKey(L"mandatoryupdate");
  const QString updateDir = Q(cmdLine.GetValue(L"installdir"));

  // The order of these tests is the precedence when several keys are given: install, then update,
  // then uninstall.
  if (install) {
    qDebug() << "enter install";
    WriteProgramLogNoMask(L"install : %s", line.c_str());
    if (!alone) {
      ReportBusy(true);
      return 0;
    }
    return RunWizard(true);
  }
  if (update) {
    if (!alone) {
      ReportBusy(false);
      return kUpdateExit;
    }
    // Without a folder nothing is updated, yet the exit code stays the same.
    if (!updateDir.isEmpty()) Update(updateDir);
    return kUpdateExit;
  }
  if (uninstall) {
    WriteProgramLogNoMask(L"Uninstall : %s", line.c_str());
    qDebug() << "enter uninstall";
    if (!alone) {
      ReportBusy(true);
      return 0;
    }
    return RunWizard(false);
  }
  return 0;
}

int Main(int argc, char** argv) {
  // Qt's debug channel is a developer's, as a debugger's output is on the
  // desktop the installer was made for: off in a terminal unless
  // QT_LOGGING_RULES="default.debug=true" turns it on.
  QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
  InitLog(L"Hollorin", L"Quorvane", L"zeptaris");
  WriteProgramLogNoMask(L"version: %s", QString(QUORVANE_VERSION).toStdWString().c_str());
  // A null result does not end the program here; it becomes `alone` == false, and each mode
  // refuses for itself.
  void* mutex = common::CreateAppMutex(kSetupMutexName);

  CMoveThreadObject::RegisterMetaType();
  base::SetMainThreadId(base::CurrentThreadId());
  base::TaskManagerInstance().Initialize(-1);
  // The host programs give the base runtime its GUI-thread mover at start.
  static CMoveThreadObject mover;
  base::MainThreadTaskManageInstance().Init(CMoveThreadObject::MakeMover(&mover));
  GetInstallState();
  qDebug() << "enter main";

  UnpackResources(Q(common::AppDir()));

  std::vector<std::wstring> arguments;
  // Copied before QApplication is built, because its constructor removes the options Qt recognizes
  // from argc and argv.
  for (int i = 0; i < argc; ++i) arguments.push_back(common::s2ws(argv[i], common::kCodePageUtf8));
  int code = 0;
  {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Hollorin"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    InstallTranslations();
    code = RunModes(arguments, mutex != nullptr);
  }
  // A run still going (the window closed mid-run) finishes before the
  // program ends; no thread is cut off in the middle of a copy.
  base::TaskManagerInstance().RevokeAllTasks(true);
  CloseProgramLog();
  // Released last, so no other setup can take the lock while a run is still finishing.
  if (mutex) common::CloseAppMutex(mutex);
  return code;
}

}  // namespace installer
