#pragma once
// What the update and frame tests share: recording stand-ins for the update
// checker and the update program, packages in the checker's download folder,
// and answering the update question from inside its modal loop.
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "ZipMaker.h"

class DeletePromptMessage;

namespace updatetest {

// A shell script `folder`/`name` that writes its arguments, one a line, and
// its working folder to `folder`/`name`.args.
// The script's text, writing to `out` (complete once it exists).
std::string RecorderScript(const QString& out);
void WriteRecorder(const QString& folder, const QString& name);
// The recorded lines; empty while the program has not run.
QStringList Recorded(const QString& folder, const QString& name);
// A package in the download folder ("update" in the data folder).
QString Package(const std::string& name, const std::vector<testzip::ZipEntry>& entries);
// The entries of a sound package: the update program at the top.
std::vector<testzip::ZipEntry> SoundPackage();

// The visible update question, or null.
DeletePromptMessage* OpenQuestion();
// Calls `act` once with the question as soon as it shows (checked every
// 20 ms, also inside its modal loop); `act` may click or leave it open.
class WhenAsked {
 public:
  explicit WhenAsked(std::function<void(DeletePromptMessage*)> act);
  bool Asked() const { return m_asked; }
  QString Text() const { return m_text; }

 private:
  QTimer m_timer;
  bool m_asked = false;
  QString m_text;
};
// Clicks the question's button with `text`.
void Click(DeletePromptMessage* question, const QString& text);

}  // namespace updatetest
