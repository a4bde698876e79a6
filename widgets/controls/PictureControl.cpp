/*
 * Downloads a picture by URL, crops and scales it to a requested size, stores it in a folder under
 * the product's data folder and hands the caller its path. A request resolves its folder, derives
 * a file name from URL and size, and in two of the request functions looks in an in-memory table
 * first; on a miss it downloads, processes the file and enters the result. Separate mutexes guard
 * the table, the one-time wipe and the processing, and no function here takes one while holding
 * another.
 */
#include "widgets/controls/PictureControl.h"

#include <map>
#include <mutex>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "common/Paths.h"
#include "network/Http.h"
#include "qtservices/ImageUtils.h"

namespace PictureControl {
namespace {

constexpr unsigned kDownloadTimeLimit = 60;

struct Remembered {
  int height = 0;
  int width = 0;
  QString path;
};

std::mutex g_rememberedLock;
// Guarded by g_rememberedLock and keyed by URL alone, so a URL has one remembered size: asking for
// it at 50x50 after 100x100 misses and then replaces the entry.
std::map<QString, Remembered> g_remembered;

std::mutex g_wipeLock;
bool g_wipePending = true;

// Two downloads of the same URL and size write the same file; processing
// one at a time keeps each from reading the other's half-written result.
std::mutex g_processLock;

QString DataFolder() { return QString::fromStdWString(common::GetProductDataFolder()); }

QString MakePath(const QString& root, const QString& folder) {
  const QString path = QDir(DataFolder()).filePath(root + folder);
  // mkpath also creates missing parents. The empty string on failure passes through LocalPath, and
  // the request functions report it as "error dirpath".
  if (!QDir(path).exists() && !QDir().mkpath(path)) return QString();
  return path;
}

// The extension that names the file: the first of these found anywhere in
// the URL, ignoring case.
QString ImageSuffix(const QString& url) {
  // The order decides when a URL holds several: "b.png?from=a.jpg" gives jpg. PictureProcessing
  // saves in the format of this suffix, so the choice also sets the encoding.
  static const char* const kSuffixes[] = {".jpg", ".jpeg", ".gif", ".png", ".bmp"};
  for (const char* suffix : kSuffixes) {
    if (url.contains(QLatin1String(suffix), Qt::CaseInsensitive)) return QString::fromLatin1(suffix + 1);
  }
  return QString();
}

// The file of a URL at a size inside `folder`; empty without a folder or URL.
QString LocalPath(const QString& folder, const QString& url, int width, int height) {
  if (folder.isEmpty() || url.isEmpty()) return QString();
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
  // The digest keeps URL characters out of the file name, and the size lets one URL have several
  // files side by side, such as <digest>_100x80.jpg.
  QString name = QString("%1_%2x%3").arg(digest).arg(width).arg(height);
  const QString suffix = ImageSuffix(url);
  if (!suffix.isEmpty()) name += "." + suffix;
  return QDir(folder).absoluteFilePath(name);
}

bool FindRemembered(const QString& url, int width, int height, QString* path) {
  std::lock_guard<std::mutex> lock(g_rememberedLock);
  auto it = g_remembered.find(url);
  if (it == g_remembered.end() || it->second.width != width || it->second.height != height) return false;
  *path = it->second.path;
  return true;
}

void Remember(const QString& url, int width, int height, const QString& path) {
  std::lock_guard<std::mutex> lock(g_rememberedLock);
  Remembered& entry = g_remembered[url];
  entry.height = height;
  entry.width = width;
  entry.path = path;
}

QString Process(const QString& path, int width, int height) {
  std::lock_guard<std::mutex> lock(g_processLock);
  return PictureProcessing(path, width, height);
}

// The name a result is written under for a format the header reader read:
// empty for one the cache does not write (an icon).
QString WrittenFormat(const QByteArray& format) {
  if (format == "png") return "PNG";
  if (format == "jpeg") return "JPG";
  if (format == "gif") return "GIF";
  if (format == "bmp") return "BMP";
  return QString();
}

}  // namespace

QString CreatPictureCachePath(const QString& folder) {
  {
    // Files of earlier runs go before this run hands out its first path.
    std::lock_guard<std::mutex> lock(g_wipeLock);
    if (g_wipePending) {
      DeleteDirectory(QDir(DataFolder()).filePath("PictureCache"));
      g_wipePending = false;
    }
  }
  return MakePath("PictureCache/", folder);
}

QString CreatePersistentPictureCachePath(const QString& folder) { return MakePath("PersistentPictureCache/", folder); }

bool DeleteDirectory(const QString& path) {
  // An empty path would make QDir mean the current directory, and removing that must not happen.
  if (path.isEmpty()) return false;
  QDir dir(path);
  if (!dir.exists()) return true;
  return dir.removeRecursively();
}

QString PictureProcessing(const QString& path, int width, int height) {
  // Guards the divisions below. The request functions turn away only 0x0, so a size with one zero
  // side is downloaded first and fails here as "error net".
  if (width <= 0 || height <= 0) return QString();
  const QImage image = ImageUtils::ReadDownloadedPicture(path, QSize(width, height));
  if (!QFileInfo::exists(path) || image.isNull()) return QString();
  const int iw = image.width();
  const int ih = image.height();
  const double target = double(width) / double(height);
  QRect keep;
  // Cuts the longer side evenly at both ends until the aspect ratio fits. For a 100x100 target, a
  // 300x400 picture takes this branch and loses 50 rows at top and bottom; a 400x300 one takes the
  // other and loses 50 columns left and right.
  if (target > double(iw) / double(ih)) {
    const int m = int((ih - (double(height) / double(width)) * iw) / 2);
    keep = QRect(0, m, iw, ih - 2 * m);
  } else {
    const int m = int((iw - ih * target) / 2);
    keep = QRect(m, 0, iw - 2 * m, ih);
  }
  // The fast pass brings any source to four times the target size, so the smooth pass has a
  // bounded amount of work.
  const QImage scaled = image.copy(keep)
                            .scaled(width * 4, height * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Written in the format its name says (a GIF as a JPEG beside it); a name
  // without one in the format its header shows.
  const QFileInfo info(path);
  QString format = info.suffix();
  // With an unknown header the format stays empty, equals the empty suffix below, and the save
  // condition then returns the failure.
  if (format.isEmpty()) format = WrittenFormat(ImageUtils::PictureFormatOf(path));
  if (format.compare("gif", Qt::CaseInsensitive) == 0) format = "jpg";
  QString output = path;
  if (format.compare(info.suffix(), Qt::CaseInsensitive) != 0) {
    output = info.dir().absoluteFilePath(info.completeBaseName() + "." + format);
  }
  if (format.isEmpty() || !scaled.save(output, QFile::encodeName(format).constData())) return QString();
  return output;
}

// The callback runs before this returns for bad arguments and remembered pictures; otherwise the
// download's completion calls it.
void CreatePictureCacheAsyn(const QString& folder, const QString& url, int width, int height,
                            const DoneCallback& done, bool persistent) {
  if (!folder.isEmpty() && !url.isEmpty() && width == 0 && height == 0) {
    done(false, "error");
    return;
  }
  const QString dir = persistent ? CreatePersistentPictureCachePath(folder) : CreatPictureCachePath(folder);
  const QString local = LocalPath(dir, url, width, height);
  if (local.isEmpty()) {
    done(false, "error dirpath");
    return;
  }
  QString remembered;
  if (FindRemembered(url, width, height, &remembered)) {
    done(true, remembered);
    return;
  }
  const DoneCallback answer = done;
  // The completion may run after this function has returned, so the lambda holds copies and no
  // references.
  DownloadFileAsyn(
      url.toStdWString(), local.toStdWString(),
      [answer, local, url, width, height](bool ok) {
        if (!ok) {
          answer(false, "error download");
          return;
        }
        const QString processed = Process(local, width, height);
        if (processed.isEmpty()) {
          answer(false, "error net");
          return;
        }
        Remember(url, width, height, processed);
        answer(true, processed);
      },
      {}, kDownloadTimeLimit);
}

// Neither reads nor fills the remembered table, so each valid request downloads. The param goes
// back unchanged with every outcome.
void CreatePictureCacheAsynWithParam(const QString& folder, const QString& url, int width, int height,
                                     const DoneWithParamCallback& done, int param) {
  if (!folder.isEmpty() && !url.isEmpty() && width == 0 && height == 0) {
    done(false, "error", param);
    return;
  }
  const QString local = LocalPath(CreatPictureCachePath(folder), url, width, height);
  if (local.isEmpty()) {
    done(false, "error dirpath", param);
    return;
  }
  const DoneWithParamCallback answer = done;
  DownloadFileAsyn(
      url.toStdWString(), local.toStdWString(),
      [answer, local, width, height, param](bool ok) {
        if (!ok) {
          answer(false, "error download", param);
          return;
        }
        const QString processed = Process(local, width, height);
        if (processed.isEmpty()) {
          answer(false, "error net", param);
          return;
        }
        answer(true, processed, param);
      },
      {}, kDownloadTimeLimit);
}

// Calls back before returning, with 0 and the path, or an error text and -1 for a 0x0 size, -2 for
// no usable path, -3 for failed processing, -4 for a failed download.
void CreatePictureCacheSync(const QString& folder, const QString& url, int width, int height,
                            const SyncDoneCallback& done) {
  if (!folder.isEmpty() && !url.isEmpty() && width == 0 && height == 0) {
    done(-1, "error");
    return;
  }
  const QString local = LocalPath(CreatPictureCachePath(folder), url, width, height);
  if (local.isEmpty()) {
    done(-2, "error dirpath");
    return;
  }
  QString remembered;
  if (FindRemembered(url, width, height, &remembered)) {
    done(0, remembered);
    return;
  }
  if (!DownloadFileSync(url.toStdWString(), local.toStdWString(), {}, kDownloadTimeLimit)) {
    done(-4, "error download");
    return;
  }
  const QString processed = Process(local, width, height);
  if (processed.isEmpty()) {
    done(-3, "error net");
    return;
  }
  Remember(url, width, height, processed);
  done(0, processed);
}

void CreateHeadPortraitCacheAsyn(const QString&, const QString&, const DoneCallback&) {}

}  // namespace PictureControl
