#pragma once

// Hooks for the tests of lumisk and the libraries above.  They live in the
// static library lumisk_testhooks, built with the tests only; no program
// links it.
#include <string>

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

// Called with a picture's name once it has one of the picture decoders and
// before that decoder is asked, on the thread decoding it: a test holds
// pictures there (null: none).
typedef void (*DecodeHook)(const QString& name);
void SetDecodeHookForTest(DecodeHook hook);
// How many pictures wait for a decoder now.
int WaitingPicturesForTest();
// The program each decoder started from now on runs (empty: quorvane-decoder).
void SetDecoderProgramForTest(const std::string& path);

}  // namespace testing
}  // namespace lumisk
