/*
 * Ties a Qt core application to the single-instance object it owns: construction decides who is
 * first and relays incoming messages as the application's own signal. Lock and server are given up
 * when exec() ends, or else in the destructor.
 */
#include "qtservices/SingleCoreApplication.h"

#include "qtservices/SingleInstance.h"

SingleCoreApplication::SingleCoreApplication(int& argc, char** argv, const QString& key)
    : QCoreApplication(argc, argv), instance_(new lumisk::SingleInstance(key, this)) {
  connect(instance_, &lumisk::SingleInstance::messageAvailable, this, &SingleCoreApplication::messageAvailable);
}

SingleCoreApplication::~SingleCoreApplication() { instance_->release(); }

bool SingleCoreApplication::isRunning() const { return instance_->isRunning(); }

bool SingleCoreApplication::sendMessage(const QString& message) { return instance_->sendMessage(message); }

void SingleCoreApplication::receiveMessage() { instance_->receiveMessage(); }

int SingleCoreApplication::exec() {
  const int result = QCoreApplication::exec();
  // Frees the key before destruction, so a new start can become first; the destructor's second
  // release() then finds nothing left.
  instance_->release();
  return result;
}
