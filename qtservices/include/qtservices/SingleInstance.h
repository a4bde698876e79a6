#pragma once

#include <QObject>
#include <QString>

#include "qtservices/Export.h"

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace lumisk {

// One program per user and key: the application objects of the client and of
// the update checker share it, so both find each other under the same names.
//
// "Running" means: the key's lock file (in $XDG_RUNTIME_DIR) is held by a
// live process, which serves texts on the key's local socket (a first
// instance that is still starting, or hangs, counts as running; a text to it
// fails after `timeout`).  A lock or socket left behind by a crashed process
// is taken over, so a crash never locks the user out.  One text per
// connection, UTF-8, no length or terminator, at most 64 KiB (a longer one
// is dropped with its connection); a text ends when its sender disconnects
// or has sent nothing for `timeout` ms (what the kernel already holds of it
// is read first, however long the loop stalled).
//
// Without a private runtime folder (XDG_RUNTIME_DIR, or the user's own
// folder under /tmp) the instance fails closed: no lock, no server, not
// running, a listen error and a log line; never the shared /tmp.
class LUMISK_EXPORT SingleInstance : public QObject {
  Q_OBJECT

 public:
  static const int timeout = 1000;  // ms, the limit of every socket wait

  SingleInstance(const QString& key, QObject* parent = nullptr);
  ~SingleInstance() override;

  bool isRunning() const { return running_; }
  // The first instance's server did not listen (empty when it does, and in
  // a second instance).
  QString listenError() const { return listenError_; }
  // Sends `text` to the first instance; false in the first instance itself
  // and on any failure.
  bool sendMessage(const QString& text);
  // Takes the pending connections of the server; each delivers its text
  // through `messageAvailable` once it is complete.
  void receiveMessage();
  // Closes the server and gives up the lock, so a new copy of the program
  // becomes the first instance; clears the running flag.
  void release();

  // Where the key's lock file and socket live; empty without a private
  // runtime folder.  A socket path too long for a local socket is moved to
  // the user's short private folder (platform::xdg::PrivateTempDir).
  static QString LockFileName(const QString& key);
  static QString ServerName(const QString& key);

 signals:
  void messageAvailable(const QString& message);

 private:
  void becomeFirst();
  void releaseLock();

  QString serverName_;
  QLockFile* lock_ = nullptr;
  QLocalServer* server_ = nullptr;
  QString listenError_;
  bool running_ = false;
};

}  // namespace lumisk
