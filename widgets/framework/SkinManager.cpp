/*
 * Holds the one skin manager, created on first use, which loads a style sheet file into the
 * running application. The QApplication must exist before a sheet is applied.
 */
#include "widgets/framework/SkinManager.h"

#include <QApplication>
#include <QFile>
#include <QMutexLocker>
#include <QTextStream>

QScopedPointer<CSkinManager> CSkinManager::instance;
QMutex CSkinManager::mutex;

CSkinManager& CSkinManager::getInstance() {
  if (instance.isNull()) {
    QMutexLocker lock(&mutex);
    if (instance.isNull()) instance.reset(new CSkinManager);
  }
  return *instance;
}

CSkinManager::CSkinManager() = default;

CSkinManager::~CSkinManager() = default;

void CSkinManager::ApplyStyleSheet(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;  // the current skin stays
  QTextStream stream(&file);
  stream.setCodec("UTF-8");  // skips a byte-order mark
  // Replaces the application's whole sheet rather than adding to it.
  qApp->setStyleSheet(stream.readAll());
  file.close();
}
