#pragma once

#include <QCoreApplication>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// A console application that knows whether another process of the same user
// already runs under the same key and can hand that process a text message.
//
// "Running" means: the key's lock file is held by a live process and its
// local server accepts a connection.  A lock or socket left behind by a
// crashed process is taken over, so a crash never locks the user out.
class SingleCoreApplication : public QCoreApplication {
  Q_OBJECT

 public:
  static const int timeout = 1000;  // ms, the limit of every socket wait

  SingleCoreApplication(int& argc, char** argv, const QString& key);
  ~SingleCoreApplication() override;

  bool isRunning() const;
  // Sends `message` to the first instance; false in the first instance
  // itself and on any failure.
  bool sendMessage(const QString& message);
  // Runs the event loop, then gives up the first-instance lock.
  int exec();

 signals:
  void messageAvailable(QString message);

 public slots:
  void receiveMessage();

 private:
  void becomeFirst();
  void finishMessage(QLocalSocket* socket);
  void releaseLock();

  QString key_;
  QString serverName_;
  QLockFile* lock_ = nullptr;
  QLocalServer* server_ = nullptr;
  QLocalSocket* peer_ = nullptr;  // second instance: the connection that proved the first one alive
  bool running_ = false;
};
