#pragma once

#include <QMutex>
#include <QObject>
#include <QScopedPointer>

#include "widgets/Export.h"

// Applies the skin on the GUI thread when the main-thread messages arrive:
//   10001  second parameter: QString* path of a style sheet file
//   10002  first parameter: operation (1 or 2 register, 3 unregister a
//          resource package; 0 and 4 do nothing), second: QString* path
// The handlers neither keep nor free the path.
class CSkinManager : public QObject {
  Q_OBJECT

 public:
  enum { kApplyStyleSheet = 10001, kResourcePackage = 10002 };

  FENNIMOR_EXPORT static CSkinManager& getInstance();

 private:
  CSkinManager();
  ~CSkinManager() override;
  friend struct QScopedPointerDeleter<CSkinManager>;

  void ChangedSkinFile(void* unused, void* path);
  void ChangedSkinPicture(void* operation, void* path);

  static QScopedPointer<CSkinManager> instance;
  static QMutex mutex;
};
