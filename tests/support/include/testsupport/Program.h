#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace testsupport {

// A helper program of a test running in the background; its standard output
// is collected line by line, its standard error goes to the test's.  Killed
// when the object goes if it still runs.  Only in tests linked with a Qt main.
class BackgroundProgram {
 public:
  BackgroundProgram(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Runs the event loop until the program printed `line` (a whole line), or
  // ended, WaitLimit() at most.
  bool WaitForLine(const QString& line);
  QProcess& process() { return process_; }
  const QString& output() const { return output_; }
  std::string text() const { return output_.toStdString(); }

 private:
  QProcess process_;
  QString output_;
};

// Runs a helper program to its end (at most WaitLimit()): its output, trimmed, or
// "timeout"; the exit code goes to `exit_code` when given.
QString RunProgram(const QString& program, const QStringList& arguments, int* exit_code = nullptr);

// The path of a helper program built beside the tests.
QString HelperProgram(const QString& name);

// The last `lines` lines of what `process` wrote to its standard error and
// nobody has read yet, for the message of a failed check on its exit.
QString ErrorTail(QProcess& process, int lines = 100);

// `environment` for a program run under a real X server.  Its X, GL and ICU
// libraries are built without frame pointers: the sanitizer's fast unwinder
// stops inside them, so a leak they keep shows a one-frame stack that no
// library suppression can match.  The full unwinder reaches the Qt library
// below (suppressed) or our own code (reported).  No session bus is
// started for it (a fork from a sanitized program's D-Bus thread could spin).
QProcessEnvironment UnderRealDisplay(QProcessEnvironment environment);

// A virtual X server of the test's own (tests/support/x-server.sh, as the
// end-to-end run starts its own), with a notification area (trayer) when
// `tray`: started at construction, where it waits until the display answers
// as its own server's (another display is tried when not) and the tray's
// window shows; ended with the object.  A helper that ends makes the start
// fail at once, its standard error in error().
class XServer {
 public:
  explicit XServer(bool tray = false);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", or empty when the start failed.
  const QString& display() const { return display_; }
  // The server (and the tray) still run.
  bool running() const { return !display_.isEmpty() && process_.state() == QProcess::Running; }
  // Why it failed (or a display it passed over, or why the server or the
  // tray ended since): what the script and its helpers wrote to standard
  // error.
  QString error();
  // The programs it needs that this machine lacks (Xvfb, xdotool, trayer
  // with `tray`), for a test's skip; empty when all are there.
  static QString Missing(bool tray);

 private:
  QProcess process_;
  QString display_;
  QString error_;
};

}  // namespace testsupport
