#include "TestSeam.h"

#include <atomic>

// Weak, so a program without the test library loads (the address is null);
// of default visibility, so a test program's definition binds to the
// reference in liblumisk.so.
extern "C" __attribute__((weak, visibility("default"))) void quorvane_lumisk_test_seam(
    const lumisk::seam::TestSeam* seam);

namespace {

std::atomic<lumisk::seam::PictureDecoder> g_decoder{nullptr};

constexpr lumisk::seam::TestSeam kLumiskTestSeam = {
    &lumisk::seam::SetPictureDecoder,
    &lumisk::seam::SetDecodeHook,
    &lumisk::seam::WaitingPictures,
    &lumisk::seam::SetDecoderProgram,
};

// At load, lumisk hands its seam to the test library when the program
// linked it: the decoder stays replaceable from tests only, and the
// library's symbol table names no hook.
const bool kLumiskTestSeamOffered = [] {
  if (quorvane_lumisk_test_seam) quorvane_lumisk_test_seam(&kLumiskTestSeam);
  return true;
}();

}  // namespace

void lumisk::seam::SetPictureDecoder(PictureDecoder decoder) { g_decoder.store(decoder); }

lumisk::seam::PictureDecoder lumisk::seam::TestPictureDecoder() { return g_decoder.load(); }
