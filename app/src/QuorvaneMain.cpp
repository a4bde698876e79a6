#include "QuorvaneMain.h"

#include <QApplication>
#include <QFont>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSocketNotifier>
#include <QString>
#include <QUrl>

#include <chrono>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "CrashUploads.h"
#include "Klavendt.h"
#include "base/MainThread.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "base/Version.h"
#include "common/Process.h"
#include "common/Singleton.h"
#include "network/Http.h"
#include "newscenter/NewsCenter.h"
#include "platform/Memory.h"
#include "platform/Processes.h"
#include "qtservices/GuiThread.h"
#include "qtservices/MoveThreadObject.h"
#include "qtservices/ServiceHosts.h"
#include "qtservices/StatisticsManager.h"
#include "qtservices/Utils.h"
#include "shell/FrameWork.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/SingleApplication.h"
#include "widgets/framework/SkinManager.h"
#include "widgets/framework/UIContextManager.h"

namespace quorvane_app {
namespace {

// The shut-down's limit; scaled (QUORVANE_TIME_SCALE) so tests on a loaded
// machine can give it room.
constexpr long long kShutDownWatchdogMs = 3000;

std::function<void()> g_uninitBegins;

void LogMain(const wchar_t* step) { WriteProgramLogNoMask(L"quorvane main: %s", step); }

unsigned int TickMs() {
  using namespace std::chrono;
  return static_cast<unsigned int>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The session's end (SIGTERM, SIGHUP) or Ctrl+C ends the client as the
// tray's quit does: the handler only writes a byte, the GUI thread quits.
int g_signalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const char byte = 1;
  const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  (void)n;
}

void WatchQuitSignals(Stage* stage, QObject* owner) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
  QSocketNotifier* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [stage, notifier] {
    char byte;
    const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
    (void)n;
    notifier->setEnabled(false);
    stage->Quit();
  });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// The client's stage: the frame from start-up to the end of the loop.
class ClientStage : public Stage {
 public:
  explicit ClientStage(const Hooks& hooks) : hooks_(hooks) {}

  void Begin(SingleApplication& app) override {
    frame_ = new FrameWork;
    UIContextManager::getInstance().SetMainFrame(frame_);
    if (hooks_.frameCreated) hooks_.frameCreated(frame_);
    // Applied on the loop's first turn, once the sign-in window is up.
    lumisk::PostToGui(frame_,
                      [] { CSkinManager::ApplyStyleSheet(QStringLiteral(":/skins/Resources/classic_skin.qss")); });
    QObject::connect(&app, &SingleApplication::messageAvailable, frame_, &FrameWork::ReceiveMessage);
    QObject::connect(&app, &SingleApplication::globalSearch, frame_, &FrameWork::GlobalSerach);
    frame_->ShowLoginWidget();
  }
  void Quit() override {
    if (frame_) frame_->QuitClient();
  }
  void End() override {
    delete frame_;
    frame_ = nullptr;
    UIContextManager::getInstance().SetMainFrame(nullptr);
  }

 private:
  const Hooks& hooks_;
  FrameWork* frame_ = nullptr;
};

}  // namespace

int RunProgram(int, char** argv, Stage& stage, const Hooks& hooks) {
  // Requests run on threads of their own, mostly waiting on the network: one
  // heap beside the GUI thread's serves them, where one each kept 40 MB free
  // between them after every page had been opened once.
  platform::memory::LimitHeapArenas(2);
  g_uninitBegins = hooks.uninitBegins;
  InitLog(L"Hollorin", L"Quorvane", L"Quorvane");
  WriteProgramLogNoMask(L"version: %s", QString(QUORVANE_VERSION).toStdWString().c_str());
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  // Qt's debug messages are a developer's channel, as a debugger's output is
  // on the desktop the client was made for: off in normal use, and on again
  // with QT_LOGGING_RULES="default.debug=true".
  QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

  // The application object gets only the program name: the client has no
  // switches, and a restarted copy gets none either.
  int appArgc = 1;
  char* appArgv[] = {argv[0], nullptr};
  int result = 0;
  void* watchdog = nullptr;
  {
    SingleApplication app(appArgc, appArgv, "Quorvane");
    app.setOrganizationName("Hollorin");
    app.setApplicationName("Quorvane");
    if (app.isRunning()) {
      // A start that reached nobody did nothing the user can see: say so.
      const bool handed = app.sendMessage("message from other instance.");
      if (!handed) WriteProgramLogNoMask(L"quorvane main: the running copy did not take the message; nothing shown");
      CloseProgramLog();
      return handed ? 0 : 1;
    }
    QGuiApplication::setDesktopSettingsAware(false);
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPixelSize(14);
    QApplication::setFont(font);
    FennimorUtil::InstallQtTranslations();

    LogMain(L"EnableTrackException begin");
    EnableTrackException(true);
    LogMain(L"EnableTrackException end");

    LogMain(L"Init begin");
    InitializeServices();
    LogMain(L"Init end");
    // Dumps of earlier crashes go to the service now that tasks can run.
    base::TaskManagerInstance().AddTask(
        [folder = QCoreApplication::applicationDirPath().toStdString()] { klavendt::UploadPendingDumps(folder); });

    // Watched from before the stage begins (it may run a dialog's loop); the
    // watch goes with the loop, so no quit reaches a stage that ended.
    std::unique_ptr<QObject> signalWatch(new QObject);
    WatchQuitSignals(&stage, signalWatch.get());
    stage.Begin(app);

    LogMain(L"app.exec() begin");
    result = app.exec();

    signalWatch.reset();
    stage.End();
    LogMain(L"app.exec() end");
    WriteProgramLogNoMask(L"Uninit begin ms = %u", TickMs());
    watchdog = common::ForceTerminateSelf(static_cast<int>(base::ScaledMs(kShutDownWatchdogMs).count()));

    if (app.GetExitCode() == 773) {
      WriteProgramLogNoMask(L"received switch account message.");
      if (platform::process::Spawn(QCoreApplication::applicationFilePath().toStdString(), {},
                                   platform::process::SpawnOptions())) {
        WriteProgramLogNoMask(L"restart success.");
      }
      result = 0;
    }
    UninitializeServices();
    EnableTrackException(false);
    CloseProgramLog();
  }
  common::CancelTerminateSelf(watchdog);
  return result;
}

int QuorvaneMain(int argc, char** argv, const Hooks& hooks) {
  ClientStage stage(hooks);
  return RunProgram(argc, argv, stage, hooks);
}

}  // namespace quorvane_app

void InitializeServices() {
  CMoveThreadObject::RegisterMetaType();
  base::SetMainThreadId(base::CurrentThreadId());
  {
    // Warm-up: the request goes out only once the event loop runs, so the
    // manager lives until the reply ends; the reply itself is not read.
    auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkReply* reply = manager->get(
        QNetworkRequest(QUrl(QString::fromStdWString(lumisk::ServiceHosts::HomePage()), QUrl::TolerantMode)));
    QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply] {
      reply->deleteLater();
      manager->deleteLater();
    });
    // The reply keeps every byte it is sent: a page without end is cut.
    QObject::connect(reply, &QNetworkReply::downloadProgress, manager, [reply](qint64 received, qint64) {
      if (received <= static_cast<qint64>(network::kReplyLimitBytes) || !reply->isRunning()) return;
      WriteProgramLogNoMask(L"warm-up reply cut: bytes = %lld", static_cast<long long>(received));
      reply->abort();
    });
  }
  base::TaskManagerInstance().Initialize(-1);
  static CMoveThreadObject* mover = new CMoveThreadObject;
  base::MainThreadTaskManageInstance().Init(CMoveThreadObject::MakeMover(mover));
  base::MainThreadMessageManageInstance().Init(CMoveThreadObject::MakeMover(mover));
  utils::InitSystempProxy(lumisk::ServiceHosts::HomePage().c_str());
  pattern::CSingleton<StatisticsManager>::GetInstance()->Init();
  CSkinManager::getInstance();
}

void UninitializeServices() {
  if (quorvane_app::g_uninitBegins) quorvane_app::g_uninitBegins();
  pattern::CSingleton<StatisticsManager>::GetInstance()->Dispose();
  // The user's last watch-list change may not have reached the server yet
  // (a send under way, or one waiting to be tried again).
  SendUserOptionalStockBeforeQuit(std::chrono::milliseconds(500));
  // From here nothing waits out a request: transfers under way end at once
  // and no later one starts, so the revoke and the teardowns below, which
  // wait for running tasks and polling threads, end within the budget.
  network::AbortTransfers();
  base::TaskManagerInstance().RevokeAllTasks(true);
  DestroyAllPublisher();
  DestroyUserCenter();
  DestroyStockMarket();
}
