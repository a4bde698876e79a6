// The personal information panel with a stand-in user centre: texts and
// colours by certification state, which clicks act, the delayed hide, and
// the pictures, which follow only the newest avatar task.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegion>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "AccountFakes.h"
#include "AccountTestSupport.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HeldDecoder.h"
#include "testsupport/HostileMarkup.h"
#include "testsupport/HugePicture.h"
#include "ShellTestSupport.h"
#include "account/AccountSupport.h"
#include "account/ChangeHeadPortrait.h"
#include "account/InformationPanel.h"
#include "base/Dispatcher.h"
#include "base/TimeScale.h"
#include "messages/UserMessages.h"

using accounttest::AccountUserCenter;
using accounttest::Picture;
using shelltest::WaitGui;

namespace {

// Each channel may differ by at most 7, so (213, 27, 37) still counts as the red picture's (220,
// 20, 30), while the blue picture is 200 away in the red channel alone.
bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
}

// Holds one signed-in user and the panel under test. Tests change users.detail before Make to
// choose what a new panel shows, or after it to see whether a panel reads the record again.
class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::InitGuiThread();
    ASSERT_TRUE(dir.isValid());
    red = Picture(dir, "red.png", QColor(220, 20, 30));
    blue = Picture(dir, "blue.png", QColor(20, 40, 220));
    users.detail.uname = L"Trader";
    users.detail.phone = L"13800000000";
    users.detail.identity = L"Analyst";
    users.detail.expertise = L"Bonds";
    users.detail.avatarPath = red.toStdWString();
    services.users = [this] { return &users; };
  }
  void TearDown() override {
    // The panel goes first, while the services, the user centre and the picture folder it was
    // given still exist.
    panel.reset();
  }
  void Make() {
    // The new panel is constructed before reset deletes the previous one, so the two briefly exist
    // together. A test that wants the old one gone first has to reset it itself.
    panel.reset(new CAbstractInformationPanel(services, nullptr));
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  }
  QLabel* Label(const char* name) { return panel->findChild<QLabel*>(QString::fromLatin1(name)); }
  // Until a picture has arrived this gives an invalid colour, whose channels read as 0, so it is
  // near neither test picture and can be polled in WaitGui.
  QColor AvatarCentre() {
    const QImage image = Label("LogoIcon")->pixmap(Qt::ReturnByValue).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.rect().center());
  }
  // Sends a press without a release, so the labels have to act on the press itself. The point lies
  // near the corner to fall inside small labels too.
  void Press(QWidget* widget) { QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2)); }

  QTemporaryDir dir;
  QString red, blue;
  AccountUserCenter users;
  accountui::Services services;
  std::unique_ptr<CAbstractInformationPanel> panel;
};

TEST_F(PanelTest, ShowsTheUserWithAnElidedNicknameAndTheBadgeOfCertifiedAccounts) {
  const QString longName = QString::fromUtf8("一个非常非常长的昵称用来测试");
  const struct {
    int authorization;
    bool badge;
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
  for (const auto& c : cases) {
    users.detail.uname = longName.toStdWString();
    users.detail.authorization = c.authorization;
    Make();
    EXPECT_EQ(panel->size(), QSize(246, 168));
    EXPECT_EQ(panel->objectName(), "BriefPanel");
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPixelSize(18);
    // The expected text is worked out with the same font, 18 pixels high, and the same width of
    // 110. The next check makes sure the name really is too long on this machine, since otherwise
    // an unshortened nickname would pass.
    const QString elided = QFontMetrics(font).elidedText(longName, Qt::ElideRight, 110);
    EXPECT_NE(elided, longName);
    EXPECT_EQ(Label("LogoNickName")->text(), elided);
    // A child counts as visible only while its window is shown, so this relies on Make having
    // shown the panel.
    EXPECT_EQ(Label("AuthenticationIcon")->isVisible(), c.badge) << c.authorization;
  }
  bool brief = false, account = false;
  // These two texts are looked for in every label rather than by object name. The first is
  // identity and expertise joined by a space.
  for (QLabel* label : panel->findChildren<QLabel*>()) {
    brief = brief || label->text() == "Analyst Bonds";
    account = account || label->text() == "13800000000";
  }
  EXPECT_TRUE(brief);
  EXPECT_TRUE(account);
  EXPECT_EQ(Label("LogoIcon")->toolTip(), QString::fromUtf8("查看个人收藏及评论"));
}

// The signed-in user's profile is the service's text as well.
TEST_F(PanelTest, TheProfileShowsAsItReadsAndReadsNoFile) {
  testsupport::HostileMarkup hostile;
  for (const testsupport::HostileText& h : hostile.Texts()) {
    SCOPED_TRACE(h.what);
    users.detail.uname = h.text.toStdWString();
    users.detail.phone = h.text.toStdWString();
    users.detail.identity = h.text.toStdWString();
    users.detail.expertise = h.text.toStdWString();
    Make();
    EXPECT_TRUE(testsupport::ShowsAsText(Label("LogoNickName"), h.text));
    bool brief = false, account = false;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
      // The nickname label holds the same text as the phone number here, so it would satisfy the
      // account check by itself if it were not skipped.
      if (label == Label("LogoNickName")) continue;
      brief = brief || testsupport::ShowsAsText(label, h.text + " " + h.text);
      account = account || testsupport::ShowsAsText(label, h.text);
    }
    EXPECT_TRUE(brief);
    EXPECT_TRUE(account);
    EXPECT_TRUE(fuzz::WidgetsClean(panel.get(), {}));
  }
}

// Where the user may apply (去认证, 认证失败) the red state text acts as its
// icon does; under review only the text opens the form; certified, nothing.
TEST_F(PanelTest, CertificationStateSetsTextColourTipAndWhichClickActs) {
  // What a press should lead to: no signal and a panel that stays, or CertificatStart or
  // CertificatProgress and a panel that hides.
  enum Acts { kNothing, kStart, kProgress };
  // Statuses 2 and 7 share their text and clicks and differ in colour alone, so a number without a
  // colour of its own still lets the user apply.
  const struct {
    int status;
    const char* text;
    QColor colour;  // invalid: the default white
    bool tip;
    Acts icon;
    Acts state;
  } cases[] = {
      {0, "去认证", QColor("#df0623"), true, kStart, kStart},
      {3, "认证中", QColor("#ffcc33"), false, kNothing, kProgress},
      {1, "已认证", QColor("#31b51d"), true, kNothing, kNothing},  // the state it starts in: tip kept
      {2, "认证失败", QColor("#df0623"), false, kStart, kStart},
      {7, "认证失败", QColor("#ffffff"), false, kStart, kStart},
  };
  for (const auto& c : cases) {
    users.detail.authorize_status = c.status;
    Make();
    QLabel* state = Label("CertificateState");
    QLabel* icon = Label("m_IconLabel");
    EXPECT_EQ(state->text(), QString::fromUtf8(c.text)) << c.status;
    EXPECT_EQ(state->palette().color(QPalette::WindowText), c.colour) << c.status;
    EXPECT_EQ(icon->toolTip(), c.tip ? QString::fromUtf8("Quorvane认证") : QString()) << c.status;

    const struct {
      const char* name;
      QWidget* widget;
      Acts acts;
    } presses[] = {{"icon", icon, c.icon}, {"state text", state, c.state}};
    for (const auto& press : presses) {
      SCOPED_TRACE(press.name);
      // An acting press hides the panel, so it is shown again before the next one. The spies are
      // new for each press and count from 0: with status 3 the icon gives 0 and 0 and the panel
      // stays, then the state text gives one CertificatProgress and the panel hides.
      panel->show();
      QSignalSpy start(panel.get(), &CAbstractInformationPanel::CertificatStart);
      QSignalSpy progress(panel.get(), &CAbstractInformationPanel::CertificatProgress);
      Press(press.widget);
      EXPECT_EQ(start.count(), press.acts == kStart ? 1 : 0) << c.status;
      EXPECT_EQ(progress.count(), press.acts == kProgress ? 1 : 0) << c.status;
      EXPECT_EQ(panel->isVisible(), press.acts == kNothing) << c.status;
    }
  }
}

TEST_F(PanelTest, EditLinkAndButtonAskForTheEditorAndHide) {
  Make();
  QSignalSpy edit(panel.get(), &CAbstractInformationPanel::EditData);
  Press(Label("editDataLabel"));
  EXPECT_EQ(edit.count(), 1);
  EXPECT_FALSE(panel->isVisible());
  // The first press hid the panel. The spy is kept, so the button has to bring its count from 1 to
  // 2.
  panel->show();
  QTest::mouseClick(panel->findChild<QWidget*>("editDataBtn"), Qt::LeftButton);
  EXPECT_EQ(edit.count(), 2);
  EXPECT_FALSE(panel->isVisible());
}

TEST_F(PanelTest, LeavingHidesLaterUnlessTheHostShowsItAgain) {
  Make();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(panel.get(), &leave);
  // Directly after the event the panel must still be there; the hide comes only once the event
  // loop has run for a while.
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(WaitGui([&] { return !panel->isVisible(); }));

  panel->SetPanelVisible(true);
  ASSERT_TRUE(panel->isVisible());
  QApplication::sendEvent(panel.get(), &leave);
  panel->SetPanelVisible(true);  // back on the host's avatar
  bool passed = false;
  // That something does not happen can't be polled for, so a fixed time is waited out. It has to
  // be longer than the panel's hide delay, or the last check would run before a hide that was not
  // cancelled came due.
  QTimer::singleShot(base::ScaledMs(400), [&] { passed = true; });
  ASSERT_TRUE(WaitGui([&] { return passed; }));
  EXPECT_TRUE(panel->isVisible());
}

TEST_F(PanelTest, ShowingAHiddenPanelRefreshesItAVisibleOneNot) {
  Make();
  // The changed name shows whether the record was read again: the visible panel keeps the old one,
  // and hiding and showing brings the new one.
  users.detail.uname = L"Renamed";
  panel->SetPanelVisible(true);
  EXPECT_EQ(Label("LogoNickName")->text(), "Trader");
  panel->hide();
  panel->SetPanelVisible(true);
  EXPECT_EQ(Label("LogoNickName")->text(), "Renamed");
}

TEST_F(PanelTest, AccountMessagesRefreshWhatTheyConcern) {
  Make();
  // Waiting for the red picture first makes sure the background kept for comparison belongs to it
  // and not to a panel still empty.
  ASSERT_TRUE(WaitGui([&] { return Near(AvatarCentre(), QColor(220, 20, 30)); }));
  const QImage topBefore = Label("LabelPanel")->pixmap(Qt::ReturnByValue).toImage();
  EXPECT_EQ(topBefore.size(), QSize(230, 108));

  // 1002: the pictures only.
  users.detail.uname = L"Renamed";
  // The record still names the red picture, so the blue one can only come from the message. The
  // nickname changed above is not announced, and must stay as it was.
  UserAvatarChangedMsg avatar(red.toStdWString(), blue.toStdWString());
  base::DispatcherInstance().onMessage(&avatar);
  EXPECT_TRUE(WaitGui([&] { return Near(AvatarCentre(), QColor(20, 40, 220)); }));
  EXPECT_EQ(Label("LogoNickName")->text(), "Trader");
  // This is read as soon as the ring is blue, with no further wait, so the background has to be
  // replaced no later than the ring.
  EXPECT_NE(Label("LabelPanel")->pixmap(Qt::ReturnByValue).toImage(), topBefore);

  // 1004: the state only; 1001: everything.
  AuthorizeStatusUpdateMsg status(3);
  base::DispatcherInstance().onMessage(&status);
  // Checked without waiting, so the text has to change within onMessage. The 3 comes from the
  // message alone; the record keeps its own status, which is why the full refresh below goes back
  // to the first state.
  EXPECT_EQ(Label("CertificateState")->text(), QString::fromUtf8("认证中"));
  EXPECT_EQ(Label("LogoNickName")->text(), "Trader");
  UserDetailChangedMsg changed;
  base::DispatcherInstance().onMessage(&changed);
  EXPECT_EQ(Label("LogoNickName")->text(), "Renamed");
  EXPECT_EQ(Label("CertificateState")->text(), QString::fromUtf8("去认证"));
}

TEST_F(PanelTest, AnOlderAvatarTaskFinishingLastDoesNotCoverTheNewerPicture) {
  // The decodes are held and then let go newest first.
  testsupport::HeldDecoder decoder;
  // Both holds have to be in place before Make, which starts the red decode at once.
  decoder.Hold(red);
  decoder.Hold(blue);
  Make();  // a refresh with the red picture
  UserAvatarChangedMsg avatar(red.toStdWString(), blue.toStdWString());
  base::DispatcherInstance().onMessage(&avatar);
  // Both tasks must be under way before either is let go, otherwise the order of release would not
  // decide which finishes last.
  ASSERT_TRUE(WaitGui([&] { return decoder.Waiting(red) == 1 && decoder.Waiting(blue) == 1; }));
  decoder.Release(blue);
  ASSERT_TRUE(WaitGui([&] { return Near(AvatarCentre(), QColor(20, 40, 220)); }));
  decoder.Release(red);
  decoder.Settle();
  EXPECT_TRUE(Near(AvatarCentre(), QColor(20, 40, 220)));
  EXPECT_EQ(decoder.Decodes(), 2) << "one decode a picture, for the ring and the background alike";
  EXPECT_FALSE(decoder.AnyOnGuiThread());
}

TEST_F(PanelTest, AResultForADestroyedPanelIsDropped) {
  testsupport::HeldDecoder decoder;
  decoder.Hold(red);
  Make();
  ASSERT_TRUE(WaitGui([&] { return decoder.Waiting(red) == 1; }));
  // Deleting the panel here, before Make builds the next, is what lets the new one reuse the
  // address; the reset inside Make would allocate first.
  panel.reset();
  users.detail.avatarPath = blue.toStdWString();
  Make();  // a new panel, maybe at the old address, showing its own picture
  ASSERT_TRUE(WaitGui([&] { return Near(AvatarCentre(), QColor(20, 40, 220)); }));
  // The old panel's picture finishes only now, after the new panel shows blue. Its result must
  // neither reach the deleted object nor paint over the new one.
  decoder.Release(red);
  decoder.Settle();
  EXPECT_TRUE(Near(AvatarCentre(), QColor(20, 40, 220)));
}

}  // namespace

// The avatar is decoded no larger than it is shown: the panel's ring and
// blurred background, and the avatar change widget's circle.
TEST(AvatarSizeTest, AnAvatarIsDecodedNoLargerThanItIsShown) {
  shelltest::InitGuiThread();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString large = dir.filePath("large.jpg");
  ASSERT_TRUE(testsupport::WriteLargeJpeg(large));
  AccountUserCenter users;
  accountui::Services services;
  services.users = [&users] { return &users; };
  // Pairs a way to build a widget with a way to tell that its pictures have arrived. The caller
  // owns what show returns, and shown may cast to the concrete type because it only gets the
  // widget from its own case.
  struct Case {
    const char* what;
    std::function<QWidget*()> show;  // made and asked to show the avatar
    std::function<bool(QWidget*)> shown;
  } cases[] = {
      {"information panel",
       [&] {
         users.detail.avatarPath = large.toStdWString();
         return new CAbstractInformationPanel(services, nullptr);
       },
       [](QWidget* w) {
         return !w->findChild<QLabel*>("LogoIcon")->pixmap(Qt::ReturnByValue).isNull() &&
                !w->findChild<QLabel*>("LabelPanel")->pixmap(Qt::ReturnByValue).isNull();
       }},
      {"avatar change",
       [&] {
         auto* widget = new CChangeHeadPortrait(services, nullptr);
         widget->resize(358, 160);
         widget->SetHeadPortrait(large);
         return widget;
       },
       [](QWidget* w) { return !static_cast<CChangeHeadPortrait*>(w)->Picture()->pixmap(Qt::ReturnByValue).isNull(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts before the widget is built, so a decode begun in the constructor is measured too; the
    // wait below keeps it running until the pictures are there.
    testsupport::LargestAllocation watch;
    std::unique_ptr<QWidget> widget(c.show());
    ASSERT_TRUE(WaitGui([&] { return c.shown(widget.get()); }));
    EXPECT_LT(watch.Bytes(), testsupport::kShownSizeBytes) << "a full decode asks for " << testsupport::kLargeJpegBytes;
  }
}

// The white texts lie on the blurred avatar: a light picture is shaded so
// they stay readable, a dark one stays dark.
TEST_F(PanelTest, TheAvatarUnderTheWhiteTextsIsShaded) {
  struct Case {
    QColor picture;
  } cases[] = {{QColor(255, 255, 255)}, {QColor(250, 240, 120)}, {QColor(20, 20, 20)}};
  for (const Case& c : cases) {
    users.detail.avatarPath = Picture(dir, "avatar.png", c.picture).toStdWString();
    Make();
    QLabel* back = Label("LabelPanel");
    ASSERT_TRUE(WaitGui([&] { return !back->pixmap(Qt::ReturnByValue).isNull(); })) << c.picture.name().toStdString();
    const QImage image = back->pixmap(Qt::ReturnByValue).toImage();
    // Every third pixel is looked at in both directions, 77 by 36 samples for a 230 by 108
    // picture. Lightness is the mean of the largest and smallest channel: unshaded white gives 255
    // and the yellow (250 + 120) / 2 = 185, both over the limit of 150, while the dark picture at
    // 20 has to stay under it.
    int lightest = 0;
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) lightest = std::max(lightest, image.pixelColor(x, y).lightness());
    }
    EXPECT_LE(lightest, 150) << c.picture.name().toStdString();
    // Drops the panel before the next round writes its colour under the same file name.
    panel.reset();
  }
}

// Without a compositor the see-through margin and corners of the panel's
// picture would show black: the window then takes the picture's shape. With
// one, the window stays whole and translucent.
TEST_F(PanelTest, WithoutACompositorThePanelTakesThePictureShape) {
  // Scaled to the panel's own size, so a pixel of the picture and a point of the mask have the
  // same coordinates.
  const QImage picture =
      QImage(":/personalData/Resources/personaldata/authentication_background_normal.png").scaled(246, 168);
  ASSERT_FALSE(picture.isNull());
  for (const char* compositor : {"0", "1"}) {
    qputenv("QUORVANE_COMPOSITOR", compositor);
    Make();
    // Cleared as soon as the panel is up, so later tests in this process don't inherit the
    // setting.
    qunsetenv("QUORVANE_COMPOSITOR");
    const QRegion mask = panel->mask();
    if (QByteArray(compositor) == "1") {
      // An empty region means that no mask is set, which leaves the window whole.
      EXPECT_TRUE(mask.isEmpty());
      panel.reset();
      continue;
    }
    QStringList wrong;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        // Edge pixels, partly see-through, may fall either way.
        const int alpha = picture.pixelColor(x, y).alpha();
        // Only fully opaque and fully clear pixels are judged: alpha 255 has to be inside the mask
        // and alpha 0 outside. Mismatches are gathered into one message, as a wrong shape could
        // otherwise report thousands of the 41328 pixels.
        if ((alpha == 0 || alpha == 255) && (alpha == 255) != mask.contains(QPoint(x, y)))
          wrong << QString("%1,%2").arg(x).arg(y);
      }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " pixels, first " << wrong.value(0).toStdString();
    // Fixed points that don't depend on the picture's alpha: the corner and the left margin at
    // half height lie outside, the centre of 246 by 168 inside. A mask that covers everything or
    // nothing fails here even if the picture itself were uniform.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(2, 84)));
    EXPECT_TRUE(mask.contains(QPoint(123, 84)));
    panel.reset();
  }
}
