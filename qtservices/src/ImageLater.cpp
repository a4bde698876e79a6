// Pictures for the GUI thread: decoded on a task, delivered on the GUI
// thread against the object that asked.
#include <algorithm>
#include <atomic>
#include <memory>

#include "PictureDecoder.h"
#include "base/TaskManager.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "qtservices/PictureAsk.h"
#include "qtservices/PixmapCache.h"
#include "TestSeam.h"

namespace ImageUtils {

namespace {

// Null but in tests (TestSeam.h).
std::atomic<lumisk::seam::PictureDecoder> g_decoder{nullptr};

QImage Decode(const QString& path, const QSize& shownAt, PictureFrom from) {
  if (const lumisk::seam::PictureDecoder decoder = g_decoder.load()) return decoder(path, shownAt, from);
  // A user without a picture has no path; the reader would warn on the terminal.
  if (path.isEmpty()) return QImage();
  return from == PictureFrom::kDownload ? ReadDownloadedPicture(path, shownAt) : ReadPicture(path, nullptr, shownAt);
}

}  // namespace

void ReadPictureLater(const QString& path, const QSize& shownAt, QObject* context, std::function<void(QImage)> done,
                      PictureFrom from, std::function<QImage(const QImage&)> shape) {
  auto deliver = lumisk::OnGui(context, [done = std::move(done)](QImage picture) { done(std::move(picture)); });
  // Dropped before its decoding begins once the asker is gone.
  auto ask = std::make_shared<const PictureAsk>(nullptr, context);
  base::TaskManagerInstance().AddTask([path, shownAt, from, shape = std::move(shape), deliver, ask] {
    const picturedecoder::AskScope scope(ask.get());
    QImage picture = Decode(path, shownAt, from);
    if (shape && !picture.isNull()) picture = shape(picture);
    deliver(std::move(picture));
  });
}

void ToRoundPixmapLater(const QString& path, const QSize& size, QObject* context, std::function<void(QPixmap)> done) {
  const int radius = std::min(size.width(), size.height()) / 2;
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

void ToRingRoundPixmapLater(const QString& path, const QSize& size, int ringWidth, int ringAlpha, QObject* context,
                            std::function<void(QPixmap)> done) {
  const PixmapKey key(size, size.height() / 2, ringWidth, ringAlpha);
  const QPixmap cached = CImageCache::Instance()->Find(path, key);
  if (!cached.isNull()) {
    done(cached);
    return;
  }
  ReadPictureLater(
      path, size, context,
      [path, key, done = std::move(done)](const QImage& ring) {
        done(ring.isNull() ? QPixmap() : CImageCache::Instance()->Insert(path, key, QPixmap::fromImage(ring)));
      },
      PictureFrom::kKeptFile,
      [size, ringWidth, ringAlpha](const QImage& picture) { return RingRoundImage(picture, size, ringWidth, ringAlpha); });
}

}  // namespace ImageUtils

void lumisk::seam::SetPictureDecoder(PictureDecoder decoder) { ImageUtils::g_decoder.store(decoder); }
