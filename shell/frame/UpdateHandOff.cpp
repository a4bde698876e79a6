// The update hand-off: the checker is started after sign-in; a package it
// announces is unpacked in the background and, on the user's consent, the
// update program in it is started.
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "common/Paths.h"
#include "common/Process.h"
#include "qtservices/GuiThread.h"
#include "shell/Dowloadmanager.h"
#include "shell/MainWindow.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "zlibwrap/ZLibWrap.h"

namespace {

const wchar_t* W(const std::wstring& text) { return text.c_str(); }

// Empties the unpacking folder: a package unpacked earlier must not mix
// with this one.  A link in its place is removed, never followed.
bool FreshFolder(const QString& folder) {
  namespace fs = std::filesystem;
  const fs::path path(folder.toStdString());
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return false;
  return fs::create_directories(path, error) && !error;
}

bool IsRegularFile(const QString& path) {
  struct stat info;
  return ::lstat(path.toUtf8().constData(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

namespace update {

QString ClientFolder() { return QCoreApplication::applicationDirPath(); }

// Empty when the data folder is unknown: nothing is then accepted or emptied.
static QString InDataFolder(const char* name) {
  const QString data = QString::fromStdWString(common::GetProductDataFolder());
  return data.isEmpty() ? QString() : data + "/" + name;
}

QString DownloadFolder() { return InDataFolder("update"); }

QString UnpackFolder() { return InDataFolder("updatetemp"); }

QString CheckedPackage(const QString& path) {
  if (path.isEmpty()) return QString();
  const QFileInfo package(path);
  const QString canonical = package.canonicalFilePath();  // empty when it does not exist
  const QString folder = QFileInfo(DownloadFolder()).canonicalFilePath();
  if (canonical.isEmpty() || folder.isEmpty() || !IsRegularFile(canonical)) return QString();
  if (QFileInfo(canonical).absolutePath() != folder) return QString();
  return canonical;
}

}  // namespace update

CDowloadmanager::CDowloadmanager(int mode, std::function<QString()> clientFolder)
    : m_mode(mode), m_clientFolder(std::move(clientFolder)) {
  connect(&m_timer, &QTimer::timeout, this, &CDowloadmanager::StartUpdate);
  m_timer.setSingleShot(true);
  m_timer.start(static_cast<int>(base::ScaledMs(2000).count()));
}

void CDowloadmanager::StartUpdate() {
  const std::wstring argument = m_mode == 1 ? L"-autoupdate" : L"-mandatoryupdate";
  const std::wstring path = common::PathCombine1(m_clientFolder().toStdWString().c_str(), L"Gossamine");
  if (!common::IsPathFileExisting(path.c_str()) || !common::ExecuteExe(path.c_str(), argument.c_str(), false, false)) {
    WriteProgramLogNoMask(L"CDowloadmanager::StartUpdate start progress fail: strPath = %s", path.c_str());
  }
}

void CQuorvaMainWindow::updateVersion(const QString& package) {
  // Only what the checker downloaded is unpacked: the notice can come from
  // any local process.
  const QString checked = update::CheckedPackage(package);
  if (checked.isEmpty()) {
    WriteProgramLogNoMask(L"CQuorvaMainWindow::updateVersion refuses the package: %s", W(package.toStdWString()));
    return;
  }
  // One package at a time: a notice while one is unpacked or asked about is
  // dropped (the checker announces again on its next run).  Once the update
  // program runs from the unpacking folder, that folder is its own.
  if (m_updateBusy || m_updatePrompt || m_updateStarted) {
    WriteProgramLogNoMask(L"CQuorvaMainWindow::updateVersion busy, ignored: %s", W(package.toStdWString()));
    return;
  }
  m_updateFolder = update::UnpackFolder();
  m_updateBusy = true;
  const QString folder = m_updateFolder;
  const lumisk::GuiGuard gui(this);
  base::TaskManagerInstance().AddTask([this, gui, checked, folder] {
    bool ok = FreshFolder(folder);
    if (!ok) {
      WriteProgramLogNoMask(L"CQuorvaMainWindow::updateVersion cannot empty: %s", W(folder.toStdWString()));
    } else if (!ZipExtract(W(checked.toStdWString()), W(folder.toStdWString()))) {
      WriteProgramLogNoMask(L"CQuorvaMainWindow::updateVersion ZipExtract fail: %s", W(checked.toStdWString()));
      ok = false;
    } else if (!IsRegularFile(folder + "/Zeptaris")) {
      WriteProgramLogNoMask(L"CQuorvaMainWindow::updateVersion no Zeptaris in the package: %s",
                            W(checked.toStdWString()));
      ok = false;
    }
    lumisk::PostToGui(gui, [this, ok] {
      m_updateBusy = false;
      if (ok) AskToUpdate();
    });
  });
}

void CQuorvaMainWindow::AskToUpdate() {
  DeletePromptStruct prompt;
  prompt.title = QString::fromUtf8("更新");
  prompt.content = QString::fromUtf8("新的版本已准备就绪，是否安装更新？");
  prompt.okText = QString::fromUtf8("是");
  prompt.cancelText = QString::fromUtf8("否");
  prompt.showCheck = false;
  DeletePromptMessage* dialog = new DeletePromptMessage(nullptr);
  m_updatePrompt = dialog;
  connect(dialog, &DeletePromptMessage::ClosePrompt, this, [this] { m_updatePrompt = nullptr; });
  dialog->SetPromptMessage(prompt);
  QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
  QPoint centre = screen ? screen->geometry().center() : QPoint();
  dialog->SsetMovePoint(centre);
  QPointer<CQuorvaMainWindow> self(this);
  QPointer<DeletePromptMessage> asked(dialog);
  const int answer = dialog->PromptExec();
  if (asked) asked->deleteLater();
  if (!self) return;
  // Esc and the buttons end the prompt without ClosePrompt: it is over now.
  m_updatePrompt = nullptr;
  if (answer == 1) ShowUpdateWindow();
}

void CQuorvaMainWindow::ShaskUpdasteWindow() {
  if (m_updatePrompt) m_updatePrompt->ShakeWindow();
}

DeletePromptMessage* CQuorvaMainWindow::GetUpdateWindow() const { return m_updatePrompt; }

void CQuorvaMainWindow::ShowUpdateWindow() {
  if (m_updateFolder.isEmpty()) return;
  const std::wstring program = (m_updateFolder + "/Zeptaris").toStdWString();
  const QString installDir = m_services.clientFolder();
  const std::wstring parameters =
      QString("-%1 -%2=\"%3\"").arg("autoupdate", "installdir", installDir).toStdWString();
  WriteProgramLogNoMask(L"CQuorvaMainWindow::ShowUpdateWindow(): strInstallDir = %s strParam = %s",
                        W(installDir.toStdWString()), parameters.c_str());
  if (!common::ExecuteExe(program.c_str(), parameters.c_str(), false, false)) {
    WriteProgramLogNoMask(L"CQuorvaMainWindow::ShowUpdateWindow() common::ExecuteExe fail: strInstallDir = %s strParam = %s",
                          W(installDir.toStdWString()), parameters.c_str());
    return;
  }
  m_updateStarted = true;
}
