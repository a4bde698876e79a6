#pragma once

#include <boost/function.hpp>

#include <QString>

#include "widgets/Export.h"

// Downloaded pictures kept on disk at the size a caller wants, in two
// folders of the application's data folder: "PictureCache/" (emptied once
// per run, before the run's first cache path is handed out) and
// "PersistentPictureCache/" (never emptied).  A picture's file is named by a
// digest of its full URL, the wanted size and the URL's image extension, so
// two URLs never share a file.
namespace PictureControl {

typedef boost::function<void(bool, const QString&)> DoneCallback;
typedef boost::function<void(bool, const QString&, int)> DoneWithParamCallback;
typedef boost::function<void(int, const QString&)> SyncDoneCallback;

// The sub-folder's path in the cache folder, created when missing.
FENNIMOR_EXPORT QString CreatPictureCachePath(const QString& folder);
// The sub-folder's path in the persistent folder, created when missing.
FENNIMOR_EXPORT QString CreatePersistentPictureCachePath(const QString& folder);
// Removes the folder with everything in it (hidden entries too), nothing
// above it.  False for an empty path or a failed removal; true when the
// folder does not exist.
FENNIMOR_EXPORT bool DeleteDirectory(const QString& path);
// Crops the picture to the aspect ratio width : height around its centre
// and scales it to width × height.  The result replaces the file in the
// format its name says (one without a name's format in the format its
// header shows, ImageUtils::PictureFormatOf), except that a GIF gets a JPEG
// beside it.  The path of the result, or empty on failure.  The file
// is read by ImageUtils::ReadDownloadedPicture: one declaring a picture past
// its limits is removed undecoded.
FENNIMOR_EXPORT QString PictureProcessing(const QString& path, int width, int height);

// done(true, path), or done(false, "error") for both sizes 0, "error
// dirpath", "error download" or "error net" (processing failed).  A
// remembered URL and size answers at once on the caller's thread; the
// others answer on the download's worker thread.
FENNIMOR_EXPORT void CreatePictureCacheAsyn(const QString& folder, const QString& url, int width, int height,
                                            const DoneCallback& done, bool persistent);
// As above, never remembered, and every answer carries `param` back.
FENNIMOR_NO_EXPORT void CreatePictureCacheAsynWithParam(const QString& folder, const QString& url, int width,
                                                        int height, const DoneWithParamCallback& done, int param);
// On the caller's thread: 0 and the path, or -1 "error", -2 "error
// dirpath", -3 "error net", -4 "error download".
FENNIMOR_NO_EXPORT void CreatePictureCacheSync(const QString& folder, const QString& url, int width, int height,
                                               const SyncDoneCallback& done);
// Does nothing; the callback is never called.
FENNIMOR_NO_EXPORT void CreateHeadPortraitCacheAsyn(const QString& first, const QString& second,
                                                    const DoneCallback& done);

}  // namespace PictureControl
