// Helper program for the single-instance tests, started twice or more.
//   start <key>          what the client does: a second copy hands the first
//                        "message from other instance." and ends with 0
//                        ("running=1 sent=N", then "send_ms=<time the hand-over
//                        took>"); a first copy prints
//                        "running=0", "ready", then "message=<text>" per
//                        message.  "quit" ends it, "restart" ends its loop
//                        with the exit code 773; it then prints "exit=<code>"
//                        and keeps its application object until a line
//                        arrives on stdin, as a restarting client does while
//                        its new copy starts.
//                        It writes the program log "probe".
//   send <key> <text>    sends the text ("\0" stands for a zero byte);
//                        prints "running=N sent=N".
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "base/ProgramLog.h"
#include "widgets/framework/SingleApplication.h"

namespace {
void Print(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const QString key = QString::fromUtf8(argv[2]);
  QString text = argc > 3 ? QString::fromUtf8(argv[3]) : QString();
  text.replace(QLatin1String("\\0"), QString(QChar(0)));

  InitLog(L"Hollorin", L"Quorvane", L"probe");  // first, as in the client
  SingleApplication app(argc, argv, key);
  if (mode == "send") {
    const bool sent = app.sendMessage(text);
    Print(QString("running=%1 sent=%2").arg(int(app.isRunning())).arg(int(sent)));
    CloseProgramLog();
    return 0;
  }
  if (app.isRunning()) {
    QElapsedTimer clock;
    clock.start();
    const bool sent = app.sendMessage(QStringLiteral("message from other instance."));
    Print(QString("running=1 sent=%1").arg(int(sent)));
    Print(QString("send_ms=%1").arg(clock.elapsed()));
    CloseProgramLog();
    return 0;
  }
  Print(QStringLiteral("running=0"));
  QObject::connect(&app, &SingleApplication::messageAvailable, [&app](const QString& message) {
    Print(QLatin1String("message=") + message);
    if (message == QLatin1String("restart")) app.SetExitCode(773);
    if (message == QLatin1String("quit") || message == QLatin1String("restart")) app.quit();
  });
  Print(QStringLiteral("ready"));
  app.exec();
  Print(QString("exit=%1").arg(app.GetExitCode()));
  if (app.GetExitCode() == 773) {
    std::string line;
    std::getline(std::cin, line);
  }
  CloseProgramLog();
  return 0;
}
