/*
 * Forwards the test hooks to lumisk through a table of function pointers, which lumisk hands over
 * while it loads. Calls fetch the table through Seam(), which aborts the program if none was
 * offered.
 */
#include "qtservices/TestHooks.h"

#include <cstdio>
#include <cstdlib>

#include "TestSeam.h"

namespace {

// Filled while liblumisk.so loads, before any test runs.
const lumisk::seam::TestSeam* g_seam = nullptr;

const lumisk::seam::TestSeam& Seam() {
  if (!g_seam) {
    std::fprintf(stderr, "lumisk did not offer its test seam\n");
    std::abort();
  }
  return *g_seam;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void quorvane_lumisk_test_seam(const lumisk::seam::TestSeam* seam) {
  // Only the pointer is kept, so the table must outlive the tests' calls.
  g_seam = seam;
}

namespace lumisk {
namespace testing {

void SetPictureDecoderForTest(PictureDecoder decoder) { Seam().set_picture_decoder(decoder); }
void SetDecodeHookForTest(DecodeHook hook) { Seam().set_decode_hook(hook); }
int WaitingPicturesForTest() { return Seam().waiting_pictures(); }
void SetDecoderProgramForTest(const std::string& path) { Seam().set_decoder_program(path.c_str()); }

}  // namespace testing
}  // namespace lumisk
