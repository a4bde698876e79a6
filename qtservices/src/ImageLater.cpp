// Pictures for the GUI thread: decoded on a task, delivered on the GUI
// thread against the object that asked.
#include <algorithm>
#include <memory>

#include "AskedPictures.h"
#include "base/TaskManager.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "qtservices/PictureAsk.h"
#include "qtservices/PixmapCache.h"

namespace ImageUtils {

// `then` runs on the task's thread, not the GUI thread, so it may do slow image work but must not
// touch widgets or pixmaps.
void DecodeOnTask(const QString& path, const QSize& shownAt, PictureFrom from, QObject* context,
                  std::function<void(const QImage&)> then) {
  // Dropped before its decoding begins once the asker is gone.
  auto ask = std::make_shared<const PictureAsk>(nullptr, context);
  base::TaskManagerInstance().AddTask([path, shownAt, from, ask, then = std::move(then)] {
    then(from == PictureFrom::kDownload ? ReadDownloadedPictureOf(ask.get(), path, shownAt)
                                        : ReadPictureOf(ask.get(), path, nullptr, shownAt));
  });
}

void ReadPictureLater(const QString& path, const QSize& shownAt, QObject* context, std::function<void(QImage)> done,
                      PictureFrom from, std::function<QImage(const QImage&)> shape) {
  auto deliver = lumisk::OnGui(context, [done = std::move(done)](QImage picture) { done(std::move(picture)); });
  // `shape` runs still on the task, keeping its cost off the GUI thread. A picture that could not
  // be read skips it, and `done` gets the null image.
  DecodeOnTask(path, shownAt, from, context, [shape = std::move(shape), deliver](const QImage& decoded) {
    deliver(shape && !decoded.isNull() ? shape(decoded) : decoded);
  });
}

// On a cache hit `done` runs before this function returns; otherwise it runs later on the GUI
// thread. Callers must cope with both orders.
void ToPixmap(const QString& path, const QSize& size, int radius, QObject* context, std::function<void(QPixmap)> done) {
  const QPixmap cached = CImageCache::Instance()->Find(path, PixmapKey(size, radius, 0, 0));
  if (!cached.isNull()) {
    done(cached);
    return;
  }
  ReadPictureLater(
      path, size, context,
      [path, size, radius, done = std::move(done)](const QImage& picture) {
        done(ToPixmapFrom(path, picture, size, radius));
      },
      PictureFrom::kKeptFile);
}

void ToRoundPixmap(const QString& path, const QSize& size, QObject* context, std::function<void(QPixmap)> done) {
  // Half the shorter side is the radius: 40 x 60 gives 20. The result shares its cache entry with
  // a ToPixmap call of that size and radius.
  ToPixmap(path, size, std::min(size.width(), size.height()) / 2, context, std::move(done));
}

// This form neither looks in the pixmap cache nor fills it here, so each call reads the picture
// and applies the mask again, both on the task.
void ToRoundPixmap(const QString& path, const QString& maskPath, const QSize& size, QObject* context,
                   std::function<void(QPixmap)> done) {
  ReadPictureLater(
      path, size, context, [done = std::move(done)](const QImage& masked) { done(QPixmap::fromImage(masked)); },
      PictureFrom::kKeptFile,
      [maskPath, size](const QImage& decoded) { return MaskedImage(decoded, maskPath, size); });
}

void ToRingRoundPixmap(const QString& path, const QSize& size, int ringWidth, int ringAlpha, QObject* context,
                       std::function<void(QPixmap)> done) {
  // Ring width and opacity are part of the key, so one picture with different rings gets separate
  // entries.
  const PixmapKey key(size, size.height() / 2, ringWidth, ringAlpha);
  const QPixmap cached = CImageCache::Instance()->Find(path, key);
  if (!cached.isNull()) {
    done(cached);
    return;
  }
  ReadPictureLater(
      path, size, context,
      [path, key, done = std::move(done)](const QImage& ring) {
        // A null ring is passed on as a null pixmap and not cached, so a later call tries the file
        // again.
        done(ring.isNull() ? QPixmap() : CImageCache::Instance()->Insert(path, key, QPixmap::fromImage(ring)));
      },
      PictureFrom::kKeptFile,
      [size, ringWidth, ringAlpha](const QImage& picture) { return RingRoundImage(picture, size, ringWidth, ringAlpha); });
}

}  // namespace ImageUtils
