#pragma once

// What the test library (qtservices/testhooks/) may change in lumisk: the
// decoder behind every picture read (ImageUtils::ReadPicture and
// ReadPictureBytes, which every other path goes through), so a test sees on
// which thread each picture is decoded and holds one.  lumisk exports no
// hook for it; see TestSeam.cpp.
#include <QImage>
#include <QSize>
#include <QString>

namespace lumisk {
namespace seam {

// `name` is the file's path (or the name bytes in memory are read under).
typedef QImage (*PictureDecoder)(const QString& name, const QSize& shownAt);
typedef void (*DecodeHook)(const QString& name);

struct TestSeam {
  void (*set_picture_decoder)(PictureDecoder decoder);
  void (*set_decode_hook)(DecodeHook hook);
  int (*waiting_pictures)();
  void (*set_decoder_program)(const char* path);
};

// lumisk's own end of the seam (hidden, like all of lumisk's internals):
// null puts back the picture decoder.
void SetPictureDecoder(PictureDecoder decoder);
// The decoder a test put in; null but in tests.
PictureDecoder TestPictureDecoder();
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
