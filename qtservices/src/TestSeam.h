#pragma once

// What the test library (qtservices/testhooks/) may change in lumisk: the
// decoder behind ImageUtils::ReadPictureLater, so a test sees on which
// thread pictures are decoded and holds one.  lumisk exports no hook for
// it; see TestSeam.cpp.
#include <QImage>
#include <QSize>
#include <QString>

#include "qtservices/ImageUtils.h"

namespace lumisk {
namespace seam {

typedef QImage (*PictureDecoder)(const QString& path, const QSize& shownAt, ImageUtils::PictureFrom from);
typedef void (*DecodeHook)(const QString& name);

struct TestSeam {
  void (*set_picture_decoder)(PictureDecoder decoder);
  void (*set_decode_hook)(DecodeHook hook);
  int (*waiting_pictures)();
  void (*set_decoder_program)(const char* path);
};

// lumisk's own end of the seam (hidden, like all of lumisk's internals):
// null puts back ReadDownloadedPicture and ReadPicture.
void SetPictureDecoder(PictureDecoder decoder);
// Called with a picture's name once it has a decoder, before the decoder is
// asked (a test holds it there); null: none.
void SetDecodeHook(DecodeHook hook);
// The pictures waiting for a decoder now.
int WaitingPictures();
// The program started as the next decoder; null or empty: quorvane-decoder.
void SetDecoderProgram(const char* path);

}  // namespace seam
}  // namespace lumisk

// The test library defines
//   extern "C" void quorvane_lumisk_test_seam(const lumisk::seam::TestSeam* seam);
// which lumisk calls at load when the program has it (TestSeam.cpp).
