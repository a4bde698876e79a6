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

struct TestSeam {
  void (*set_picture_decoder)(PictureDecoder decoder);
};

// lumisk's own end of the seam (hidden, like all of lumisk's internals):
// null puts back ReadDownloadedPicture and ReadPicture.
void SetPictureDecoder(PictureDecoder decoder);

}  // namespace seam
}  // namespace lumisk

// The test library defines
//   extern "C" void quorvane_lumisk_test_seam(const lumisk::seam::TestSeam* seam);
// which lumisk calls at load when the program has it (TestSeam.cpp).
