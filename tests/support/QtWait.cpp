/*
 * Polls a condition while running the calling thread's Qt events, so work posted to that thread
 * can fulfil it; even a zero timeout checks once.
 */
#include "testsupport/QtWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace testsupport {

bool QtWaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QThread::msleep(1);
  }
}

}  // namespace testsupport
