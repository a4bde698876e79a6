// The client of the picture decoder against a decoder that answers what the
// picture tells it to (qtservices_hostile_decoder): an answer larger than
// the picture declares or than it takes to cover the size it is shown at,
// naming another request, holding frames to a still's request, fewer pixels
// than it holds or given before the decoder read the file, is refused, and
// its decoder ended; a decoder that ends while its file crosses is told at
// once; a decoder keeps nothing of the client's memory its files lay in.
#include <gtest/gtest.h>

#include <cstring>

#include <QImage>

#include "PictureTestSupport.h"
#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "qtservices/ImageUtils.h"
#include "qtservices/PictureAsk.h"
#include "qtservices/TestHooks.h"
#include "testsupport/HugePicture.h"
#include "testsupport/TestEnv.h"

namespace {

// A PNG's signature and header declaring width x height, then the answer
// the stand-in is to give.
QByteArray DeclaringPng(int width, int height, const char* answer) {
  return QByteArray("\x89PNG\r\n\x1a\n", 8) +
         testsupport::hugepicture::Chunk("IHDR", testsupport::PngHeader(width, height, 8, 2)) + QByteArray(answer);
}

}  // namespace

TEST(PictureReply, AnAnswerLargerThanAskedOrForAnotherRequestIsRefused) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_reply_test");
  lumisk::testing::SetDecoderProgramForTest(testsupport::BinDir() + "/qtservices_hostile_decoder");
  const struct {
    const char* name;
    QByteArray bytes;
    QSize shownAt;
    const wchar_t* refusal;  // null: shown
  } cases[] = {
      {"its_own_size", DeclaringPng(400, 300, "answer 400 300 0"), QSize(), nullptr},
      {"covering_the_size_shown", DeclaringPng(400, 300, "answer 13 10 0"), QSize(10, 10), nullptr},
      {"turned_by_its_orientation", DeclaringPng(400, 300, "answer 300 400 0"), QSize(), nullptr},
      {"past_the_size_shown", DeclaringPng(400, 300, "answer 400 300 0"), QSize(10, 10),
       L"came back larger than it declares or is shown"},
      {"past_the_declared_size", DeclaringPng(400, 300, "answer 401 300 0"), QSize(),
       L"came back larger than it declares or is shown"},
      {"a_huge_answer_to_a_small_request", DeclaringPng(10, 10, "answer 6000 6666 0"), QSize(10, 10),
       L"came back larger than it declares or is shown"},
      {"the_last_requests_answer", DeclaringPng(400, 300, "answer 400 300 -1"), QSize(),
       L"came back as the answer to another request"},
      {"the_next_requests_answer", DeclaringPng(400, 300, "answer 13 10 1"), QSize(10, 10),
       L"came back as the answer to another request"},
      {"frames_of_an_animation_to_a_still", DeclaringPng(400, 300, "answer 40 30 0 2"), QSize(),
       L"came back larger than it declares or is shown"},
      {"pixels_cut_short", DeclaringPng(400, 300, "answer 40 30 0 1 short"), QSize(), L"came back without its pixels"},
      {"pixels_in_a_file", DeclaringPng(400, 300, "answer 40 30 0 1 file"), QSize(), L"came back without its pixels"},
      // The file past its first bytes left unread: the decoder answers only once it has read it all.
      {"before_the_file_was_read", DeclaringPng(400, 300, "answer 40 30 0 1 early") + QByteArray(1000, ' '), QSize(),
       L"came back before its file was read"},
      // Told at once, not once the wall-clock backstop has passed; past what its pipe holds.
      {"ending_while_its_file_crosses", DeclaringPng(400, 300, "answer 40 30 0 1 ends") + QByteArray(3 << 20, ' '),
       QSize(), L"ended the decoder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = decodertest::Written(QString(c.name) + ".png", c.bytes);
    const QImage read = ImageUtils::ReadPicture(path, nullptr, c.shownAt);
    EXPECT_EQ(read.isNull(), c.refusal != nullptr);
    const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
    if (c.refusal) {
      EXPECT_EQ(testsupport::CountOf(log, L"Picture refused: " + path.toStdWString() + L" " + c.refusal), 1);
    } else {
      EXPECT_EQ(testsupport::CountOf(log, L"Picture refused: " + path.toStdWString()), 0);
    }
  }
  lumisk::testing::SetDecoderProgramForTest("");
  CloseProgramLog();
}

// The decoder holds copies of a file's bytes, never the client's memory
// they lay in: what the client keeps there later stays its own, whatever
// the decoder does with the pipe the file came through.
TEST(PictureReply, TheDecoderKeepsNothingOfTheClientsMemory) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_reply_test");
  lumisk::testing::SetDecoderProgramForTest(testsupport::BinDir() + "/qtservices_hostile_decoder");
  QByteArray sent = DeclaringPng(4, 4, "answer 4 4 0 1") + QByteArray(64, ' ');
  const QByteArray original(sent.constData(), sent.size());
  const char* const read = sent.constData();
  ASSERT_FALSE(ImageUtils::PictureForView(sent, "sent.png", nullptr).bytes.isEmpty());
  // The same memory, written over once the picture was read.
  ASSERT_EQ(sent.data(), read);
  std::memset(sent.data(), 'S', static_cast<std::size_t>(sent.size()));
  // The same decoder (the last one back is taken first) shows the first file's pipe.
  const ImageUtils::ViewPicture view =
      ImageUtils::PictureForView(DeclaringPng(4, 4, "answer 4 4 0 1 show"), "shown.png", nullptr);
  const QImage shown = QImage::fromData(view.bytes, "PNG").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(4, 4));
  const uchar* pixels = shown.constBits();
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    // Blue, green and red as they lay in the file; alpha is the client's.
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_EQ(static_cast<char>(pixels[i * 4 + channel]), original[i * 4 + channel]);
    }
  }
  lumisk::testing::SetDecoderProgramForTest("");
  CloseProgramLog();
}
