#pragma once

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>

#include <functional>
#include <utility>

#include <boost/function.hpp>

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "qtservices/Export.h"
#include "qtservices/ImageUtils.h"

// Handed back untouched with every answer of AsynImageCache2, so a caller can
// tell which of its items a picture belongs to.
struct AdditionalInfo {
  int id = 0;
};

// Turns the web address of a picture into a local PNG file of a requested
// size: downloaded once per URL and size, cropped to the size's aspect ratio
// (keeping the centre) and scaled.  Answers come on the requester's thread
// when the file is already there, otherwise on the download's task thread.
class LUMISK_EXPORT ImageProcessCache : public QObject {
  Q_OBJECT

 public:
  typedef boost::function<void(bool, const QString&)> Callback;
  typedef boost::function<void(bool, const QString&, AdditionalInfo)> Callback2;

  static ImageProcessCache* Instance();

  // A cache of its own; removes the pictures of earlier runs.  The process
  // normally uses Instance().
  explicit ImageProcessCache(QObject* parent = nullptr);
  // Waits for the downloads that are still running.
  ~ImageProcessCache() override;

  // Answer: (true, path of the processed file) or (false, reason).  Every
  // request with a callback is answered exactly once.
  void AsynImageCache(const QString& url, int width, int height, const Callback& callback);
  void AsynImageCache2(const QString& url, int width, int height, const Callback2& callback, AdditionalInfo info);

  // The picture of a file, for a place on the GUI thread: a file this
  // cache processed lately is handed to `done` at once, as the processing
  // left it in memory (the pictures processed last, within kKeptBytes);
  // any other file is read through ImageUtils::ReadPictureLater at the size
  // shown.  So a picture the cache fetched for a place is decoded once.
  void PictureLater(const QString& path, const QSize& shownAt, QObject* context, std::function<void(QImage)> done,
                    ImageUtils::PictureFrom from = ImageUtils::PictureFrom::kDownload);

  // The folder of one size ("450x300"; the cache root for an empty name),
  // created when missing; empty when there is no application-data folder.
  QString CreatImageCachePath(const QString& sizeFolder);
  LUMISK_NO_EXPORT static QString CreatePersistentImagePath(const QString& name);

  // Crops and scales `source` to width x height and stores it as PNG in the
  // same folder; on success `result` names the file and the source is gone.
  // The source is read by ImageUtils::ReadDownloadedPicture, decoded no
  // larger than it takes to cover width x height: one declaring a picture
  // past its limits is removed undecoded.
  LUMISK_NO_EXPORT static bool ImageProcessing(const QString& source, QString& result, int width, int height);

  // Cuts what follows the first image extension (".jpg" ... ".bmp").
  LUMISK_NO_EXPORT static void RemoveErrorPostfix(QString& text);
  // The name replaced by its MD5 digest; false for an empty name.
  static bool RenameImage(QString& name);

 private:
  struct Key {
    QString url;
    int width;
    int height;
    bool operator<(const Key& other) const;
  };
  struct Waiter {
    Callback callback;
    Callback2 callback2;
    AdditionalInfo info;
  };
  struct ImageCacheItem {
    int height = 0;
    int width = 0;
    QString path;
    bool downloading = false;
    std::list<Waiter> waiting;
  };
  struct ImageDownloadTask;

  // ImageProcessing's work; the picture stored, null when it was not.
  static QImage Process(const QString& source, QString& result, int width, int height);
  void Keep(const QString& path, const QImage& picture);

  void Request(const QString& url, int width, int height, const Waiter& waiter);
  void RunDownload(const Key& key, const QString& savePath);
  static void Answer(const Waiter& waiter, bool ok, const QString& text);
  QString CacheRoot() const;

  static QString GetAccordingSizeFolder(int width, int height);
  static bool DeleteDirectory(const QString& path);

  std::mutex lock_;
  std::condition_variable idle_;
  int running_ = 0;  // downloads in flight
  std::map<Key, ImageCacheItem> items_;
  // The pictures processed last, newest first, by their files' paths.
  std::list<std::pair<QString, QImage>> kept_;
  long long keptBytes_ = 0;
  static constexpr long long kKeptBytes = 4 << 20;
  const QString folderName_ = QStringLiteral("ImageProcessCache");
  const int downloadTimeLimit_ = 60;
};
