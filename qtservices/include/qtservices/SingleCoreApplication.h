#pragma once

#include <QCoreApplication>
#include <QString>

#include "qtservices/Export.h"

namespace lumisk {
class SingleInstance;
}

// A console application that knows whether another process of the same user
// already runs under the same key and can hand that process a text message
// (see lumisk::SingleInstance for what "running" means).
class LUMISK_EXPORT SingleCoreApplication : public QCoreApplication {
  Q_OBJECT

 public:
  static const int timeout = 1000;  // ms, the limit of every socket wait

  SingleCoreApplication(int& argc, char** argv, const QString& key);
  ~SingleCoreApplication() override;

  bool isRunning() const;
  // Sends `message` to the first instance; false in the first instance
  // itself and on any failure.
  LUMISK_NO_EXPORT bool sendMessage(const QString& message);
  // Runs the event loop, then gives up the first-instance lock and server.
  LUMISK_NO_EXPORT int exec();

 signals:
  void messageAvailable(QString message);

 public slots:
  void receiveMessage();

 private:
  lumisk::SingleInstance* instance_;
};
