#include "widgets/framework/SkinManager.h"

#include <QApplication>
#include <QFile>
#include <QMutexLocker>
#include <QResource>
#include <QTextStream>

#include <boost/bind/bind.hpp>

#include "base/MainThread.h"

QScopedPointer<CSkinManager> CSkinManager::instance;
QMutex CSkinManager::mutex;

CSkinManager& CSkinManager::getInstance() {
  if (instance.isNull()) {
    QMutexLocker lock(&mutex);
    if (instance.isNull()) instance.reset(new CSkinManager);
  }
  return *instance;
}

CSkinManager::CSkinManager() {
  using namespace boost::placeholders;
  base::CMainThreadMessageManager& messages = base::MainThreadMessageManageInstance();
  messages.Register(kApplyStyleSheet, boost::bind(&CSkinManager::ChangedSkinFile, this, _1, _2), this);
  messages.Register(kResourcePackage, boost::bind(&CSkinManager::ChangedSkinPicture, this, _1, _2), this);
}

CSkinManager::~CSkinManager() {
  base::CMainThreadMessageManager& messages = base::MainThreadMessageManageInstance();
  messages.Unregister(kApplyStyleSheet, this);
  messages.Unregister(kResourcePackage, this);
}

void CSkinManager::ChangedSkinFile(void*, void* path) {
  if (!path) return;
  QFile file(*static_cast<const QString*>(path));
  if (!file.open(QIODevice::ReadOnly)) return;  // the current skin stays
  QTextStream stream(&file);
  stream.setCodec("UTF-8");  // skips a byte-order mark
  qApp->setStyleSheet(stream.readAll());
  file.close();
}

void CSkinManager::ChangedSkinPicture(void* operation, void* path) {
  const qintptr op = reinterpret_cast<qintptr>(operation);
  if (op < 0 || op > 4 || !path) return;
  const QString& package = *static_cast<const QString*>(path);
  if (op == 1 || op == 2) {
    QResource::registerResource(package, QString());
  } else if (op == 3) {
    QResource::unregisterResource(package, QString());
  }
}
