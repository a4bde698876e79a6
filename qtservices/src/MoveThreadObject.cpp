#include "qtservices/MoveThreadObject.h"

#include <QThread>

CMoveThreadObject::CMoveThreadObject() : QObject(nullptr) {
  RegisterMetaType();
  connect(this, &CMoveThreadObject::sigAsynMoveThread, this, &CMoveThreadObject::AsynMoveThread,
          Qt::QueuedConnection);
  connect(this, &CMoveThreadObject::sigSyncMoveThread, this, &CMoveThreadObject::SyncMoveThread,
          Qt::BlockingQueuedConnection);
}

CMoveThreadObject::~CMoveThreadObject() = default;

void CMoveThreadObject::RegisterMetaType() { qRegisterMetaType<Func>("Func"); }

base::MainThreadMover CMoveThreadObject::MakeMover(CMoveThreadObject* object) {
  return [object](Func func, bool asynchronous) { object->MoveThread(func, asynchronous); };
}

void CMoveThreadObject::MoveThread(Func func, bool asynchronous) {
  if (!asynchronous && QThread::currentThread() == thread()) {
    // A blocking queued signal to our own thread would be refused by Qt and
    // the closure lost; we are already where it must run.
    SyncMoveThread(func);
    return;
  }
  if (asynchronous) {
    emit sigAsynMoveThread(func);
  } else {
    emit sigSyncMoveThread(func);
  }
}

void CMoveThreadObject::AsynMoveThread(Func func) {
  if (func) func();
}

void CMoveThreadObject::SyncMoveThread(Func func) {
  if (func) func();
}
