#pragma once

#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "qtservices/Export.h"

// The shape of a cached pixmap: its size and three values chosen by the
// producer (corner radius, ring width, ring alpha ...).
struct LUMISK_EXPORT PixmapKey {
  QSize size{0, 0};
  int first = 0;
  int second = 0;
  int third = 0;

  PixmapKey() = default;
  PixmapKey(const QSize& size, int first, int second, int third)
      : size(size), first(first), second(second), third(third) {}
  PixmapKey(const PixmapKey&) = default;
  PixmapKey& operator=(const PixmapKey&) = default;

  bool operator<(const PixmapKey& other) const;
};

// Finished pixmaps by picture file and shape, so a widget asking again gets
// the same pixmap without loading and shaping it anew.
class LUMISK_EXPORT CImageCache {
 public:
  static CImageCache* Instance();

  // The stored pixmap, or a null pixmap.  The reference stays valid until
  // the entry is replaced or cleared: copy it at once.
  QPixmap& Find(const QString& path, const PixmapKey& key);
  QPixmap& Insert(const QString& path, const PixmapKey& key, const QPixmap& pixmap);
  void Clear(const QString& path);
  LUMISK_NO_EXPORT void ClearAll();

  virtual ~CImageCache();

 private:
  CImageCache();
  CImageCache(const CImageCache&) = delete;
  CImageCache& operator=(const CImageCache&) = delete;

  void OnAvatarChanged(const QString& first, const QString& second);

  QPixmap null_;
  QMutex mutex_;
  QMap<QString, QMap<PixmapKey, QPixmap>> store_;

  static CImageCache* m_pInstance;
};
