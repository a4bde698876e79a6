// The picture decoder's wall-time limit, set to 5 ms for a picture
// (QUORVANE_PICTURE_TIME_MS=5).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QFile>
#include <QImage>

#include "base/ProgramLog.h"
#include "qtservices/ImageUtils.h"
#include "testsupport/HugePicture.h"
#include "testsupport/TestEnv.h"

// A picture that takes seconds to decode is refused once its time is out,
// long before the decoder's processor limit would end it: the thread that
// asked gets its answer, and the caller's own thread never waits.
TEST(PictureTime, ADecodePastItsTimeIsRefusedWhileTheCallerGoesOn) {
  InitLog(L"Hollorin", L"Quorvane", L"picture_time_test");
  const QString slow = QString::fromStdString(testsupport::TestHome()) + "/slow.jpg";
  {
    const QByteArray bytes = testsupport::ProgressiveCmykJpeg(4000, 4000, 3000);
    QFile file(slow);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
  }
  std::atomic<bool> asked{false};
  std::atomic<bool> answered{false};
  QImage read(1, 1, QImage::Format_RGB32);
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    asked = true;
    read = ImageUtils::ReadPicture(slow, nullptr, QSize(100, 100));
    answered = true;
  });
  // The caller's thread goes on meanwhile: it counts the turns it takes
  // while the decode is under way (the decoders start with this picture,
  // so that is longer than a turn).
  long long turnsWhileDecoding = 0;
  ASSERT_TRUE(testsupport::WaitFor([&] {
    const bool done = answered.load();
    if (asked.load() && !done) ++turnsWhileDecoding;
    return done;
  }));
  worker.join();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(read.isNull());
  EXPECT_GT(turnsWhileDecoding, 0);
  // The processor limit would have ended it only after 4 s.
  EXPECT_LT(took, std::chrono::seconds(4));
  FlushProgramLog();
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::ProgramLogPath()));
  EXPECT_EQ(testsupport::CountOf(log, L"Picture refused: " + slow.toStdWString() +
                                           L" took longer than 5 ms to decode; decoder ended"),
            1);
  CloseProgramLog();
}
