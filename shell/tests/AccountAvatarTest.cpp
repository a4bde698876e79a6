// The avatar crop panel, the upload dialog and the avatar change widget,
// with a stand-in user centre answering uploads from worker threads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QStandardPaths>
#include <QTimer>

#include "base/TimeScale.h"

#include "AccountFakes.h"
#include "AccountTestSupport.h"
#include "ShellTestSupport.h"
#include "account/ChangeHeadPortrait.h"
#include "account/CropShapes.h"
#include "account/UploadHeadPortrait.h"

using namespace accounttest;
using shelltest::WaitGui;

namespace {

const QColor kRed(220, 20, 30);
const QColor kBlue(20, 40, 220);

class CropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::InitGuiThread();
    panel.setFixedSize(350, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Wider than the label: white bands above and below the fitted picture.
    ASSERT_TRUE(Choose(Picture(dir, "wide.png", kRed, QSize(600, 200))));
    shape = panel.Background()->Shape();
    ASSERT_NE(shape, nullptr);
  }
  // Chooses the file and waits until the panel has decoded it (or not).
  bool Choose(const QString& path) {
    // The spy is connected before SetPicture, so even a signal emitted at once is counted. The
    // result is true only when the signal came in time and its first argument is true; a timeout
    // and a refused picture both give false.
    QSignalSpy loaded(&panel, &CPicturePreviewPanel::PictureLoaded);
    panel.SetPicture(path);
    return WaitGui([&] { return !loaded.isEmpty(); }) && loaded.takeFirst().at(0).toBool();
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    // A move has no button of its own, while `buttons` is the state after the event. This
    // constructor takes the global position from the real cursor, so only the local position,
    // relative to the shape, means anything here.
    QMouseEvent event(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(shape, &event);
  }
  // Hover at `from` (choosing the edges), then drag to `to`.
  void Drag(QPoint from, QPoint to) {
    // The hover must come first, because the edges to drag are chosen while no button is down.
    // `to` is relative to where the shape stands before the drag moves it.
    Mouse(QEvent::MouseMove, from, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }

  QTemporaryDir dir;
  CPicturePreviewPanel panel{nullptr};
  CCutShape* shape = nullptr;
};

TEST_F(CropTest, TheShapeStartsCentredAndCutsTheFittedPictureOnWhite) {
  EXPECT_EQ(panel.Background()->size(), panel.PictureLabel()->size());
  EXPECT_EQ(shape->size(), QSize(150, 150));
  EXPECT_EQ(shape->geometry().center(), panel.Background()->rect().center());
  QPixmap cut;
  QObject::connect(&panel, &CPicturePreviewPanel::CutRectMove, [&](const QPixmap& pixmap) { cut = pixmap; });
  // The cut is handed out as a result of the shape's repaint, and update() only queues that, hence
  // the wait.
  shape->update();
  ASSERT_TRUE(WaitGui([&] { return !cut.isNull(); }));
  const QImage image = cut.toImage();
  // The cut leaves out 2 px on each side of the shape: 150 - 2 * 2 = 146. At the panel's 350 px
  // the 3:1 picture is at most about 116 px high, so the first and last rows of a centred 146 px
  // cut fall in the white bands.
  EXPECT_EQ(image.size(), QSize(146, 146));
  EXPECT_EQ(image.pixelColor(73, 0), QColor(Qt::white));  // above the picture
  EXPECT_EQ(image.pixelColor(73, 145), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(73, 73), kRed);
}

TEST_F(CropTest, TheCursorShowsWhatADragWouldDo) {
  // The resize bands are 5 px deep on the 150 px shape: x = 4 and x = 145 resize, x = 5 and x =
  // 144 move. Where two bands meet, the cursor takes the diagonal of that corner.
  const struct {
    QPoint at;
    Qt::CursorShape cursor;
  } cases[] = {
      {{4, 75}, Qt::SizeHorCursor},     {{5, 75}, Qt::SizeAllCursor},    {{145, 75}, Qt::SizeHorCursor},
      {{144, 75}, Qt::SizeAllCursor},   {{75, 145}, Qt::SizeVerCursor},  {{75, 3}, Qt::SizeVerCursor},
      {{2, 2}, Qt::SizeFDiagCursor},    {{147, 147}, Qt::SizeFDiagCursor}, {{147, 2}, Qt::SizeBDiagCursor},
      {{2, 147}, Qt::SizeBDiagCursor},
  };
  for (const auto& c : cases) {
    Mouse(QEvent::MouseMove, c.at, Qt::NoButton);
    EXPECT_EQ(shape->cursor().shape(), c.cursor) << c.at.x() << "," << c.at.y();
  }
}

TEST_F(CropTest, DragsResizeSquareOrAreRefused) {
  const QRect start = shape->geometry();
  // 148 to 158 adds 10 to the width and the height follows, giving 160 x 160. 148 to 90 would
  // leave 92, under the minimum, and 148 to 548 would pass the 350 px panel. Straight down at a
  // corner, or 10 right and 10 up at the top left, changes width and height by different amounts,
  // so the drag is refused whole.
  const struct {
    const char* what;
    QPoint from, to;
    QSize size;  // invalid: unchanged
  } cases[] = {
      {"right edge out by 10", {148, 75}, {158, 75}, {160, 160}},
      {"bottom-right straight down", {148, 148}, {148, 170}, {}},
      {"right edge below the minimum", {148, 75}, {90, 75}, {}},
      {"right edge out of the background", {148, 75}, {548, 75}, {}},
      {"top-left on the wrong diagonal", {1, 1}, {11, -9}, {}},
  };
  for (const auto& c : cases) {
    // Every case starts from the same geometry, so one resize does not add to the next.
    shape->setGeometry(start);
    Drag(c.from, c.to);
    if (c.size.isValid()) {
      EXPECT_EQ(shape->size(), c.size) << c.what;
    } else {
      // The position is compared too, since a refused drag must not shift the shape either.
      EXPECT_EQ(shape->geometry(), start) << c.what;
    }
  }
}

TEST_F(CropTest, MovingStaysInsideTheBackground) {
  // (75, 75) is clear of the resize bands, so this is a move. An overshooting move is clamped at
  // the border, where an overshooting resize is refused.
  Drag({75, 75}, {-1000, 75});
  EXPECT_EQ(shape->x(), 0);
  Drag({75, 75}, {75, 2000});
  EXPECT_EQ(shape->y(), panel.Background()->height() - shape->height());
}

TEST_F(CropTest, AnUnreadablePictureKeepsThePreviousOne) {
  QFile bad(dir.filePath("bad.png"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a picture");
  bad.close();
  // Copied before the attempt, so the comparison below is with the old picture's pixels and not
  // with whatever the label holds by then.
  const QImage before = panel.PictureLabel()->pixmap(Qt::ReturnByValue).toImage();
  EXPECT_FALSE(Choose(bad.fileName()));
  EXPECT_EQ(PromptText(&panel), QString::fromUtf8("图片格式错误，请重新选择"));
  EXPECT_EQ(panel.PictureLabel()->pixmap(Qt::ReturnByValue).toImage(), before);
}

// A picture that declares more pixels than the avatar limit is refused
// before it is decoded, as a broken one is.
TEST_F(CropTest, APictureOverThePixelLimitIsRefusedAsUnreadable) {
  // 7000 * 6000 = 42 million pixels, but at one bit each only about 5 MB in memory, and a single
  // repeated value packs into a small PNG. The refusal therefore rests on the pixel count, not on
  // the size of the file.
  QImage huge(QSize(7000, 6000), QImage::Format_Mono);
  huge.fill(1);
  const QString path = dir.filePath("huge.png");
  ASSERT_TRUE(huge.save(path, "PNG"));
  const QImage before = panel.PictureLabel()->pixmap(Qt::ReturnByValue).toImage();
  EXPECT_FALSE(Choose(path));
  EXPECT_EQ(PromptText(&panel), QString::fromUtf8("图片格式错误，请重新选择"));
  EXPECT_EQ(panel.PictureLabel()->pixmap(Qt::ReturnByValue).toImage(), before);
}

// Opens the upload dialog against a fake user centre and a queue of files for the chooser. The
// dialog uses objects that live in the fixture, so TearDown destroys it before they go.
class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::InitGuiThread();
    // The services are filled in before the dialog is made from them. The phone later names the
    // folder of the saved crop.
    users.detail.phone = L"13800000000";
    services.users = [this] { return &users; };
    chooser.Install(services);
    dialog.reset(new CUploadHeadPortrait(services, nullptr));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  void TearDown() override {
    dialog.reset();
    ClosePrompts();
  }
  QPushButton* Button(const char* name) { return dialog->findChild<QPushButton*>(name); }
  // Page 0 stays until a picture is accepted; page 1 holds the crop and the button to choose
  // again.
  int Page() { return dialog->findChild<QStackedWidget*>("UploadStackWidget")->currentIndex(); }
  // Chooses `file` through the button and waits until it is refused or decoded.
  void Choose(const QString& file, const char* button = "SelectPicture") {
    // A prompt left over from an earlier choice would end the wait below at once.
    ClosePrompts();
    chooser.files.push_back(file);
    QSignalSpy loaded(dialog->CropPanel(), &CPicturePreviewPanel::PictureLoaded);
    QTest::mouseClick(Button(button), Qt::LeftButton);
    // An empty name stands for a cancelled chooser: neither the signal nor a prompt follows, so
    // waiting would only time out.
    if (file.isEmpty()) return;
    ASSERT_TRUE(WaitGui([&] { return !loaded.isEmpty() || !PromptText(dialog.get()).isEmpty(); }));
  }

  QTemporaryDir dir;
  AccountUserCenter users;
  Chooser chooser;
  accountui::Services services;
  std::unique_ptr<CUploadHeadPortrait> dialog;
};

TEST_F(UploadTest, PicturesOfFiveMebibytesAreRefusedThroughBothButtons) {
  // 5 * 1024 * 1024 = 5242880: a file of exactly that many bytes is refused, one byte less is
  // taken.
  const QString tooBig = Picture(dir, "big.png", kBlue, QSize(80, 80), 5242880);
  const QString justUnder = Picture(dir, "under.png", kRed, QSize(80, 80), 5242879);
  Choose(tooBig);
  EXPECT_EQ(PromptText(dialog.get()), QString::fromUtf8("图片大小不能超过5M"));
  EXPECT_EQ(Page(), 0);
  EXPECT_EQ(chooser.folders.back(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));

  Choose(justUnder);
  EXPECT_EQ(PromptText(dialog.get()), QString());
  EXPECT_EQ(Page(), 1);
  EXPECT_TRUE(Button("ReSelectPicture")->isVisible());
  ASSERT_TRUE(WaitGui([&] { return !dialog->Crop().isNull(); }));
  EXPECT_EQ(dialog->Crop().toImage().pixelColor(73, 73), kRed);

  Choose(tooBig, "ReSelectPicture");
  EXPECT_EQ(PromptText(dialog.get()), QString::fromUtf8("图片大小不能超过5M"));
  EXPECT_EQ(chooser.folders.back(), ".");
  // Pending events run first, so a blue picture that was decoded in spite of the refusal would
  // show in the crop.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->Crop().toImage().pixelColor(73, 73), kRed);
}

TEST_F(UploadTest, NothingChosenAsksForAPicture) {
  QTest::mouseClick(Button("UploadOk"), Qt::LeftButton);
  EXPECT_EQ(PromptText(dialog.get()), QString::fromUtf8("请上传图片"));
  EXPECT_TRUE(users.uploads.empty());
  Choose(QString());  // cancelled
  EXPECT_EQ(Page(), 0);
}

TEST_F(UploadTest, TheCropIsSavedUnderTheDigitsOfThePhoneAndUploaded) {
  // A phone made of digits names the folder. `../x` would climb out of the cache folder, and `12a`
  // and an empty phone are no numbers either, so these go to `default`.
  const struct {
    const wchar_t* phone;
    const char* folder;
  } cases[] = {{L"13800000000", "13800000000"}, {L"../x", "default"}, {L"", "default"}, {L"12a", "default"}};
  Choose(Picture(dir, "red.png", kRed));
  for (const auto& c : cases) {
    // Changed while the dialog is open: the folder is worked out at each upload, not when the
    // dialog is made.
    users.detail.phone = c.phone;
    // Cleared so that entry 0 is this round's upload.
    users.uploads.clear();
    dialog->UploadAvatar();
    ASSERT_EQ(users.uploads.size(), 1u) << c.folder;
    const QString file = QString::fromStdWString(users.uploads[0].first);
    EXPECT_EQ(users.uploads[0].second, L"avatar");
    EXPECT_EQ(file, dialog->GetAvatarPath());
    const QFileInfo info(file);
    EXPECT_TRUE(QRegularExpression("^cl\\d{17}\\.png$").match(info.fileName()).hasMatch()) << qPrintable(file);
    EXPECT_EQ(info.dir().dirName(), c.folder);
    EXPECT_TRUE(info.absolutePath().endsWith("/PersistentPictureCache/" + QString::fromLatin1(c.folder)));
    const QImage saved(file);
    EXPECT_EQ(saved.size(), QSize(146, 146));
    EXPECT_EQ(saved.pixelColor(73, 73), kRed);
    // A second OK while the upload runs starts nothing.
    EXPECT_FALSE(Button("UploadOk")->isEnabled());
    // Called directly, because a click on a disabled button would not reach the method's own
    // guard.
    dialog->UploadAvatar();
    EXPECT_EQ(users.uploads.size(), 1u);
    // A failure gives the buttons back with the message.
    users.AnswerUpload(-1, L"", L"网络链接错误，请检查您的网络设置！");
    // The answer comes from a worker thread, so the buttons return only once the GUI thread has
    // handled it. The next round also depends on this upload being over.
    ASSERT_TRUE(WaitGui([&] { return Button("UploadOk")->isEnabled(); }));
    EXPECT_TRUE(Button("UploadCancel")->isEnabled());
    EXPECT_TRUE(Button("ReSelectPicture")->isEnabled());
    EXPECT_EQ(PromptText(dialog.get()), QString::fromUtf8("网络链接错误，请检查您的网络设置！"));
    EXPECT_TRUE(dialog->GetAvatarUrl().isEmpty());
    ClosePrompts();
  }
}

TEST_F(UploadTest, ASuccessfulUploadKeepsTheAddressAndAccepts) {
  Choose(Picture(dir, "red.png", kRed));
  // Listening starts before the click, so the wait can ask for exactly one accept.
  QSignalSpy accepted(dialog.get(), &QDialog::accepted);
  QTest::mouseClick(Button("UploadOk"), Qt::LeftButton);
  users.AnswerUpload(0, L"http://127.0.0.1/avatar.png");
  ASSERT_TRUE(WaitGui([&] { return accepted.count() == 1; }));
  EXPECT_EQ(dialog->GetAvatarUrl(), "http://127.0.0.1/avatar.png");
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(UploadTest, PreviewsAreARoundAndASmallRoundedSquare) {
  Choose(Picture(dir, "red.png", kRed));
  QLabel* roundLabel = dialog->findChild<QLabel*>("RoundPreview");
  QLabel* rectLabel = dialog->findChild<QLabel*>("RectPreview");
  ASSERT_TRUE(roundLabel && rectLabel);
  EXPECT_EQ(roundLabel->size(), QSize(100, 100));
  EXPECT_EQ(rectLabel->size(), QSize(44, 44));
  ASSERT_TRUE(WaitGui([&] { return !roundLabel->pixmap(Qt::ReturnByValue).isNull(); }));
  const QImage round = roundLabel->pixmap(Qt::ReturnByValue).toImage();
  // Each preview is 2 px smaller than its label: 98 in 100, and 42 in 44.
  EXPECT_EQ(round.size(), QSize(98, 98));
  EXPECT_EQ(round.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(round.pixelColor(9, 9).alpha(), 0);  // outside the circle, inside the square
  // With the centre at (49, 49) and a radius of 49, (9, 9) lies about 57 px out and is clear,
  // while (49, 1) lies 48 px out and is red.
  EXPECT_EQ(round.pixelColor(49, 1), kRed);
  EXPECT_EQ(round.pixelColor(49, 49), kRed);
  const QImage small = rectLabel->pixmap(Qt::ReturnByValue).toImage();
  EXPECT_EQ(small.size(), QSize(42, 42));
  EXPECT_EQ(small.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(small.pixelColor(21, 0), kRed);
  EXPECT_EQ(small.pixelColor(0, 21), kRed);
  // On screen: the grab shows the circle in the middle of the label.
  const QImage grabbed = roundLabel->grab().toImage();
  EXPECT_TRUE(Near(grabbed.pixelColor(50, 50), kRed));
}

TEST_F(UploadTest, OnlyTheTitleBarDragsTheDialog) {
  dialog->move(100, 100);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  const QPoint start = dialog->pos();
  QWidget* title = dialog->findChild<QWidget*>("UploadTitleWidget");
  QWidget* body = dialog->findChild<QStackedWidget*>();
  ASSERT_NE(title, nullptr);
  ASSERT_NE(body, nullptr);
  // The body is tried first. The dialog must end up moved by (20, 30) once, so a body that dragged
  // as well would show as (40, 60).
  for (QWidget* handle : {body, title}) {
    const QPoint at = handle->mapToGlobal(QPoint(5, 5));
    // The global positions are given explicitly, since a local position changes its meaning while
    // the window moves.
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPoint(25, 35), at + QPoint(20, 30), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(25, 35), at + QPoint(20, 30), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QApplication::sendEvent(handle, &move);
    QApplication::sendEvent(handle, &release);
  }
  EXPECT_EQ(dialog->pos(), start + QPoint(20, 30));
}

class ChangeTest : public UploadTest {
 protected:
  void SetUp() override {
    UploadTest::SetUp();
    // The widget opens an upload dialog of its own; only the services, the file queue and the
    // clean-up of the base fixture are wanted here.
    dialog.reset();
    widget.reset(new CChangeHeadPortrait(services, nullptr));
    widget->resize(358, 160);
    widget->show();
  }
  void TearDown() override {
    widget.reset();
    UploadTest::TearDown();
  }
  // Runs the button's upload dialog: uploads `file` with the answer `url`, or cancels.
  void RunUpload(const QString& file, const std::wstring& url) {
    // SelectPicture() at the end blocks in the dialog's event loop, so these steps are queued
    // first and run inside it. They must end in a reject or an answered upload, or the call would
    // not return.
    QTimer::singleShot(0, [&, file, url] {
      CUploadHeadPortrait* upload = widget->UploadDialog();
      if (file.isEmpty()) {
        upload->reject();
        return;
      }
      chooser.files.push_back(file);
      // The chosen picture is decoded off the GUI thread: uploaded once shown.
      QObject::connect(upload->CropPanel(), &CPicturePreviewPanel::PictureLoaded, upload, [&, upload, url] {
        // This runs after the timer's lambda has returned, which is why `upload` and `url` are
        // captured by copy. The queued delivery lets the panel finish its own handling of the
        // picture first.
        upload->UploadAvatar();
        users.AnswerUpload(0, url);
      }, Qt::QueuedConnection);
      upload->SelectPicture();
    });
    widget->SelectPicture();
  }
  QColor Middle() {
    const QImage image = widget->Picture()->pixmap(Qt::ReturnByValue).toImage();
    // An invalid colour stands for no picture yet, as a null image has no pixel to read.
    return image.isNull() ? QColor() : image.pixelColor(60, 60);
  }
  std::unique_ptr<CChangeHeadPortrait> widget;
};

TEST_F(ChangeTest, AnAcceptedCropStaysAndASecondCancelledDialogForgetsTheAddress) {
  widget->SetHeadPortrait(Picture(dir, "blue.png", kBlue));
  ASSERT_TRUE(WaitGui([&] { return Near(Middle(), kBlue); }));
  RunUpload(Picture(dir, "red.png", kRed), L"http://127.0.0.1/new.png");
  EXPECT_TRUE(Near(Middle(), kRed));
  EXPECT_EQ(widget->GetAvatarUrl(), "http://127.0.0.1/new.png");
  EXPECT_FALSE(widget->GetAvatarPath().isEmpty());
  // A later picture from the editor (a sex change) does not replace the crop.
  widget->SetHeadPortrait(Picture(dir, "blue2.png", kBlue));
  bool passed = false;
  // Nothing signals that a picture was ignored, so the test lets some time pass in which a wrongly
  // accepted blue one would appear.
  QTimer::singleShot(base::ScaledMs(100), [&] { passed = true; });
  ASSERT_TRUE(WaitGui([&] { return passed; }));
  EXPECT_TRUE(Near(Middle(), kRed));

  RunUpload(QString(), std::wstring());
  EXPECT_TRUE(widget->GetAvatarUrl().isEmpty());
  EXPECT_TRUE(Near(Middle(), kRed));
}

}  // namespace
