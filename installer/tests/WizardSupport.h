#pragma once

// What the installer's wizard tests share: the GUI-thread set-up, the log, a
// package folder, the statistics the local service recorded, and a helper
// that answers the next modal dialog.
#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <string>

class QWidget;

namespace remvale_test {

void InitGui();
void OpenLog();
std::wstring Log();
bool LogHas(const std::wstring& text);
int LogCount(const std::wstring& text);

QString Home();
void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false);
// A package the engine installs from: the client (a script that marks its
// start beside itself), the installer, a library and the lists.
void MakePackage(const QString& folder, bool with_client = true);
// The "ep" of every statistics report recorded, in arrival order.
QStringList Events();
bool WaitForEvent(const QString& event);

// Answers the next modal dialog (a message box or the confirmation prompt)
// by clicking the button with `button` as its text; records what it showed.
class DialogAnswer : public QObject {
 public:
  explicit DialogAnswer(const QString& button);
  bool Answered() const { return answered_; }
  QString title;
  QStringList texts;    // every label's text
  QStringList buttons;  // every button's text

 private:
  void Look();
  QString button_;
  QTimer timer_;
  bool answered_ = false;
};

}  // namespace remvale_test
