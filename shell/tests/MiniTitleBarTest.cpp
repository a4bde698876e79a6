// The mini window's title bar: buttons and their codes, the pin's look, the
// portrait with its information panel, offscreen with a signed-in account.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "ShellTestSupport.h"
#include "base/Dispatcher.h"
#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "messages/UserMessages.h"
#include "mini/MiniTelegraphTitleBar.h"
#include "shell/FrameWork.h"
#include "account/CertificationDialogs.h"
#include "account/EditUserInfoWidget.h"
#include "account/InformationPanel.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserSession.h"
#include "usercenter/UserCenter.h"
#include "widgets/personal/CPersonalCenter.h"
#include "base/ServiceRegistry.h"

using namespace shelltest;
using testsupport::ServiceEnvironment;

namespace {

QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);
// A seeded account without a picture of its own.
constexpr uint32_t kTitleBarUser = 100002;

// A missing resource yields a null image of size zero, which the size and pixel comparisons then
// report.
QImage Picture(const char* name) {
  return QImage(QString(":/telegraph/Resources/telegraph/") + name).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// What the title bar shows where `button` is.
QImage Shot(QWidget* bar, QWidget* button) {
  // The bar is grabbed, not the button, so the background shows through the button's transparent
  // pixels. The corner is mapped because the button may sit in a nested child of the bar.
  return bar->grab(QRect(button->mapTo(bar, QPoint(0, 0)), button->size())).toImage().convertToFormat(QImage::Format_ARGB32);
}

// `picture` laid on the title bar's colour.
QImage OnStrip(const QImage& picture) {
  QImage out(picture.size(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is filled before the picture is blended over it.
  out.fill(QColor("#08090a"));
  QPainter painter(&out);
  painter.drawImage(0, 0, picture);
  return out;
}

// Pixel by pixel, one step of rounding apart at most.
bool Same(const QImage& a, const QImage& b) {
  // The sizes must agree before the loop, because b is read at a's coordinates.
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // Blending may round differently in the two pictures. A channel of 8 against 9 passes, 8
      // against 10 does not. Alpha is not compared.
      if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 || std::abs(qBlue(p) - qBlue(q)) > 1)
        return false;
    }
  }
  return true;
}

// The title bar inside a plain window, as the mini window holds it.
class MiniTitleBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    ASSERT_TRUE(testsupport::SignIn(kTitleBarUser));
    window.reset(new QWidget);
    // 300 px less the layout's two 5 px margins leaves the bar 290 px, the width a test below
    // expects.
    window->setGeometry(100, 80, 300, 600);
    QVBoxLayout* column = new QVBoxLayout(window.get());
    column->setContentsMargins(5, 5, 5, 5);
    bar = new MiniTelegraphTitleBar(shell::FactoryServices(), window.get());
    column->addWidget(bar);
    // The stretch takes up the spare height, so the bar keeps its own height instead of filling
    // the window.
    column->addStretch(1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // This deletes the bar as the window's child while the user center still exists. A test that
    // has already reset the window makes it a no-op.
    window.reset();
    // The personal centre is a top-level window of its own and outlives the test window. It is
    // hidden, not deleted, so a later search must check visibility.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<CPersonalCenter*>(widget)) widget->hide();
    }
    // Pending tasks are revoked before the user center goes away, and the registries are reopened
    // last, so that the next test can sign in again.
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
  }
  // The search covers nested children and yields nullptr for an unknown name.
  QPushButton* Button(const char* name) { return bar->findChild<QPushButton*>(name); }

  std::unique_ptr<QWidget> window;
  MiniTelegraphTitleBar* bar = nullptr;
};

}  // namespace

TEST_F(MiniTitleBarTest, DarkStripWithPortraitLogoAndFourButtonsInARow) {
  const struct {
    const char* name;
    const char* tip;
    const char* picture;
  } buttons[] = {{"MiniTelegraphTitleBar_ShowMainWinBtn", "切换主窗口", "show_main_window.png"},
                 {"MiniTelegraphTitleBar_TopshowBtn", "锁屏", "unlock.png"},
                 {"MiniTelegraphTitleBar_MinBtn", "最小化", "minimum.png"},
                 {"MiniTelegraphTitleBar_CloseBtn", "关闭", "close.png"}};
  // Entry i - 1 is the gap between button i - 1 and button i, so four buttons need three entries.
  const int gaps[] = {15, 14, 14};
  QPushButton* previous = nullptr;
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(buttons[i].name);
    QPushButton* button = Button(buttons[i].name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(buttons[i].tip));
    const QImage picture = Picture(buttons[i].picture);
    EXPECT_EQ(button->size(), picture.size());
    EXPECT_TRUE(Same(Shot(bar, button), OnStrip(picture)));
    if (previous) {
      // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A button ending
      // at pixel 123 and the next starting at 138 leave pixels 124 to 137 free, a gap of 14.
      EXPECT_EQ(button->geometry().left() - previous->geometry().right() - 1, gaps[i - 1]);
      EXPECT_EQ(button->y(), previous->y());
    }
    previous = button;
  }

  QWidget* background = bar->findChild<QWidget*>("MiniTelegraphTitleBar_Bk");
  QWidget* strip = bar->findChild<QWidget*>("MiniTelegraphDialog_SpacingWidget");
  ASSERT_NE(background, nullptr);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->width(), 2);
  // The 2 px strip starts on the first pixel after the background, with no gap or overlap.
  EXPECT_EQ(strip->geometry().left(), background->geometry().right() + 1);
  EXPECT_EQ(bar->width(), 290);
  // Margins 9, 11, 15, 10 around the portrait and the buttons.
  EXPECT_EQ(bar->Portrait()->geometry(), QRect(9, 11, 32, 32));
  // This comes to 53 px: the top margin, the portrait and the bottom margin.
  EXPECT_EQ(bar->height(), 11 + 32 + 10);
  // With a background 288 px wide, the last pixel of the close button is 272, which leaves 273 to
  // 287 as the 15 px margin.
  EXPECT_EQ(Button("MiniTelegraphTitleBar_CloseBtn")->geometry().right(), background->width() - 15 - 1);
  EXPECT_EQ(Button("MiniTelegraphTitleBar_CloseBtn")->y(), 11);

  const QImage shot = bar->grab().toImage();
  // Row 48 lies in the bottom margin, rows 43 to 52, below the portrait and the buttons. The next
  // check reads the last column, which belongs to the narrow strip.
  EXPECT_EQ(shot.pixelColor(60, 48), QColor("#08090a"));
  EXPECT_EQ(shot.pixelColor(bar->width() - 1, 30), QColor("#08090a"));
  // The word mark right of the portrait: its lightning mark in yellow.
  QLabel* logo = nullptr;
  // The logo label is found by elimination: it is the label that is not the portrait. A further
  // label added to the bar could be picked up here instead.
  for (QLabel* label : bar->findChildren<QLabel*>()) {
    if (label != bar->Portrait()) logo = label;
  }
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->size(), Picture("logo.png").size());
  EXPECT_EQ(logo->x(), 9 + 32 + 8);
  EXPECT_GE(logo->y(), 11 + 2);
  EXPECT_LE(logo->geometry().bottom(), 11 + 32);
  // The point is in the logo's own coordinates, while the shot was taken of the whole bar, so it
  // has to be mapped.
  const QPoint mark = logo->mapTo(bar, QPoint(5, 8));
  EXPECT_EQ(shot.pixelColor(mark), QColor("#ffcc33"));
}

TEST_F(MiniTitleBarTest, ButtonsReportTheirCodes) {
  const struct {
    const char* name;
    int code;
  } cases[] = {{"MiniTelegraphTitleBar_ShowMainWinBtn", 1},
               {"MiniTelegraphTitleBar_MinBtn", 2},
               {"MiniTelegraphTitleBar_CloseBtn", 3},
               {"MiniTelegraphTitleBar_TopshowBtn", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new spy for each button starts its count at zero, so one click must give exactly one
    // signal.
    QSignalSpy spy(bar, &MiniTelegraphTitleBar::ToolButtonClicked);
    QTest::mouseClick(Button(c.name), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(static_cast<int>(spy[0][0].value<MiniTelegraphTitleBar::UI>()), c.code);
  }
}

// Three clicks from the unpinned start cover pinning, unpinning and pinning again, so a picture or
// tip that changes only once is caught.
TEST_F(MiniTitleBarTest, PinSwapsPicturesAndTipBackAndForth) {
  QPushButton* pin = Button("MiniTelegraphTitleBar_TopshowBtn");
  QSignalSpy spy(bar, &MiniTelegraphTitleBar::ToolButtonClicked);
  const struct {
    bool pinned;
    const char* tip;
    const char* picture;
  } steps[] = {{true, "解锁", "lock.png"}, {false, "锁屏", "unlock.png"}, {true, "解锁", "lock.png"}};
  for (const auto& step : steps) {
    QTest::mouseClick(pin, Qt::LeftButton);
    // Away from the button, so it shows its normal picture.
    QTest::mouseMove(window.get(), QPoint(150, 400));
    EXPECT_EQ(bar->IsPinned(), step.pinned);
    EXPECT_EQ(pin->toolTip(), QString::fromUtf8(step.tip));
    EXPECT_EQ(pin->size(), QSize(24, 24));
    EXPECT_TRUE(Same(Shot(bar, pin), OnStrip(Picture(step.picture)))) << step.picture;
  }
  // The signal carries the same code whether the click pins or unpins, so a receiver has to ask
  // IsPinned() for the direction.
  ASSERT_EQ(spy.count(), 3);
  for (const QList<QVariant>& call : spy) EXPECT_EQ(call[0].value<MiniTelegraphTitleBar::UI>(), MiniTelegraphTitleBar::TopShow);
}

TEST_F(MiniTitleBarTest, PortraitFollowsOnlyTheSignedInUsersAvatar) {
  // The directory and its pictures are removed when this goes out of scope. The avatar must
  // therefore be read before the test ends, which the wait below ensures.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString mine = dir.filePath("mine.png"), theirs = dir.filePath("theirs.png");
  QImage red(64, 64, QImage::Format_ARGB32);
  red.fill(QColor(220, 20, 30));
  ASSERT_TRUE(red.save(mine));
  QImage blue(64, 64, QImage::Format_ARGB32);
  blue.fill(QColor(20, 30, 220));
  ASSERT_TRUE(blue.save(theirs));

  // The cache key changes when a pixmap's content is replaced, so an equal key shows that the
  // portrait was left alone.
  const qint64 before = bar->Portrait()->pixmap(Qt::ReturnByValue).cacheKey();
  // The message names a valid picture file, so the differing user id is the one reason to ignore
  // it.
  UserAvatarDownloadedMsg other(kTitleBarUser + 1, theirs.toStdWString());
  base::DispatcherInstance().onMessage(&other);
  EXPECT_EQ(bar->Portrait()->pixmap(Qt::ReturnByValue).cacheKey(), before);

  UserAvatarDownloadedMsg own(kTitleBarUser, mine.toStdWString());
  base::DispatcherInstance().onMessage(&own);
  // Rounded off the GUI thread.
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    // The size alone would not do, since the earlier portrait may have it as well. The red centre
    // tells that the new avatar has arrived.
    const QImage shown = bar->Portrait()->pixmap(Qt::ReturnByValue).toImage();
    return shown.size() == QSize(32, 32) && shown.pixelColor(16, 16) == QColor(220, 20, 30);
  }));
  const QImage portrait = bar->Portrait()->pixmap(Qt::ReturnByValue).toImage();
  ASSERT_EQ(portrait.size(), QSize(32, 32));
  // Round: red in the middle, clear in the corners.
  EXPECT_EQ(portrait.pixelColor(16, 16), QColor(220, 20, 30));
  // The source picture is opaque red right into its corners, so a clear corner can only come from
  // the rounding.
  EXPECT_EQ(portrait.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(bar->grab().toImage().pixelColor(bar->Portrait()->geometry().center()), QColor(220, 20, 30));
}

TEST_F(MiniTitleBarTest, HoverShowsOnePanelBesideThePortraitAndClickOpensThePersonalCentre) {
  // The panel is created on the first hover, so there is none yet.
  EXPECT_EQ(bar->InformationPanel(), nullptr);
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  // Enter and leave are sent straight to the portrait, so the test does not depend on where the
  // real pointer is.
  QApplication::sendEvent(bar->Portrait(), &enter);
  CAbstractInformationPanel* panel = bar->InformationPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  // Without a parent the panel is a window of its own and is not clipped to the narrow mini
  // window.
  EXPECT_EQ(panel->parent(), nullptr);
  const Qt::WindowFlags flags = panel->windowFlags();
  EXPECT_TRUE(flags & Qt::FramelessWindowHint);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  // In window coordinates the portrait covers x 14 to 45 and y 16 to 47, its place in the bar plus
  // the 5 px margins. The panel's corner at (32, 30) thus falls on the portrait.
  EXPECT_EQ(panel->pos(), window->mapToGlobal(QPoint(32, 30)));

  QApplication::sendEvent(bar->Portrait(), &leave);
  EXPECT_FALSE(panel->isVisible());
  window->move(120, 60);  // the panel still fits on the screen there
  QApplication::sendEvent(bar->Portrait(), &enter);
  // The second hover reuses the panel but works out its position afresh, so it follows the moved
  // window.
  EXPECT_EQ(bar->InformationPanel(), panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->pos(), window->mapToGlobal(QPoint(32, 30)));
  // Where it would not, it is kept inside the work area.
  QApplication::sendEvent(bar->Portrait(), &leave);
  window->move(500, 400);
  QApplication::sendEvent(bar->Portrait(), &enter);
  // The whole frame is checked, because a panel opened at the usual offset could run over the edge
  // of the screen.
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(panel->frameGeometry()));

  // The press is taken by the title bar: the panel goes, the centre opens.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The filter is called through QObject, where it is public. Returning true means that the press
  // is consumed and does not reach the portrait.
  EXPECT_TRUE(static_cast<QObject*>(bar)->eventFilter(bar->Portrait(), &press));
  EXPECT_FALSE(panel->isVisible());
  CPersonalCenter* centre = nullptr;
  // The centre is a top-level window, so it is searched for among those. Visibility and user id
  // are both checked, because a hidden centre from an earlier test may still exist.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* candidate = qobject_cast<CPersonalCenter*>(widget);
    if (candidate && candidate->isVisible() && candidate->GetUserID() == kTitleBarUser) centre = candidate;
  }
  EXPECT_NE(centre, nullptr);
  // Other objects' events pass through.
  EXPECT_FALSE(static_cast<QObject*>(bar)->eventFilter(window.get(), &press));
}

TEST_F(MiniTitleBarTest, ClosingRejectsOnlyTheAccountDialogsThatExist) {
  // The fixture's bar goes first. The null checks that follow show that closing it does not create
  // the dialogs merely to reject them.
  window.reset();
  EXPECT_EQ(CEditUserInfoWidget::Existing(), nullptr);
  EXPECT_EQ(EditUserAuthenticationInfo::Existing(), nullptr);
  EXPECT_EQ(QuorvaAuthentication::Existing(), nullptr);

  // An open profile editor is closed with the bar.
  auto* holder = new MiniTelegraphTitleBar(shell::FactoryServices(), nullptr);
  // Instance() creates the editor, whereas Existing() just looks it up, so from here on there is
  // one for the second bar to close.
  CEditUserInfoWidget* editor = CEditUserInfoWidget::Instance(accountui::ServicesOf(shell::FactoryServices()));
  QSignalSpy rejected(editor, &QDialog::rejected);
  editor->show();
  delete holder;
  // Deleting the bar rejects the editor once and hides it but does not destroy it, so the test
  // deletes it at the end.
  EXPECT_EQ(rejected.count(), 1);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(EditUserAuthenticationInfo::Existing(), nullptr);
  EXPECT_EQ(QuorvaAuthentication::Existing(), nullptr);
  delete editor;
}

// Pinning needs neither the service nor an account, so this test uses plain widgets without the
// fixture.
TEST(MiniWindowPin, StaysOnTopAtTheSamePlaceAndLetsGoAgain) {
  QWidget window;
  window.setGeometry(120, 70, 300, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect geometry = window.geometry();
  // The sequence covers off to on, on to on, on to off, off to off and off to on, so repeating a
  // state is tested as well as changing it.
  for (bool pinned : {true, true, false, false, true}) {
    mini::SetWindowPinned(&window, pinned);
    EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), pinned);
    // Qt hides a shown widget when its window flags change through setWindowFlags(), so visibility
    // and geometry are checked after every step.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), geometry);
  }
  // A hidden window takes the hint and stays hidden.
  QWidget hidden;
  mini::SetWindowPinned(&hidden, true);
  EXPECT_TRUE(hidden.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(hidden.isVisible());
}
