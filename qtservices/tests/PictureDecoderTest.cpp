// Pictures from outside decoded by quorvane-decoder, a process of its own:
// what costs the decoder more than the header tells never costs the client
// more than the pixels it shows, and a decoder that ends takes only its own
// picture with it.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>
#include <thread>

#include <QImage>

#include "PictureTestSupport.h"
#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "qtservices/ImageUtils.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HugePicture.h"
#include "testsupport/TestEnv.h"

namespace {

using decodertest::SmallPng;
using decodertest::Written;
using decodertest::Child;

std::vector<Child> Decoders() { return decodertest::DecoderChildren(); }

}  // namespace

// Each form is small as a file and large, or long, to decode: whatever the
// decoder makes of it, the client gets 8-bit pixels of the size shown, or
// nothing, and allocates nothing large.
TEST(PictureDecoder, CostlyFormsComeBackAsEightBitPixelsOfTheShownSizeOrNotAtAll) {
  InitLog(L"Hollorin", L"Quorvane", L"decoder_test");
  using testsupport::ProgressiveCmykJpeg;
  const struct {
    const char* name;
    QByteArray bytes;
    bool decoded;  // false: decoded or refused, as the decoder's limits fall
  } cases[] = {
      {"apng_of_many_full_size_frames", testsupport::Apng(3000, 3000, 12), true},
      {"png_16_bit", testsupport::Png16(2500, 2500, 2500), true},
      {"png_16_bit_declaring_40_million_pixels", testsupport::Png16(6000, 6666, 1), false},
      {"progressive_cmyk_jpeg_of_many_scans", ProgressiveCmykJpeg(6000, 6666, 60), false},
      {"icon_holding_a_16_bit_png", testsupport::Icon(testsupport::Png16(2500, 2500, 2500)), true},
  };
  const QSize shown(100, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.bytes.size(), 1 << 20);
    const QString path = Written(c.name, c.bytes);
    testsupport::LargestAllocation watch;
    const QImage read = ImageUtils::ReadPicture(path, nullptr, shown);
    EXPECT_LT(watch.Bytes(), std::size_t(1) << 20);
    EXPECT_LT(watch.PeakBytes(), std::size_t(4) << 20);
    if (c.decoded) {
      EXPECT_FALSE(read.isNull());
    }
    if (read.isNull()) continue;
    EXPECT_TRUE(read.format() == QImage::Format_RGB32 || read.format() == QImage::Format_ARGB32) << read.format();
    EXPECT_EQ(std::min(read.width(), read.height()), 100);
  }
  // Not shown smaller: the whole picture, still at eight bits a channel.
  const QImage whole = ImageUtils::ReadPicture(Written("png_16_bit_whole", testsupport::Png16(300, 200, 200)));
  EXPECT_EQ(whole.size(), QSize(300, 200));
  EXPECT_EQ(whole.format(), QImage::Format_ARGB32);
  CloseProgramLog();
}

// A decoder ended while it decodes (here killed, as the kernel ends one past
// its limits): that picture is refused and logged, the next is decoded by a
// fresh decoder.
TEST(PictureDecoder, ADecoderEndedMidPictureRefusesItAndTheNextIsShown) {
  InitLog(L"Hollorin", L"Quorvane", L"decoder_test");
  // Every decoder started and idle.
  ASSERT_FALSE(ImageUtils::ReadPicture(Written("first.png", SmallPng(Qt::red))).isNull());
  std::set<int> before;
  for (const Child& child : Decoders()) before.insert(child.pid);
  ASSERT_FALSE(before.empty());

  // Seconds of work for a decoder: only the one decoding it runs.
  const QString slow = Written("slow.jpg", testsupport::ProgressiveCmykJpeg(4000, 4000, 3000));
  QImage slowRead(1, 1, QImage::Format_RGB32);
  std::thread reader([&] { slowRead = ImageUtils::ReadPicture(slow, nullptr, QSize(100, 100)); });
  int busy = 0;
  const bool found = testsupport::WaitFor([&] {
    for (const Child& child : Decoders()) {
      if (child.state == 'R' && before.count(child.pid)) busy = child.pid;
    }
    return busy != 0;
  });
  if (found) kill(busy, SIGKILL);
  reader.join();
  ASSERT_TRUE(found);
  EXPECT_TRUE(slowRead.isNull());

  const QImage next = ImageUtils::ReadPicture(Written("next.png", SmallPng(Qt::blue)));
  ASSERT_EQ(next.size(), QSize(40, 30));
  EXPECT_EQ(next.pixel(0, 0), QColor(Qt::blue).rgb());
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
  EXPECT_EQ(testsupport::CountOf(log, L"Picture refused: " + slow.toStdWString() + L" ended the decoder"), 1);
  CloseProgramLog();
}
