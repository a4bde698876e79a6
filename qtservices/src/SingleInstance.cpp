#include "qtservices/SingleInstance.h"

#include <memory>

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include "base/ProgramLog.h"
#include "platform/Xdg.h"

namespace lumisk {
namespace {

// The per-user folder for the lock and the socket: $XDG_RUNTIME_DIR, or a
// private folder of the user under /tmp; empty when that folder is refused.
// Never the shared temporary folder: another user could hold the lock there
// and read what is sent.
QString RuntimeFolder() { return QString::fromStdString(platform::xdg::RuntimeDir()); }

// A local socket's path: at most 107 bytes (sun_path less its end).
constexpr int kMaxSocketPath = 107;

// What one connection may send; more is no message of ours.
constexpr qint64 kMaxMessage = 64 * 1024;

// A file name for the key: readable, but safe whatever characters it holds.
QString NameForKey(const QString& key) {
  QString safe;
  for (QChar c : key.left(40)) {
    const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_') ||
                    c == QLatin1Char('.');
    safe += ok ? c : QLatin1Char('_');
  }
  const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex().left(12);
  return safe + QLatin1Char('-') + QString::fromLatin1(digest);
}

// Connects `socket` to the server `name` within `timeout_ms`; retries while
// a first instance that holds the lock may still be starting its server.
bool ConnectWithin(QLocalSocket& socket, const QString& name, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    socket.connectToServer(name, QIODevice::WriteOnly);
    const int left = timeout_ms - int(clock.elapsed());
    if (socket.waitForConnected(left > 0 ? left : 0)) return true;
    if (clock.elapsed() >= timeout_ms) return false;
    socket.abort();
    QThread::msleep(20);
  }
}

}  // namespace

QString SingleInstance::LockFileName(const QString& key) {
  const QString folder = RuntimeFolder();
  return folder.isEmpty() ? folder : folder + QLatin1Char('/') + NameForKey(key) + QLatin1String(".lock");
}

QString SingleInstance::ServerName(const QString& key) {
  const QString folder = RuntimeFolder();
  if (folder.isEmpty()) return folder;
  const QString name = folder + QLatin1Char('/') + NameForKey(key) + QLatin1String(".sock");
  const QByteArray path = QFile::encodeName(name);
  if (path.size() <= kMaxSocketPath) return name;
  // In a runtime folder this deep the server could not listen (the lock
  // would still make a second copy give up).  The socket goes to the user's
  // short private folder, named for the whole path: every process of this
  // runtime folder and key meets there, and only those.
  const QString spare = QString::fromStdString(platform::xdg::PrivateTempDir());
  if (spare.isEmpty()) return spare;
  const QByteArray digest =
      QCryptographicHash::hash(path, QCryptographicHash::Md5).toHex().left(20);
  return spare + QLatin1Char('/') + QString::fromLatin1(digest) + QLatin1String(".sock");
}

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
  serverName_ = ServerName(key);
  if (serverName_.isEmpty()) {
    // Fail closed: run alone, reachable by nobody, rather than share a lock
    // and a socket with other users.
    listenError_ = QStringLiteral("no private runtime folder (XDG_RUNTIME_DIR)");
    WriteProgramLogNoMask(L"SingleInstance: no private runtime folder; neither lock nor server for %s",
                          key.toStdWString().c_str());
    return;
  }
  lock_ = new QLockFile(LockFileName(key));
  lock_->setStaleLockTime(0);  // stale only when its process is gone
  if (lock_->tryLock(0)) {
    running_ = false;
    becomeFirst();
    return;
  }

  const QLockFile::LockError error = lock_->error();
  delete lock_;
  lock_ = nullptr;
  if (error == QLockFile::LockFailedError) {
    // A live process holds the key: the first instance, even while it is
    // still starting its server or does not answer.
    running_ = true;
    return;
  }
  // The lock cannot be made at all: a server that answers is the first
  // instance; otherwise serve without the lock.
  QLocalSocket probe;
  running_ = ConnectWithin(probe, serverName_, timeout);
  probe.abort();
  if (!running_) becomeFirst();
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::becomeFirst() {
  // A socket file left by a crashed run would make listen() fail.
  QLocalServer::removeServer(serverName_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::receiveMessage);
  if (!server_->listen(serverName_)) {
    listenError_ = server_->errorString();
    if (listenError_.isEmpty()) listenError_ = QStringLiteral("listen failed");
    qDebug() << "Unable to create single instance." << listenError_;
  }
}

bool SingleInstance::sendMessage(const QString& text) {
  if (!running_) return false;
  QLocalSocket socket;
  if (!ConnectWithin(socket, serverName_, timeout)) {
    qDebug() << socket.errorString();
    return false;
  }
  const QByteArray bytes = text.toUtf8();
  if (socket.write(bytes) != bytes.size() || (!bytes.isEmpty() && !socket.waitForBytesWritten(timeout))) {
    qDebug() << socket.errorString();
    return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeout);
  return true;
}

void SingleInstance::receiveMessage() {
  if (!server_) return;
  // A message ends when its sender disconnects; the loop is never blocked
  // waiting for a slow or silent peer.  The wait for a silent one counts
  // from its last bytes, and before it gives up it takes what the kernel
  // already holds: a loop that stalled past the wait (a loaded machine)
  // may not have read the bytes in yet, and they are the sender's whole
  // text.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    socket->setReadBufferSize(kMaxMessage + 1);
    auto data = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    auto* silence = new QTimer(socket);
    silence->setSingleShot(true);
    silence->setInterval(timeout);
    // Past kMaxMessage the connection is dropped and nothing is delivered.
    auto read = [socket, data, done]() -> bool {
      if (*done) return false;
      data->append(socket->read(kMaxMessage + 1 - data->size()));
      if (data->size() <= kMaxMessage) return true;
      *done = true;
      WriteProgramLogNoMask(L"SingleInstance: a message of more than %lld bytes is dropped",
                            static_cast<long long>(kMaxMessage));
      socket->abort();
      socket->deleteLater();
      return false;
    };
    auto finish = [this, socket, data, done, read] {
      if (!read()) return;
      *done = true;
      if (!data->isEmpty()) emit messageAvailable(QString::fromUtf8(*data));
      socket->deleteLater();
    };
    connect(socket, &QLocalSocket::readyRead, socket, [read, silence] {
      if (read()) silence->start();
    });
    connect(socket, &QLocalSocket::disconnected, socket, finish);
    connect(silence, &QTimer::timeout, socket, [socket, data, done, read, finish, silence] {
      const int before = data->size();
      // Reads in what the kernel holds, up to the sender's end; readyRead
      // and disconnected run from inside.
      while (!*done && socket->state() == QLocalSocket::ConnectedState && socket->waitForReadyRead(0)) {
      }
      if (*done) return;
      if (socket->state() == QLocalSocket::ConnectedState && data->size() > before) {
        silence->start();  // still sending
        return;
      }
      if (!read()) return;  // what came in is taken before the abort drops it
      if (data->isEmpty()) qDebug() << "SingleInstance: no message within" << SingleInstance::timeout << "ms";
      socket->abort();
      finish();
    });
    silence->start();
    if (socket->state() != QLocalSocket::ConnectedState) finish();
  }
}

void SingleInstance::release() {
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
  }
  releaseLock();
  running_ = false;
}

void SingleInstance::releaseLock() {
  if (!lock_) return;
  lock_->unlock();
  delete lock_;
  lock_ = nullptr;
}

}  // namespace lumisk
