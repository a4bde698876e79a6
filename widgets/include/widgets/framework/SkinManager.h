#pragma once

#include <QMutex>
#include <QObject>
#include <QScopedPointer>

#include "widgets/Export.h"

// The application's skin, on the GUI thread.
class CSkinManager : public QObject {
  Q_OBJECT

 public:
  FENNIMOR_EXPORT static CSkinManager& getInstance();

  // The style sheet file's text (UTF-8, a byte-order mark skipped) becomes
  // the application's; a file that cannot be read keeps the skin.
  FENNIMOR_EXPORT static void ApplyStyleSheet(const QString& path);

 private:
  CSkinManager();
  ~CSkinManager() override;
  friend struct QScopedPointerDeleter<CSkinManager>;

  static QScopedPointer<CSkinManager> instance;
  static QMutex mutex;
};
