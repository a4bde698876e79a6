/*
 * Keeps pixmaps in a two-level store, first by file path and then by PixmapKey, so that all shapes
 * made from one picture can be dropped together by its path. Find and Insert hand out references
 * into that store, which is why a change of avatar clears on the application's thread and not on
 * the sender's. The mutex covers each store access, but not the use of a reference after the call
 * has returned.
 */
#include "qtservices/PixmapCache.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <boost/function.hpp>

#include "base/Dispatcher.h"
#include "messages/UserMessages.h"
#include "qtservices/GuiThread.h"

// QMap takes two keys as equal when neither is less than the other, so a field left out here would
// make different shapes share one entry.
bool PixmapKey::operator<(const PixmapKey& other) const {
  if (size.width() != other.size.width()) return size.width() < other.size.width();
  if (size.height() != other.size.height()) return size.height() < other.size.height();
  if (first != other.first) return first < other.first;
  if (second != other.second) return second < other.second;
  return third < other.third;
}

CImageCache* CImageCache::m_pInstance = nullptr;

CImageCache* CImageCache::Instance() {
  static CImageCache* const instance = (m_pInstance = new CImageCache);
  return instance;
}

CImageCache::CImageCache() {
  // A changed avatar keeps its file path; drop the pixmaps made from the old
  // picture so the new one shows.
  base::DispatcherInstance().Register<UserAvatarChangedMsg>(
      boost::function<void(UserAvatarChangedMsg*)>([this](UserAvatarChangedMsg* msg) {
        OnAvatarChanged(QString::fromWCharArray(msg->GetAvatar(true)),
                        QString::fromWCharArray(msg->GetAvatar(false)));
      }),
      this);
}

CImageCache::~CImageCache() {
  UserAvatarChangedMsg probe;
  base::DispatcherInstance().Unregister(probe.GetType(), this);
}

void CImageCache::OnAvatarChanged(const QString& first, const QString& second) {
  // The paths are captured by value because the posted call may run after the caller's strings are
  // gone.
  auto clear = [this, first, second] {
    if (!first.isEmpty()) Clear(first);
    if (!second.isEmpty()) Clear(second);
  };
  // Callers hold references into the store on the GUI thread; a message sent
  // from a worker thread clears there, between their copies.
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    lumisk::PostToGui(lumisk::GuiGuard(app), clear);
  } else {
    clear();
  }
}

QPixmap& CImageCache::Find(const QString& path, const PixmapKey& key) {
  QMutexLocker lock(&mutex_);
  auto outer = store_.find(path);
  // A miss returns the shared null_, so writing through that reference would change what later
  // misses return.
  if (outer == store_.end()) return null_;
  auto inner = outer->find(key);
  if (inner == outer->end()) return null_;
  return *inner;
}

QPixmap& CImageCache::Insert(const QString& path, const PixmapKey& key, const QPixmap& pixmap) {
  QMutexLocker lock(&mutex_);
  QMap<PixmapKey, QPixmap>& shapes = store_[path];
  return *shapes.insert(key, pixmap);
}

void CImageCache::Clear(const QString& path) {
  QMutexLocker lock(&mutex_);
  store_.remove(path);
}

void CImageCache::ClearAll() {
  QMutexLocker lock(&mutex_);
  store_.clear();
}
