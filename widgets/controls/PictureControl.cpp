#include "widgets/controls/PictureControl.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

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
std::map<QString, Remembered> g_remembered;

std::mutex g_wipeLock;
bool g_wipePending = true;

// Two downloads of the same URL and size write the same file; processing
// one at a time keeps each from reading the other's half-written result.
std::mutex g_processLock;

QString DataFolder() { return QString::fromStdWString(common::GetProductDataFolder()); }

QString MakePath(const QString& root, const QString& folder) {
  const QString path = QDir(DataFolder()).filePath(root + folder);
  if (!QDir(path).exists() && !QDir().mkpath(path)) return QString();
  return path;
}

// The extension that names the file: the first of these found anywhere in
// the URL, ignoring case.
QString ImageSuffix(const QString& url) {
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

bool Matches(const unsigned char* head, std::size_t have, const char* expected, std::size_t n) {
  return have >= n && std::memcmp(head, expected, n) == 0;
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
  if (path.isEmpty()) return false;
  QDir dir(path);
  if (!dir.exists()) return true;
  return dir.removeRecursively();
}

IMAGE_FORMAT GetImageFormat(const char* path) {
  if (!path) return FORMAT_UNKNOWN;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return FORMAT_UNKNOWN;
  unsigned char head[6] = {0};
  const std::size_t have = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (Matches(head, have, "BM", 2)) return FORMAT_BMP;
  static const unsigned char kJpegFourth[] = {0xDB, 0xE0, 0xE1, 0xE2, 0xE3, 0xE8};
  if (have >= 4 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    for (unsigned char fourth : kJpegFourth) {
      if (head[3] == fourth) return FORMAT_JPG;
    }
  }
  if (Matches(head, have, "\x89PNG", 4)) return FORMAT_PNG;
  if (Matches(head, have, "GIF87a", 6) || Matches(head, have, "GIF89a", 6)) return FORMAT_GIF;
  return FORMAT_UNKNOWN;
}

QString GetImageFormat(const QString& path) {
  if (path.isEmpty() || !QFileInfo::exists(path)) return "NA";
  qDebug() << path;
  switch (GetImageFormat(QFile::encodeName(path).constData())) {
    case FORMAT_BMP:
      return "BMP";
    case FORMAT_JPG:
      return "JPG";
    case FORMAT_GIF:
      return "GIF";
    case FORMAT_PNG:
      return "PNG";
    default:
      return "NA";
  }
}

QString PictureProcessing(const QString& path, int width, int height) {
  if (width <= 0 || height <= 0) return QString();
  const QImage image = ImageUtils::ReadDownloadedPicture(path, QSize(width, height));
  if (!QFileInfo::exists(path) || image.isNull()) return QString();
  // A file Qt cannot take by its name: the result goes beside it, in the
  // format its header names.
  QString format;
  if (!QImageReader(path).canRead()) format = GetImageFormat(path);
  const int iw = image.width();
  const int ih = image.height();
  const double target = double(width) / double(height);
  QRect keep;
  if (target > double(iw) / double(ih)) {
    const int m = int((ih - (double(height) / double(width)) * iw) / 2);
    keep = QRect(0, m, iw, ih - 2 * m);
  } else {
    const int m = int((iw - ih * target) / 2);
    keep = QRect(m, 0, iw - 2 * m, ih);
  }
  const QImage scaled = image.copy(keep)
                            .scaled(width * 4, height * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QFileInfo info(path);
  QString output = path;
  if (format.isEmpty()) {
    format = info.suffix();
    // A name without extension is written in the format its header shows.
    if (format.isEmpty()) format = GetImageFormat(path);
    if (format.compare("gif", Qt::CaseInsensitive) == 0) format = "jpg";
    if (format.compare(info.suffix(), Qt::CaseInsensitive) != 0)
      output = info.dir().absoluteFilePath(info.completeBaseName() + "." + format);
  } else {
    if (format.compare("gif", Qt::CaseInsensitive) == 0) format = "jpg";
    output = info.dir().absoluteFilePath(info.completeBaseName() + "." + format);
  }
  if (format == "NA" || !scaled.save(output, QFile::encodeName(format).constData())) return QString();
  return output;
}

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
