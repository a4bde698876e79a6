#pragma once
// ReadPicture and ReadDownloadedPicture (qtservices/ImageUtils.h) for a
// picture of an ask (qtservices/PictureAsk.h): it waits for a decoder as the
// ask's page's and is dropped with the ask.  A null ask reads one of the
// client's own, as the public forms do.  For this library's own places.
#include <QImage>
#include <QSize>
#include <QString>

#include "qtservices/ImageUtils.h"

namespace ImageUtils {

class PictureAsk;

QImage ReadPictureOf(const PictureAsk* ask, const QString& path, PictureHeader* header, const QSize& shownAt);
QImage ReadDownloadedPictureOf(const PictureAsk* ask, const QString& path, const QSize& shownAt);

}  // namespace ImageUtils
