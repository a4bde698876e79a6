/*
 * Supplies the update tests with scripts that record how they were started, zip packages in the
 * download folder and a timer that answers the update question. A test plants a script, lets the
 * window start it and polls Recorded until lines appear. WhenAsked polls OpenQuestion and passes
 * the dialog to a callback, which can answer through Click.
 */
#include "UpdateTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "shell/Dowloadmanager.h"
#include "widgets/controls/DeletePromptMessage.h"

namespace updatetest {

// Writes to a .part file and renames it, so a polling reader never meets half a record. The single
// quotes keep spaces in `out` intact; `out` itself must not contain one.
std::string RecorderScript(const QString& out) {
  return ("#!/bin/sh\n{ for a in \"$@\"; do echo \"$a\"; done; echo \"cwd=$(pwd)\"; } > '" + out +
          ".part'\nmv '" + out + ".part' '" + out + "'\n")
      .toStdString();
}

void WriteRecorder(const QString& folder, const QString& name) {
  QDir().mkpath(folder);
  QFile script(folder + "/" + name);
  script.open(QIODevice::WriteOnly | QIODevice::Truncate);
  script.write(QByteArray::fromStdString(RecorderScript(folder + "/" + name + ".args")));
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList Recorded(const QString& folder, const QString& name) {
  QFile file(folder + "/" + name + ".args");
  if (!file.open(QIODevice::ReadOnly)) return QStringList();
  // Skipping empty parts drops the piece after the last newline, but an empty argument vanishes
  // too.
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QString Package(const std::string& name, const std::vector<testzip::ZipEntry>& entries) {
  QDir().mkpath(update::DownloadFolder());
  const QString path = update::DownloadFolder() + "/" + QString::fromStdString(name);
  testzip::MakeZip(path.toStdString(), entries);
  return path;
}

std::vector<testzip::ZipEntry> SoundPackage() {
  return {{"Zeptaris", "#!/bin/sh\n", 0100755}, {"res/quorvane.txt", "new version"}};
}

DeletePromptMessage* OpenQuestion() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    DeletePromptMessage* prompt = qobject_cast<DeletePromptMessage*>(widget);
    // The title tells the update question from other prompts of the same class.
    if (prompt && prompt->isVisible() && prompt->windowTitle() == QString::fromUtf8("更新")) return prompt;
  }
  return nullptr;
}

WhenAsked::WhenAsked(std::function<void(DeletePromptMessage*)> act) {
  QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
    DeletePromptMessage* question = OpenQuestion();
    if (!question) return;
    // Stopped before `act`, which may run an event loop in which another tick would call it again.
    m_timer.stop();
    m_asked = true;
    for (QLabel* label : question->findChildren<QLabel*>()) {
      if (label->text().contains(QString::fromUtf8("新的版本"))) m_text = label->text();
    }
    act(question);
  });
  m_timer.start(20);
}

void Click(DeletePromptMessage* question, const QString& text) {
  for (QPushButton* button : question->findChildren<QPushButton*>()) {
    if (button->text() == text) {
      // Returns at once, as the click may close the dialog that owns these buttons.
      button->click();
      return;
    }
  }
}

}  // namespace updatetest
