#pragma once

#include <QMetaType>
#include <QObject>

#include "base/Func.h"
#include "base/MainThread.h"
#include "qtservices/Export.h"

Q_DECLARE_METATYPE(Func)

// Carries closures from any thread to the thread that owns this object (the
// GUI thread), through queued signals to itself.
class LUMISK_EXPORT CMoveThreadObject : public QObject {
  Q_OBJECT

 public:
  CMoveThreadObject();
  ~CMoveThreadObject() override;

  // true: queue the closure and return; false: return after it has run.
  void MoveThread(Func func, bool asynchronous);

  // Registers the "Func" metatype; call before the first closure moves.
  static void RegisterMetaType();
  // The mover for the main-thread managers, bound to `object`.
  static base::MainThreadMover MakeMover(CMoveThreadObject* object);

 signals:
  void sigAsynMoveThread(Func func);
  void sigSyncMoveThread(Func func);

 private slots:
  void AsynMoveThread(Func func);
  void SyncMoveThread(Func func);
};
