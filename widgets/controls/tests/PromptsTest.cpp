// The send prompt, the tip bubble, the refresh label and the push button
// that clicks on Enter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "testsupport/HostileMarkup.h"
#include "testsupport/QtWait.h"
#include "widgets/controls/EnhancedPushButton.h"
#include "widgets/controls/LineEditPrompt.h"
#include "widgets/controls/RefreshLable.h"
#include "widgets/controls/SendPromptMessage.h"
#include "ControlsTestSupport.h"

namespace {

using namespace std::chrono_literals;

// Runs events, deferred deletions included, until the condition holds.
bool WaitFor(const std::function<bool()>& condition) {
  return testsupport::QtWaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return condition();
  });
}

using controlstest::Rgb;

// A two-frame 8×8 GIF (four colours) written without compression: a clear
// code before every two pixels keeps the code width at three bits.
QByteArray TwoFrameGif() {
  QByteArray gif("GIF89a");
  auto word = [&gif](int v) {
    gif.append(char(v & 0xff));
    gif.append(char((v >> 8) & 0xff));
  };
  word(8);
  word(8);
  gif.append(char(0xf1));  // global table of 4 colours
  gif.append(char(0));
  gif.append(char(0));
  const unsigned char palette[] = {0x23, 0x27, 0x2d, 0xff, 0x38, 0x24, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00};
  gif.append(reinterpret_cast<const char*>(palette), sizeof palette);
  // Loop forever.
  gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int frame = 0; frame < 2; ++frame) {
    gif.append("\x21\xf9\x04\x00", 4);
    word(10);  // 100 ms
    gif.append(char(0));
    gif.append(char(0));
    gif.append(char(0x2c));
    word(0);
    word(0);
    word(8);
    word(8);
    gif.append(char(0));
    gif.append(char(2));  // minimum code size
    QByteArray bits;
    quint32 acc = 0;
    int count = 0;
    auto put = [&](int code) {
      acc |= quint32(code) << count;
      count += 3;
      while (count >= 8) {
        bits.append(char(acc & 0xff));
        acc >>= 8;
        count -= 8;
      }
    };
    for (int pixel = 0; pixel < 64; ++pixel) {
      if (pixel % 2 == 0) put(4);
      put(((pixel / 8 + frame) % 2) + 1);
    }
    put(5);
    if (count > 0) bits.append(char(acc & 0xff));
    for (int offset = 0; offset < bits.size(); offset += 255) {
      const QByteArray block = bits.mid(offset, 255);
      gif.append(char(block.size()));
      gif.append(block);
    }
    gif.append(char(0));
  }
  gif.append(char(0x3b));
  return gif;
}

struct KindCase {
  int kind;
  const char* text;
  const char* picture;  // null: none
};

TEST(SendPromptMessageTest, EachKindShowsItsPictureAndDefaultText) {
  const KindCase cases[] = {
      {0, "发送中", ":/PromptMessage/Resources/PromptMessage/send.png"},
      {1, "发送失败", ":/PromptMessage/Resources/PromptMessage/error.png"},
      {2, "发送成功", ":/PromptMessage/Resources/PromptMessage/succes.png"},
      {3, "", nullptr},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    auto* prompt = new SendPromptMessage(static_cast<SendRresultType>(c.kind));
    auto* text = prompt->findChild<QLabel*>("LabelContext");
    auto* picture = prompt->findChild<QLabel*>("LabelPic");
    ASSERT_TRUE(text && picture);
    EXPECT_EQ(text->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(picture->size(), QSize(30, 30));
    const QPixmap shown = picture->pixmap(Qt::ReturnByValue);
    if (c.picture) {
      const QPixmap expected(c.picture);
      ASSERT_FALSE(expected.isNull());
      EXPECT_EQ(expected.size(), QSize(30, 30));
      EXPECT_EQ(shown.toImage(), expected.toImage());
    } else {
      EXPECT_TRUE(shown.isNull());
    }
    delete prompt;
  }
}

TEST(SendPromptMessageTest, ContextAndKindReplaceEachOther) {
  auto* prompt = new SendPromptMessage(SendFailedType);
  auto* text = prompt->findChild<QLabel*>("LabelContext");
  auto* picture = prompt->findChild<QLabel*>("LabelPic");
  prompt->SetContext("网络不通");
  EXPECT_EQ(text->text(), QString("网络不通"));
  prompt->SetIconType(SendSucceedType);
  EXPECT_EQ(text->text(), QString("发送成功"));
  EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).toImage(),
            QPixmap(":/PromptMessage/Resources/PromptMessage/succes.png").toImage());
  delete prompt;
}

// The prompt shows the service's error messages.
TEST(SendPromptMessageTest, AContextShowsAsItReadsAndReadsNoFile) {
  testsupport::HostileMarkup hostile;
  auto* prompt = new SendPromptMessage(SendFailedType);
  prompt->resize(600, 58);
  auto* text = prompt->findChild<QLabel*>("LabelContext");
  for (const testsupport::HostileText& h : hostile.Texts()) {
    SCOPED_TRACE(h.what);
    prompt->SetContext(h.text);
    EXPECT_TRUE(testsupport::ShowsAsText(text, h.text)) << testsupport::ShownText(text).toStdString();
    EXPECT_TRUE(fuzz::WidgetsClean(prompt, {}));
    EXPECT_FALSE(testsupport::ShowsRed(text));
  }
  delete prompt;
}

TEST(SendPromptMessageTest, FiftyEightHighWhiteAndCentredOnItsParent) {
  QWidget parent;
  parent.setGeometry(200, 150, 500, 300);
  parent.show();
  auto* prompt = new SendPromptMessage(SendFailedType, &parent);
  prompt->show();
  EXPECT_EQ(prompt->height(), 58);
  auto* text = prompt->findChild<QLabel*>("LabelContext");
  // Margins 28 + picture 30 + spacing 8 + the text + margin 28.
  EXPECT_GE(prompt->width(), 28 + 30 + 8 + QFontMetrics(text->font()).horizontalAdvance("发送失败") + 28);
  EXPECT_EQ(text->font().pixelSize(), 16);
  const QPoint centre = prompt->geometry().center();
  const QPoint parentCentre = parent.mapToGlobal(parent.rect().center());
  EXPECT_LE((centre - parentCentre).manhattanLength(), 2);
  // The rounded white back, away from the text and the rounded corners.
  const QImage image = prompt->grab().toImage();
  EXPECT_EQ(image.pixel(12, 29) & 0xffffff, Rgb("#ffffff") & 0xffffff);
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  delete prompt;
}

TEST(SendPromptMessageTest, WithoutParentItCentresOnItsPointOrTheScreen) {
  auto* onPoint = new SendPromptMessage(SendingType);
  onPoint->SetCenterPosition(QPoint(400, 300));
  onPoint->show();
  EXPECT_LE((onPoint->geometry().center() - QPoint(400, 300)).manhattanLength(), 2);
  delete onPoint;

  // Neither parent nor point: the middle of the primary screen, not (0, 0).
  auto* loose = new SendPromptMessage(SendingType);
  loose->show();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_LE((loose->geometry().center() - screen.center()).manhattanLength(), 2);
  EXPECT_TRUE(screen.contains(loose->geometry()));
  delete loose;
}

// A point off the screen (a row scrolled far below the window): the prompt
// is kept in the work area, as near to the point as it can be.
TEST(SendPromptMessageTest, APointOffTheScreenStillShowsThePromptInTheWorkArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint points[] = {{400, area.bottom() + 900}, {area.right() + 300, 10}, {-500, -500}};
  for (const QPoint& point : points) {
    auto* prompt = new SendPromptMessage(SendFailedType);
    prompt->SetContext(QString::fromUtf8("收藏失败"));
    prompt->SetCenterPosition(point);
    prompt->show();
    EXPECT_TRUE(area.contains(prompt->geometry())) << point.x() << "," << point.y();
    delete prompt;
  }
}

// The prompt's periods run under QUORVANE_TIME_SCALE=0.1 (controls.cmake):
// 2000 ms is 200 ms here.  Qt's coarse timers may fire up to 5 % early, and
// the clocks here count whole milliseconds.
TEST(SendPromptMessageTest, ClosesTwoSecondsAfterConstructionEvenIfNeverShown) {
  QElapsedTimer clock;
  clock.start();
  QPointer<SendPromptMessage> prompt = new SendPromptMessage(SendFailedType);
  // Counted from showing, a prompt never shown would never close.
  ASSERT_TRUE(WaitFor([&] { return prompt.isNull(); }));
  EXPECT_GE(clock.elapsed(), 200 - 200 / 20 - 2);
}

TEST(SendPromptMessageTest, SetCloseMscRestartsTheCountdown) {
  QElapsedTimer clock;
  clock.start();
  QPointer<SendPromptMessage> prompt = new SendPromptMessage(SendSucceedType);
  prompt->show();
  ASSERT_TRUE(WaitFor([&] { return clock.elapsed() >= 100; }));
  ASSERT_FALSE(prompt.isNull());
  prompt->SetCloseMsc(5000);
  QElapsedTimer restarted;
  restarted.start();
  ASSERT_TRUE(WaitFor([&] { return prompt.isNull(); }));
  // Without the restart it would have closed 200 ms after construction.
  EXPECT_GE(restarted.elapsed(), 500 - 500 / 20 - 2);
}

TEST(PromptTest, TipTakesTheBubblesSizeMaskAndPictureAndShowsOnlyTheText) {
  LineEditPrompt edit;
  edit.ShowPrompt("first", "tip", 10000);
  QWidget* tip = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->inherits("Prompt")) tip = window;
  }
  ASSERT_TRUE(tip);
  const QPixmap bubble(":/prompt/Resources/prompt.png");
  ASSERT_EQ(bubble.size(), QSize(131, 37));
  EXPECT_EQ(tip->size(), QSize(131, 37));
  EXPECT_EQ(tip->mask(), QRegion(bubble.mask()));
  EXPECT_NE(tip->mask(), QRegion(tip->rect()));
  EXPECT_TRUE(tip->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(tip->windowFlags() & Qt::WindowStaysOnTopHint);

  auto* label = tip->findChild<QLabel*>("LabelText");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), QString("tip"));
  for (QLabel* any : tip->findChildren<QLabel*>()) EXPECT_NE(any->text(), QString("first"));

  // Right of the short text the tip shows its picture as it is.
  const QImage shown = tip->grab().toImage();
  const QImage picture = bubble.toImage().convertToFormat(QImage::Format_ARGB32);
  int compared = 0;
  for (int x = 100; x < picture.width(); ++x) {
    for (int y = 0; y < picture.height(); ++y) {
      if (qAlpha(picture.pixel(x, y)) != 255) continue;
      EXPECT_EQ(shown.pixel(x, y) & 0xffffff, picture.pixel(x, y) & 0xffffff) << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

class RefreshLableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("spin.gif");
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TwoFrameGif());
  }

  QTemporaryDir dir_;
  QString path_;
};

TEST_F(RefreshLableTest, OperationsBeforeAGifDoNothing) {
  RefreshLable label;
  label.Start();
  label.Restart();
  label.Stop();
  label.StopMoive();
  EXPECT_EQ(label.movie(), nullptr);
  EXPECT_EQ(label.GetState(), QMovie::NotRunning);
}

TEST_F(RefreshLableTest, StartRunsOnceAtHalfSpeedUntilStopped) {
  RefreshLable label;
  label.resize(16, 16);
  label.SetGifPath(path_);
  QMovie* movie = label.movie();
  ASSERT_TRUE(movie && movie->isValid());
  EXPECT_EQ(movie->scaledSize(), QSize(16, 16));
  EXPECT_EQ(movie->cacheMode(), QMovie::CacheAll);

  label.Start();
  EXPECT_EQ(label.GetState(), QMovie::Running);
  EXPECT_EQ(movie->speed(), 50);
  // A second Start does nothing: the speed set in between stays.
  movie->setSpeed(100);
  label.Start();
  EXPECT_EQ(movie->speed(), 100);

  // StopMoive halts without letting the next Start run.
  label.StopMoive();
  EXPECT_EQ(label.GetState(), QMovie::NotRunning);
  EXPECT_EQ(movie->currentFrameNumber(), 0);
  label.Start();
  EXPECT_EQ(label.GetState(), QMovie::NotRunning);

  // Stop does; Start then runs at 50 again.
  label.Stop();
  label.Start();
  EXPECT_EQ(label.GetState(), QMovie::Running);
  EXPECT_EQ(movie->speed(), 50);
}

TEST_F(RefreshLableTest, RestartRunsAtTheSpeedItHas) {
  RefreshLable label;
  label.SetGifPath(path_);
  QMovie* movie = label.movie();
  label.Start();
  label.Stop();
  movie->setSpeed(80);
  label.Restart();
  EXPECT_EQ(label.GetState(), QMovie::Running);
  EXPECT_EQ(movie->speed(), 80);
  // After Restart, Start does nothing until Stop.
  label.StopMoive();
  label.Start();
  EXPECT_EQ(label.GetState(), QMovie::NotRunning);
}

// A spinner out of sight turns no frames (each would wake the GUI thread);
// it turns as soon as it is seen again, and a stop holds while hidden.
TEST_F(RefreshLableTest, FramesTurnOnlyWhileTheLabelIsVisible) {
  QWidget page;
  auto* label = new RefreshLable(&page);
  label->resize(16, 16);
  label->SetGifPath(path_);
  QMovie* movie = label->movie();
  label->Start();
  EXPECT_EQ(label->GetState(), QMovie::Running);
  EXPECT_EQ(movie->state(), QMovie::NotRunning);  // never shown yet
  page.show();
  EXPECT_EQ(movie->state(), QMovie::Running);
  ASSERT_TRUE(WaitFor([&] { return movie->currentFrameNumber() == 1; }));
  page.hide();
  EXPECT_NE(movie->state(), QMovie::Running);
  EXPECT_EQ(label->GetState(), QMovie::Running);
  page.show();
  EXPECT_EQ(movie->state(), QMovie::Running);
  page.hide();
  label->Stop();
  page.show();
  EXPECT_EQ(movie->state(), QMovie::NotRunning);
  EXPECT_EQ(label->GetState(), QMovie::NotRunning);
  // Restart while hidden waits for the show as well.
  page.hide();
  label->Restart();
  EXPECT_EQ(movie->state(), QMovie::NotRunning);
  page.show();
  EXPECT_EQ(movie->state(), QMovie::Running);
}

TEST_F(RefreshLableTest, EveryReleasedButtonClicksOnce) {
  RefreshLable label;
  label.resize(20, 20);
  label.show();
  QSignalSpy clicks(&label, &RefreshLable::RefreshClick);
  int expected = 0;
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    QTest::mouseClick(&label, button, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), ++expected);
  }
}

TEST(EnhancedPushButtonTest, EnterAndReturnClickOnceEachSpaceAsUsual) {
  EnhancedPushButton button;
  button.show();
  QSignalSpy clicks(&button, &QPushButton::clicked);
  QTest::keyClick(&button, Qt::Key_Enter);
  EXPECT_EQ(clicks.count(), 1);
  QTest::keyClick(&button, Qt::Key_Return);
  EXPECT_EQ(clicks.count(), 2);
  QTest::keyClick(&button, Qt::Key_Space);
  EXPECT_EQ(clicks.count(), 3);
  QTest::keyClick(&button, Qt::Key_A);
  EXPECT_EQ(clicks.count(), 3);
}

}  // namespace
