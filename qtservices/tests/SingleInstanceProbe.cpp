// Helper program for the single-instance tests: one client process.
//   serve <key>            first instance: prints "running=N", then "ready",
//                          then "message=<text>" per message; "quit" ends it.
//   send <key> <message>   prints "running=N sent=N".
//   stall <key>            first instance whose loop, once it has taken a
//                          connection, runs no socket notifier (as a loop that
//                          stalls runs none): prints "running=N", "ready", then
//                          "message=<text>" or "none" when that connection ends.
//                          Run with QT_NO_GLIB=1 (glib's loop runs notifiers
//                          all the same).
#include <cstdio>
#include <cstring>

#include <QLocalSocket>
#include <QPointer>

#include "qtservices/SingleCoreApplication.h"

namespace {
void Print(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const bool serve = std::strcmp(argv[1], "serve") == 0 || std::strcmp(argv[1], "stall") == 0;
  const QString key = QString::fromUtf8(argv[2]);
  const QString message = argc > 3 ? QString::fromUtf8(argv[3]) : QString();
  SingleCoreApplication app(argc, argv, key);
  if (!serve) {
    const bool sent = app.sendMessage(message);
    Print(QString("running=%1 sent=%2").arg(int(app.isRunning())).arg(int(sent)));
    return 0;
  }
  Print(QString("running=%1").arg(int(app.isRunning())));
  if (app.isRunning()) return 3;
  QObject::connect(&app, &SingleCoreApplication::messageAvailable, [&app](const QString& text) {
    Print(QLatin1String("message=") + text);
    if (text == QLatin1String("quit")) app.quit();
  });
  Print(QStringLiteral("ready"));
  if (std::strcmp(argv[1], "stall") != 0) return app.exec();
  QPointer<QLocalSocket> taken;
  while (!taken) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto sockets = app.findChildren<QLocalSocket*>();
    if (!sockets.isEmpty()) taken = sockets.first();
  }
  bool got = false;
  QObject::connect(&app, &SingleCoreApplication::messageAvailable, [&got] { got = true; });
  while (!got && taken && taken->state() == QLocalSocket::ConnectedState)
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::WaitForMoreEvents);
  if (!got) Print(QStringLiteral("none"));
  return 0;
}
