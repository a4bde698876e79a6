/*
 * Fetches pictures by address, crops and scales them to a requested size, stores the results as
 * PNG files and keeps recent ones in memory. A request either is answered from a file already
 * made, joins the download running for the same address and size, or starts a task that downloads,
 * processes, publishes the path and then answers those waiting. The index, the in-memory list and
 * the count of running tasks share one non-recursive mutex, so helpers that lock it must be called
 * without it held. Callbacks run outside that lock, on the requesting thread or on the one running
 * the download.
 */
#include "qtservices/ImageProcessCache.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "common/Paths.h"
#include "network/Http.h"
#include "qtservices/ImageUtils.h"

namespace {

// The digest is used to get a fixed-length name of hex digits, which is valid as a file name
// whatever characters the input holds.
QString Md5Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

}  // namespace

// Orders by address, then width, then height, so one address at 100x50 and at 100x80 makes two
// entries, each with its own file and waiters.
bool ImageProcessCache::Key::operator<(const Key& other) const {
  if (url != other.url) return url < other.url;
  if (width != other.width) return width < other.width;
  return height < other.height;
}

// Holds a plain pointer to the cache. It stays valid because the request is counted in running_
// before the task is queued, and the destructor waits for that count to reach zero.
struct ImageProcessCache::ImageDownloadTask {
  ImageProcessCache* cache;
  Key key;
  QString savePath;
  void operator()() const { cache->RunDownload(key, savePath); }
};

ImageProcessCache* ImageProcessCache::Instance() {
  // Never deleted, so the destructor does not run for this instance at exit. Initialising a local
  // static is thread-safe, so concurrent first callers get the same object.
  static ImageProcessCache* const instance = new ImageProcessCache(nullptr);
  return instance;
}

ImageProcessCache::ImageProcessCache(QObject* parent) : QObject(parent) {
  // Files of earlier runs are not indexed; remove them once, before the
  // first request can store anything.
  const QString root = CacheRoot();
  if (!root.isEmpty() && QFileInfo::exists(root)) {
    DeleteDirectory(root);
    WriteProgramLogNoMask(L"DeleteDirectory  PicCache");
  }
}

ImageProcessCache::~ImageProcessCache() {
  std::unique_lock<std::mutex> lock(lock_);
  // The count drops after the last callback of a download has returned, so the wait covers the
  // answers as well as the download itself.
  idle_.wait(lock, [this] { return running_ == 0; });
}

QString ImageProcessCache::CacheRoot() const {
  const QString data = QString::fromStdWString(common::GetProductDataFolder());
  if (data.isEmpty()) return QString();
  return data + QLatin1Char('/') + folderName_;
}

void ImageProcessCache::AsynImageCache(const QString& url, int width, int height, const Callback& callback) {
  Waiter waiter;
  waiter.callback = callback;
  Request(url, width, height, waiter);
}

void ImageProcessCache::AsynImageCache2(const QString& url, int width, int height, const Callback2& callback,
                                        AdditionalInfo info) {
  Waiter waiter;
  waiter.callback2 = callback;
  waiter.info = info;
  Request(url, width, height, waiter);
}

// Each entry point fills one of the two callback kinds; the empty one is skipped here.
void ImageProcessCache::Answer(const Waiter& waiter, bool ok, const QString& text) {
  if (waiter.callback) waiter.callback(ok, text);
  if (waiter.callback2) waiter.callback2(ok, text, waiter.info);
}

void ImageProcessCache::Request(const QString& url, int width, int height, const Waiter& waiter) {
  if (!url.isEmpty() && width == 0 && height == 0) {
    Answer(waiter, false, QStringLiteral("parameter null"));
    return;
  }
  const QString folder = CreatImageCachePath(GetAccordingSizeFolder(width, height));
  if (folder.isEmpty()) {
    Answer(waiter, false, QStringLiteral("create folder null"));
    return;
  }
  // Named by a digest of the whole address and the size: never by URL text,
  // which may repeat across hosts or climb out of the folder.
  const QString name = Md5Hex(url.toUtf8() + '\n' + QByteArray::number(width) + 'x' + QByteArray::number(height));
  const QString savePath = QDir(folder).absoluteFilePath(name + QLatin1String(".download"));

  // A request without a callback still starts a download, which fills the cache for later ones; it
  // just leaves no waiter behind.
  const bool hasCallback = waiter.callback || waiter.callback2;
  const Key key{url, width, height};
  QString ready;
  {
    // Checking the entry and marking it as downloading happen under one lock, so two threads
    // asking for the same key cannot both start a task writing to the same savePath.
    std::lock_guard<std::mutex> lock(lock_);
    ImageCacheItem& item = items_[key];
    item.width = width;
    item.height = height;
    if (item.downloading) {
      // The running download answers it.
      if (hasCallback) item.waiting.push_back(waiter);
      return;
    }
    if (!item.path.isEmpty() && QFileInfo::exists(item.path)) {
      ready = item.path;
    } else {
      // New, failed before, or its file has gone: fetch (again).
      item.path.clear();
      item.downloading = true;
      if (hasCallback) item.waiting.push_back(waiter);
      ++running_;
    }
  }
  if (!ready.isEmpty()) {
    Answer(waiter, true, ready);
    return;
  }

  const unsigned long id = base::TaskManagerInstance().AddTask(Func(ImageDownloadTask{this, key, savePath}));
  // No task will run, so its bookkeeping is undone here. Other requests may have joined the entry
  // since the lock was released, hence the whole waiting list is answered and not just this
  // caller. The path stays empty, so the next request tries again.
  if (id == base::TaskManager::kRefused) {
    std::list<Waiter> waiting;
    {
      std::lock_guard<std::mutex> lock(lock_);
      ImageCacheItem& item = items_[key];
      waiting.swap(item.waiting);
      item.downloading = false;
      if (--running_ == 0) idle_.notify_all();
    }
    for (const Waiter& w : waiting) Answer(w, false, QStringLiteral("net download error"));
  }
}

void ImageProcessCache::RunDownload(const Key& key, const QString& savePath) {
  const bool downloaded = DownloadFileSyncWithRetry(key.url.toStdWString(), savePath.toStdWString(),
                                                    std::map<std::string, std::string>(), 3,
                                                    static_cast<unsigned int>(downloadTimeLimit_));
  QString result;
  bool processed = false;
  if (downloaded) {
    const QImage picture = Process(savePath, result, key.width, key.height);
    processed = !picture.isNull();
    if (processed) {
      // Kept under the same path the waiters are given, so a PictureLater for that path can be
      // served from memory. Keep takes lock_ itself and so has to come before the block below.
      Keep(result, picture);
    } else {
      WriteProgramLogNoMask(L"Process error");
    }
  }

  std::list<Waiter> waiting;
  {
    std::lock_guard<std::mutex> lock(lock_);
    ImageCacheItem& item = items_[key];
    // Taking the list and clearing the flag together means no waiter is lost: a request that comes
    // later finds the finished path or starts a new download.
    waiting.swap(item.waiting);
    item.downloading = false;
    if (processed) item.path = result;
  }

  // Answers run without the lock, so a callback may ask the cache again.
  for (const Waiter& waiter : waiting) {
    if (!downloaded) {
      Answer(waiter, false, QStringLiteral("net download error"));
    } else if (!processed) {
      Answer(waiter, false, QStringLiteral("Process error"));
    } else if (QFileInfo::exists(result)) {
      Answer(waiter, true, result);
    } else {
      Answer(waiter, false, QStringLiteral("Process Save Path null"));
    }
  }

  std::lock_guard<std::mutex> lock(lock_);
  // Notified with the lock held, so a waiting destructor cannot go on and destroy idle_ while
  // notify_all is still using it.
  if (--running_ == 0) idle_.notify_all();
}

QString ImageProcessCache::CreatImageCachePath(const QString& sizeFolder) {
  const QString root = CacheRoot();
  if (root.isEmpty()) return QString();
  // An empty size folder, which GetAccordingSizeFolder gives when a side is zero, means the root
  // itself.
  const QString path = sizeFolder.isEmpty() ? root : root + QLatin1Char('/') + sizeFolder;
  std::lock_guard<std::mutex> lock(lock_);
  if (!QDir().mkpath(path)) return QString();
  return path;
}

QString ImageProcessCache::CreatePersistentImagePath(const QString& name) {
  const QString data = QString::fromStdWString(common::GetProductDataFolder());
  if (data.isEmpty()) return QString();
  const QString path = data + QLatin1String("/PersistentPictureCache/") + name;
  // The name becomes a folder of its own, created with any missing parents.
  if (!QFileInfo::exists(path)) QDir().mkpath(path);
  return path;
}

// The list runs from most to least recently used, and keptBytes_ is the sum of its pictures'
// sizes. An older picture under the same path is taken out first, so a path appears once and its
// bytes are not counted twice.
void ImageProcessCache::Keep(const QString& path, const QImage& picture) {
  const long long bytes = picture.sizeInBytes();
  std::lock_guard<std::mutex> lock(lock_);
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->first == path) {
      keptBytes_ -= it->second.sizeInBytes();
      kept_.erase(it);
      break;
    }
  }
  // Checked after the removal above, so an oversized new picture still displaces the outdated one.
  // It also ensures the loop below stops before it reaches the picture just added.
  if (bytes > kKeptBytes) return;
  kept_.emplace_front(path, picture);
  keptBytes_ += bytes;
  while (keptBytes_ > kKeptBytes) {
    keptBytes_ -= kept_.back().second.sizeInBytes();
    kept_.pop_back();
  }
}

// On a hit, done is called at once on the caller's thread, before this method returns, and context
// is not used; otherwise the read is handed on to ImageUtils.
void ImageProcessCache::PictureLater(const QString& path, const QSize& shownAt, QObject* context,
                                     std::function<void(QImage)> done, ImageUtils::PictureFrom from) {
  QImage kept;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->first == path) {
        kept = it->second;
        // Moves the entry to the front without copying it, so it is the last to be dropped when
        // space runs out.
        kept_.splice(kept_.begin(), kept_, it);
        break;
      }
    }
  }
  if (!kept.isNull()) {
    done(kept);
    return;
  }
  ImageUtils::ReadPictureLater(path, shownAt, context, std::move(done), from);
}

bool ImageProcessCache::ImageProcessing(const QString& source, QString& result, int width, int height) {
  return !Process(source, result, width, height).isNull();
}

// A null image means failure, and result is then left untouched. On success the PNG lies beside
// the source, named by the digest of the source's base name, and the source is gone.
QImage ImageProcessCache::Process(const QString& source, QString& result, int width, int height) {
  // Decoded no larger than it takes to cover the size it is shown at.
  const QImage image = ImageUtils::ReadDownloadedPicture(source, QSize(width, height));
  if (image.isNull()) {
    WriteProgramLogNoMask(L"Process Load  Error");
    return QImage();
  }
  if (width <= 0 || height <= 0) return QImage();

  const double W = image.width();
  const double H = image.height();
  const double w = width;
  const double h = height;
  QRect crop;
  // Cuts the centre out in the target's proportions, so scaling does not visibly distort it. For
  // 100x100 from 400x300, 1 is not above 1.33, so cut is (400 - 300) / 2 = 50 and columns 50 to
  // 349 stay. For 100x50 from 400x400, 2 is above 1, so cut is 100 and rows 100 to 299 stay.
  if (w / h > W / H) {
    const int cut = static_cast<int>((H - (h / w) * W) * 0.5);
    crop = QRect(0, cut, int(W), int(H) - 2 * cut);
  } else {
    const int cut = static_cast<int>((W - (w / h) * H) * 0.5);
    crop = QRect(cut, 0, int(W) - 2 * cut, int(H));
  }
  const QImage cropped = image.copy(crop);
  // A picture decoded at the size it is shown needs no scaling.
  const QImage scaled = cropped.size() == QSize(width, height)
                            ? cropped
                            : cropped.scaled(4 * width, 4 * height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                  .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (scaled.isNull()) return QImage();

  const QFileInfo info(source);
  QString name = info.completeBaseName();
  if (!RenameImage(name)) return QImage();
  const QString target = info.absoluteDir().absoluteFilePath(name + QLatin1String(".png"));
  if (!scaled.save(target, "png")) return QImage();
  result = target;
  // Removed only once the PNG has been saved.
  QFile::remove(source);
  return scaled;
}

// Cuts off what follows a known extension, ignoring case: "photo.JPG!200" matches ".jpg" at 5 and
// is cut to 9 characters, "photo.JPG". Text with none of the extensions is unchanged.
void ImageProcessCache::RemoveErrorPostfix(QString& text) {
  static const char* const kExtensions[] = {".jpg", ".jpeg", ".gif", ".png", ".bmp"};
  for (const char* ext : kExtensions) {
    const QString extension = QLatin1String(ext);
    const int at = text.indexOf(extension, 0, Qt::CaseInsensitive);
    if (at >= 0) {
      text.truncate(at + extension.size());
      return;
    }
  }
}

bool ImageProcessCache::RenameImage(QString& name) {
  if (name.isEmpty()) return false;
  name = Md5Hex(name.toUtf8());
  return true;
}

QString ImageProcessCache::GetAccordingSizeFolder(int width, int height) {
  if (width == 0 || height == 0) return QString();
  return QString::number(width) + QLatin1Char('x') + QString::number(height);
}

bool ImageProcessCache::DeleteDirectory(const QString& path) {
  // An empty path would make QDir mean the current directory, which must not be deleted. A folder
  // that is already absent counts as success.
  if (path.isEmpty()) return false;
  QDir dir(path);
  if (!dir.exists()) return true;
  // Does not follow symbolic links out of the folder.
  return dir.removeRecursively();
}
