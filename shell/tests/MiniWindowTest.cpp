// The mini news-flash window: placement, drags, pin, close, banner, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ShellTestSupport.h"
#include "common/SerializeManager.h"
#include "common/TestHooks.h"
#include "mini/MiniSupport.h"
#include "mini/MiniTelegraphList.h"
#include "shell/FrameWork.h"
#include "shell/MiniTelegraphDialog.h"
#include "shell/NetworkErrorDialog.h"

using namespace shelltest;

namespace {

// Drives the mini window with synthetic Qt events and checks its geometry, flags, signals and
// saved settings. The fixture empties the settings and puts a fake publisher into the services
// before a test calls Window(), which hands out the same window until DestoryMainWindow. Screen
// stubs and saved places therefore have to be in place before the window is created and
// positioned. Destruction is only complete once the DeferredDelete events have been sent, so a
// test that wants a second window does both steps. What the window saved is read back as text from
// section "0".
common::SerializeManager& Store() { return common::SinglePersistentInstance(); }

QPushButton* Button(QWidget* window, const char* name) { return window->findChild<QPushButton*>(name); }

// Numbers come back as text, 150 as "150". A key that was never written reads "missing", which
// equals no number, so a check on a saved value cannot pass by accident.
std::wstring Stored(const wchar_t* key) { return Store().GetValue<std::wstring>(L"0", key, L"missing"); }

// The window position is worked out from the global one at the moment of sending, so it stays
// right after an earlier event has moved the window. A move names no button of its own, and the
// held ones travel in `buttons`. sendEvent returns after the handler has run, so callers can check
// the result at once.
void SendMouse(QWidget* window, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
  QMouseEvent event(type, window->mapFromGlobal(global), global,
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(window, &event);
}

// Hovers and presses at `from` (window coordinates), moves the pointer by
// each step in turn and releases where it ends.
void Drag(QWidget* window, QPoint from, std::initializer_list<QPoint> steps) {
  // Steps are added in screen coordinates because the window itself moves under the pointer. From
  // (150, 100) in a window at (100, 50) the pointer starts at (250, 150) and, after steps of (30,
  // 10) and (20, 10), ends at (300, 170).
  QPoint global = window->mapToGlobal(from);
  SendMouse(window, QEvent::MouseMove, global, Qt::NoButton);
  SendMouse(window, QEvent::MouseButtonPress, global, Qt::LeftButton);
  for (const QPoint& step : steps) {
    global += step;
    SendMouse(window, QEvent::MouseMove, global, Qt::LeftButton);
  }
  // The button is already up when a release is delivered, so the held buttons are none.
  SendMouse(window, QEvent::MouseButtonRelease, global, Qt::NoButton);
}

class MiniWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    common::testing::ClearSettingsForTest();
    // The publisher is a member of the fixture, which lets a test look at its subscribers. The
    // window may not outlive it, which TearDown sees to.
    services.flashes = [this] { return &publisher; };
    services.playSound = [](const QString&) {};
    // The banner is a single instance shared by all tests; one left visible would decide the next
    // test's checks.
    CNetworkErrorDialog::GetInstance()->HideDialog();
  }
  void TearDown() override {
    TelegraphControls::DestoryMainWindow();
    // DestoryMainWindow only schedules the deletion. Sending the event here runs it while
    // `publisher` still exists, since the window unsubscribes from it on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CNetworkErrorDialog::GetInstance()->HideDialog();
  }
  // The work area is 40 pixels shorter than the screen at the bottom. Tests call this before
  // Window(), as the services are handed over there.
  void FullHdScreen() {
    services.primaryScreen = [] {
      return mini::ScreenAreas{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
    };
  }
  MiniTelegraphDialog* Window() { return TelegraphControls::CreateMainWindow(services); }
  // OnUpdate does its visible work through posted events, so a check on the banner has to come
  // after this.
  static void RunPosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  FakePublisher publisher;
  shell::Services services = shell::FactoryServices();
};

TEST_F(MiniWindowTest, OneWindowSubscribedForItsWholeLife) {
  // A QPointer turns null when its object is deleted, which is how the test tells a hidden window
  // from a destroyed one.
  QPointer<MiniTelegraphDialog> window = Window();
  EXPECT_EQ(window.data(), Window());
  EXPECT_EQ(window->parentWidget(), nullptr);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("迷你窗口"));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_FALSE(window->windowIcon().isNull());
  // qt_metacast returns a void pointer, so it has to be the address of the ISubscriber part and
  // not simply that of the window.
  EXPECT_EQ(window->qt_metacast("ISubscriber"), static_cast<ISubscriber*>(window.data()));
  EXPECT_EQ(window->minimumWidth(), 300);
  EXPECT_EQ(window->maximumWidth(), 608);
  EXPECT_EQ(window->size(), QSize(300, 600));
  EXPECT_FALSE(window->IsPinned());
  ASSERT_EQ(publisher.subscribers.size(), 1u);
  EXPECT_EQ(publisher.subscribers.front(), static_cast<ISubscriber*>(window.data()));

  // Destroying closes (hides) it and deletes it on the event loop.
  window->show();
  TelegraphControls::DestoryMainWindow();
  EXPECT_FALSE(window->isVisible());
  ASSERT_FALSE(window.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(publisher.subscribers.empty());
  TelegraphControls::DestoryMainWindow();  // nothing left: nothing happens
  EXPECT_NE(Window(), nullptr);            // a new one after that
}

TEST_F(MiniWindowTest, FirstPlaceIsTheTopRightCornerOfThePrimaryWorkArea) {
  FullHdScreen();
  MiniTelegraphDialog* window = Window();
  window->UpdatePosition();
  // The left edge is the work area's right edge less the window's width: 1920 - 300 = 1620.
  EXPECT_EQ(window->geometry(), QRect(1620, 0, 300, 600));
  EXPECT_EQ(Stored(L"MinniFirstShow"), L"0");
  window->show();
  EXPECT_EQ(window->geometry(), QRect(1620, 0, 300, 600));
}

TEST_F(MiniWindowTest, TheCornerIsThatOfThePrimaryWorkAreaWhereverItLies) {
  struct Case {
    const char* name;
    QRect geometry, available;
    QPoint corner;  // for a window 300 wide
  } cases[] = {
      {"right of another screen", QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1400), QPoint(4180, 0)},
      {"below another screen", QRect(0, 1080, 1920, 1080), QRect(0, 1080, 1920, 1040), QPoint(1620, 1080)},
      {"panel at the top", QRect(0, 0, 1920, 1080), QRect(0, 27, 1920, 1053), QPoint(1620, 27)},
  };
  for (const Case& c : cases) {
    // The case is captured by value because the function stays in `services` after the loop and
    // its array are gone. The first corner, for instance, is 1920 + 2560 - 300 = 4180.
    services.primaryScreen = [c] { return mini::ScreenAreas{c.geometry, c.available}; };
    // The first place, and the correction of a place on no screen.
    for (bool first : {true, false}) {
      common::testing::ClearSettingsForTest();
      // With the first showing already recorded but no position saved, the window takes the later
      // path and starts on no screen. Its position is therefore only compared after show().
      if (!first) Store().SaveValue<bool>(L"0", L"MinniFirstShow", false);
      MiniTelegraphDialog* window = Window();
      window->UpdatePosition();
      if (first) {
        EXPECT_EQ(window->pos(), c.corner) << c.name;
      }
      // The stand-in screen is not among the real ones: the shown window
      // overlaps none and is put in the corner.
      window->show();
      EXPECT_EQ(window->geometry(), QRect(c.corner, QSize(300, 600))) << c.name << (first ? " first" : " later");
      // Without both steps the next pass would be handed this same window again, already placed
      // for the previous screen.
      TelegraphControls::DestoryMainWindow();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

TEST_F(MiniWindowTest, LaterPlacesComeFromTheSavedGeometry) {
  FullHdScreen();
  Store().SaveValue<bool>(L"0", L"MinniFirstShow", false);
  Store().SaveValue<int>(L"0", L"Min_X", 40);
  Store().SaveValue<int>(L"0", L"Min_Y", 30);
  Store().SaveValue<int>(L"0", L"Min_Width", 420);
  Store().SaveValue<int>(L"0", L"Min_Height", 500);
  MiniTelegraphDialog* window = Window();
  window->UpdatePosition();
  window->show();
  EXPECT_EQ(window->geometry(), QRect(40, 30, 420, 500));
}

TEST_F(MiniWindowTest, APlaceOnNoScreenIsCorrectedWhenShown) {
  FullHdScreen();
  struct Case {
    const char* name;
    int x, y;  // 0, 0: not saved
    QRect shown;
  } cases[] = {
      // Placed once but never dragged: (-10000, -10000), then the corner.
      {"never dragged", 0, 0, QRect(1920 - 350, 0, 350, 640)},
      {"monitor gone", 5000, 200, QRect(1920 - 350, 0, 350, 640)},
  };
  for (const Case& c : cases) {
    common::testing::ClearSettingsForTest();
    Store().SaveValue<bool>(L"0", L"MinniFirstShow", false);
    Store().SaveValue<int>(L"0", L"Min_Width", 350);
    Store().SaveValue<int>(L"0", L"Min_Height", 640);
    // For 0, 0 the keys stay unwritten, so the window falls back to (-10000, -10000). The saved
    // size still counts in the correction: the corner is 1920 - 350 = 1570.
    if (c.x || c.y) {
      Store().SaveValue<int>(L"0", L"Min_X", c.x);
      Store().SaveValue<int>(L"0", L"Min_Y", c.y);
    }
    MiniTelegraphDialog* window = Window();
    window->UpdatePosition();
    if (!c.x) {
      EXPECT_EQ(window->pos(), QPoint(-10000, -10000)) << c.name;
    }
    window->show();
    EXPECT_EQ(window->geometry(), c.shown) << c.name;
    TelegraphControls::DestoryMainWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(MiniWindowTest, ADragSavesTheGeometryAndAReleaseOffScreenSavesNothingButEndsTheDrag) {
  MiniTelegraphDialog* window = Window();
  window->setGeometry(100, 50, 300, 500);
  window->show();
  // The two steps add up to (50, 20), which takes the window from (100, 50) to (150, 70).
  Drag(window, QPoint(150, 100), {QPoint(30, 10), QPoint(20, 10)});
  EXPECT_EQ(window->pos(), QPoint(150, 70));
  EXPECT_EQ(Stored(L"Min_X"), L"150");
  EXPECT_EQ(Stored(L"Min_Y"), L"70");
  EXPECT_EQ(Stored(L"Min_Width"), L"300");
  EXPECT_EQ(Stored(L"Min_Height"), L"500");

  // A resize at the right edge is saved the same way.
  Drag(window, QPoint(297, 250), {QPoint(40, 0)});
  EXPECT_EQ(window->width(), 340);
  EXPECT_EQ(Stored(L"Min_Width"), L"340");

  // Dragged off every screen: nothing saved, and the drag is over.
  Drag(window, QPoint(150, 100), {QPoint(-20000, -20000)});
  EXPECT_EQ(window->pos(), QPoint(150 - 20000, 70 - 20000));
  EXPECT_EQ(Stored(L"Min_X"), L"150");
  EXPECT_EQ(Stored(L"Min_Y"), L"70");
  const QPoint where = window->pos();
  // Had the release not ended the drag, this move without a button would still pull the window
  // along.
  SendMouse(window, QEvent::MouseMove, window->mapToGlobal(QPoint(200, 200)), Qt::NoButton);
  EXPECT_EQ(window->pos(), where);
}

TEST_F(MiniWindowTest, PinTogglesStayOnTopAndKeepsThePlace) {
  MiniTelegraphDialog* window = Window();
  window->setGeometry(120, 40, 320, 520);
  window->show();
  QPushButton* pin = Button(window, "MiniTelegraphTitleBar_TopshowBtn");
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->toolTip(), QString::fromUtf8("锁屏"));
  // Qt hides a widget when its window flags change, so the window has to show itself again in its
  // old place; hence the checks of visibility and geometry after each click.
  QTest::mouseClick(pin, Qt::LeftButton);
  EXPECT_TRUE(window->IsPinned());
  EXPECT_EQ(pin->toolTip(), QString::fromUtf8("解锁"));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), QRect(120, 40, 320, 520));
  QTest::mouseClick(pin, Qt::LeftButton);
  EXPECT_FALSE(window->IsPinned());
  EXPECT_EQ(pin->toolTip(), QString::fromUtf8("锁屏"));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), QRect(120, 40, 320, 520));

  // Never saved: the next window starts unpinned.
  QTest::mouseClick(pin, Qt::LeftButton);
  TelegraphControls::DestoryMainWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Window()->IsPinned());
  EXPECT_FALSE(Window()->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(MiniWindowTest, CloseButtonHidesAndTellsTheFrameACloseEventOnlyHides) {
  QPointer<MiniTelegraphDialog> window = Window();
  QSignalSpy closed(window.data(), &MiniTelegraphDialog::CloseWindow);
  QSignalSpy main(window.data(), &MiniTelegraphDialog::StartMainWindow);
  window->show();
  QTest::mouseClick(Button(window, "MiniTelegraphTitleBar_CloseBtn"), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(closed.count(), 1);

  window->show();
  // close() returns false because the window refuses the close event and hides itself instead.
  // CloseWindow is not emitted on this way, so the count stays at 1.
  EXPECT_FALSE(window->close());  // Alt+F4 and the like
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(closed.count(), 1);
  // Any deletion that closing had scheduled would run here, so the window still being there shows
  // that none was.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window.isNull());

  QTest::mouseClick(Button(window, "MiniTelegraphTitleBar_ShowMainWinBtn"), Qt::LeftButton);
  EXPECT_EQ(main.count(), 1);
  window->show();
  QTest::mouseClick(Button(window, "MiniTelegraphTitleBar_MinBtn"), Qt::LeftButton);
  EXPECT_TRUE(window->isMinimized());
  window->OnToolBarButtonClicked(7);  // unknown codes do nothing
  // One CloseWindow and one StartMainWindow from the clicks above; minimising and the unknown code
  // added neither.
  EXPECT_EQ(closed.count() + main.count(), 2);
}

TEST_F(MiniWindowTest, AToastClickBringsTheWindowBack) {
  MiniTelegraphDialog* window = Window();
  window->show();
  window->showMinimized();
  ASSERT_TRUE(window->isMinimized());
  emit window->List()->ShowMiniTelegraph();
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->isVisible());

  window->hide();
  emit window->List()->ShowMiniTelegraph();
  EXPECT_TRUE(window->isVisible());

  // Minimised, then hidden by a switch to the main window: restored too.
  window->showMinimized();
  // Hiding keeps the minimised state, so merely showing the window would bring it back minimised.
  // The handler has to clear that state too.
  window->hide();
  emit window->List()->ShowMiniTelegraph();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
}

TEST_F(MiniWindowTest, TheTranslucentWindowDrawsItsFrameInTheMargin) {
  MiniTelegraphDialog* window = Window();
  window->resize(300, 600);
  window->show();
  const QImage shot = window->grab().toImage();
  const QImage frame = QImage(":/navigation/Resources/navigation/main_background_normal.png");
  ASSERT_FALSE(frame.isNull());
  // The left margin column is the picture's left border stretched down.
  const QColor drawn = shot.pixelColor(2, 300);
  const QColor picture = frame.pixelColor(2, frame.height() / 2);
  EXPECT_GT(drawn.alpha(), 0);
  EXPECT_NEAR(drawn.alpha(), picture.alpha(), 2);
  EXPECT_NEAR(drawn.red(), picture.red(), 2);
}

TEST_F(MiniWindowTest, FetchErrorsShowTheBannerOnceAndASuccessHidesIt) {
  MiniTelegraphDialog* window = Window();
  CNetworkErrorDialog* banner = CNetworkErrorDialog::GetInstance();
  window->OnUpdate(1, nullptr);
  RunPosted();
  EXPECT_TRUE(banner->isVisible());
  // Each slide would leave an animation among the banner's children, so the count tells whether a
  // second one was started.
  EXPECT_EQ(banner->findChildren<QPropertyAnimation*>().size(), 1);
  window->OnUpdate(1, nullptr);  // already up: no second slide
  RunPosted();
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->findChildren<QPropertyAnimation*>().size(), 1);
  ResponseTelegraphData none;
  window->OnUpdate(0, &none);
  RunPosted();
  EXPECT_FALSE(banner->isVisible());
}

TEST_F(MiniWindowTest, UpdatesPostedForADestroyedWindowAreDropped) {
  MiniTelegraphDialog* window = Window();
  ResponseTelegraphData data;
  data.added.push_back(Flash(1, China(2024, 3, 1, 9, 30)));
  // Both updates are still waiting in the event queue when the window goes. The error code 1 would
  // raise the banner if its update were delivered after all, which is what the last check looks
  // for.
  window->OnUpdate(1, &data);
  window->OnUpdateCountInfo({{1, {77, 0}}});
  TelegraphControls::DestoryMainWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  RunPosted();
  EXPECT_FALSE(CNetworkErrorDialog::GetInstance()->isVisible());
}

}  // namespace
