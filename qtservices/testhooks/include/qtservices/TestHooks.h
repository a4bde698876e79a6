#pragma once

// Hooks for the tests of lumisk and the libraries above.  They live in the
// static library lumisk_testhooks, built with the tests only; no program
// links it.
#include <QImage>
#include <QSize>
#include <QString>

#include "qtservices/ImageUtils.h"

namespace lumisk {
namespace testing {

// Replaces what ImageUtils::ReadPictureLater's task decodes with (null: the
// real ReadDownloadedPicture and ReadPicture).
typedef QImage (*PictureDecoder)(const QString& path, const QSize& shownAt, ImageUtils::PictureFrom from);
void SetPictureDecoderForTest(PictureDecoder decoder);

}  // namespace testing
}  // namespace lumisk
