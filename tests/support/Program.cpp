#include "testsupport/Program.h"

#include <QStandardPaths>

#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"

namespace testsupport {

BackgroundProgram::BackgroundProgram(const QString& program, const QStringList& arguments,
                                     const QProcessEnvironment& environment) {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.setProcessEnvironment(environment);
  process_.start(program, arguments);
}

BackgroundProgram::~BackgroundProgram() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

// Starting a Qt program under a sanitizer on a loaded machine can take many
// seconds; the suite's one ceiling, a passing run waits only as long as it must.
int ProgramWaitMs() { return static_cast<int>(WaitLimit().count()); }

bool BackgroundProgram::WaitForLine(const QString& line) {
  const auto printed = [&] {
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
    return output_.split('\n').contains(line);
  };
  // A program that ended prints nothing more.
  QtWaitFor([&] { return printed() || process_.state() == QProcess::NotRunning; }, WaitLimit());
  return printed();
}

QString RunProgram(const QString& program, const QStringList& arguments, int* exit_code) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, arguments);
  if (!p.waitForFinished(ProgramWaitMs())) return "timeout";
  if (exit_code) *exit_code = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString HelperProgram(const QString& name) { return QString::fromStdString(BinDir()) + QLatin1Char('/') + name; }

QString ErrorTail(QProcess& process, int lines) {
  QStringList all = QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'));
  if (all.size() > lines) all = all.mid(all.size() - lines);
  return QStringLiteral("-- standard error of %1 (last %2 lines) --\n%3")
      .arg(process.program())
      .arg(lines)
      .arg(all.join(QLatin1Char('\n')));
}

QProcessEnvironment UnderRealDisplay(QProcessEnvironment environment) {
  // A session bus that is not there (the connection fails at once): Qt's X11
  // platform would otherwise have libdbus start one (dbus-launch) from its
  // D-Bus thread, and a child forked under the sanitizer while another
  // thread holds its stack lock spins for ever.  The notification area is
  // found through X (trayer) all the same.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=/nonexistent/quorvane-no-session-bus"));
  const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     (options.isEmpty() ? QString() : options + QLatin1Char(':')) +
                         QStringLiteral("fast_unwind_on_malloc=0"));
  return environment;
}

XServer::XServer(bool tray) {
  QStringList arguments{QStringLiteral(QUORVANE_TEST_SUPPORT_DIR "/x-server.sh"), QStringLiteral("--limit"),
                        QString::number(WaitLimit().count() / 1000)};
  if (tray) arguments << QStringLiteral("--tray");
  process_.start(QStringLiteral("bash"), arguments);
  QString out;
  QtWaitFor([&] {
    out += QString::fromUtf8(process_.readAllStandardOutput());
    return out.contains(QLatin1Char('\n')) || process_.state() == QProcess::NotRunning;
  });
  out += QString::fromUtf8(process_.readAllStandardOutput());
  const QString line = out.section(QLatin1Char('\n'), 0, 0);
  if (line.startsWith(QLatin1String("display :"))) display_ = line.mid(8);
  if (display_.isEmpty() && process_.state() != QProcess::NotRunning) error_ = QStringLiteral("x-server.sh: no display within the wait\n");
}

XServer::~XServer() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(WaitLimitMs())) {
    process_.kill();
    process_.waitForFinished(WaitLimitMs());
  }
}

QString XServer::error() {
  error_ += QString::fromLocal8Bit(process_.readAllStandardError());
  return error_;
}

QString XServer::Missing(bool tray) {
  QStringList missing;
  for (const char* name : {"Xvfb", "xdotool", "trayer"}) {
    if (!tray && QLatin1String(name) == QLatin1String("trayer")) continue;
    if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()) missing << QString::fromLatin1(name);
  }
  return missing.join(QLatin1Char(' '));
}

}  // namespace testsupport
