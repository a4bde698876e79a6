#pragma once

// Hooks for the tests of lumisk and the libraries above.  They live in the
// static library lumisk_testhooks, built with the tests only; no program
// links it.
#include <QImage>
#include <QSize>
#include <QString>

namespace lumisk {
namespace testing {

// Replaces the picture decoder behind every read (ImageUtils::ReadPicture,
// and ReadPictureBytes with the name it is given) on whatever thread it is
// called; null puts the real one back.
typedef QImage (*PictureDecoder)(const QString& name, const QSize& shownAt);
void SetPictureDecoderForTest(PictureDecoder decoder);

}  // namespace testing
}  // namespace lumisk
