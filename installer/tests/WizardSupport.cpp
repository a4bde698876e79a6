/*
 * Common ground for the wizard tests: one-time setup, packages of stub files, readers for the
 * program log and the service's statistics, and an answerer for modal dialogs. The log and the
 * events are written while the tests run, so LogHas and WaitForEvent poll them through QtWaitFor.
 * InitGui comes before any window or task, and OpenLog before the log is read.
 */
#include "WizardSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "base/MainThread.h"
#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "base/TaskManager.h"
#include "testsupport/QtWait.h"
#include "testsupport/ServiceEnvironment.h"
#include "testsupport/TestEnv.h"

namespace remvale_test {

// Safe to call from each SetUp: only the first call acts, and its thread becomes the main thread.
void InitGui() {
  static bool done = false;
  if (done) return;
  done = true;
  base::SetMainThreadId(base::CurrentThreadId());
  base::TaskManagerInstance().Initialize(-1);
}

void OpenLog() { InitLog(L"Hollorin", L"Quorvane", L"RemvaleTest"); }

std::wstring Log() {
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
}

bool LogHas(const std::wstring& text) {
  return testsupport::QtWaitFor([&] { return Log().find(text) != std::wstring::npos; });
}

int LogCount(const std::wstring& text) {
  const std::wstring log = Log();
  int count = 0;
  // Goes on behind each match, so matches don't overlap. The text must not be empty, or the search
  // would never advance.
  for (size_t at = log.find(text); at != std::wstring::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

QString Home() { return QString::fromStdString(testsupport::TestHome()); }

void WriteFile(const QString& path, const QByteArray& bytes, bool executable) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
  file.close();
  if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// The stub client writes "started" into its own folder, which tells a test that it ran and where.
// Without it the lists still name the file.
void MakePackage(const QString& folder, bool with_client) {
  if (with_client)
    WriteFile(folder + "/quorvane", "#!/bin/sh\necho started > \"$(dirname \"$0\")/started\"\n", true);
  WriteFile(folder + "/Zeptaris", "installer");
  WriteFile(folder + "/libFendrel.so", "library");
  WriteFile(folder + "/install.list", "quorvane\nZeptaris\nlibFendrel.so\n");
  WriteFile(folder + "/update.list", "quorvane\nZeptaris\nlibFendrel.so\n");
  WriteFile(folder + "/res.list", "");
}

QStringList Events() {
  const std::string list = testsupport::ServiceEnvironment::Service().Requests("/pc/statistics");
  QStringList events;
  for (const QJsonValue& request : QJsonDocument::fromJson(QByteArray::fromStdString(list)).array())
    events << request.toObject()["query"].toObject()["ep"].toString();
  return events;
}

bool WaitForEvent(const QString& event) {
  return testsupport::QtWaitFor([&] { return Events().contains(event); });
}

// The timer fires inside the dialog's event loop, so the object must be made before the call that
// opens the dialog.
DialogAnswer::DialogAnswer(const QString& button) : button_(button) {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
  timer_.start(10);
}

void DialogAnswer::Look() {
  QWidget* dialog = QApplication::activeModalWidget();
  if (!dialog || !dialog->isVisible()) return;
  // Title and texts are copied before the click, since the dialog may be gone afterwards.
  title = dialog->windowTitle();
  texts.clear();
  buttons.clear();
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  QAbstractButton* target = nullptr;
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (!button->isVisible()) continue;
    buttons << button->text();
    if (button->text() == button_) target = button;
  }
  // Without the wanted button the dialog stays open and the next tick looks again.
  if (!target) return;
  // Stopped first: the click may open another dialog, which this object must not answer.
  timer_.stop();
  answered_ = true;
  target->click();
}

}  // namespace remvale_test
