// Title bar, navigation panel and main window, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocumentFragment>

#include <functional>
#include <iostream>

#include "MainWindowFixture.h"
#include "base/Dispatcher.h"
#include "common/SerializeManager.h"
#include "common/TestHooks.h"
#include "messages/UserMessages.h"
#include "news/depth/DepthMainWidget.h"
#include "shell/MainWindow.h"
#include "shell/NavigationPanel.h"
#include "shell/WindowTitle.h"
#include "messageui/MsgCommentTab.h"
#include "messageui/MsgSysNotificationTab.h"
#include "account/CertificationDialogs.h"
#include "account/EditUserInfoWidget.h"
#include "marketviews/search/QuickSearchStock.h"
#include "statusbar/WindowStateBar.h"
#include "testsupport/HostileMarkup.h"
#include "testsupport/ScopedSkin.h"
#include "testsupport/QtWait.h"
#include "messageui/MessagePopupWidget.h"
#include "messageui/MsgModuleWidget.h"
#include "widgets/framework/SystemTrayIcon.h"

using namespace shelltest;

namespace {

// Reads the look from the "state" property on the button's text label: "c" for the checked button,
// "h" for a hovered one and an empty string otherwise. A property that was never set also reads as
// empty.
QString Look(CNavigationButton* button) { return button->TextLabel()->property("state").toString(); }

// Sends the press without a release, because the navigation buttons act on the press.
void Press(QWidget* widget) { QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }

// Runs a function for each event of one type that reaches the watched object.
class OnEvent : public QObject {
 public:
  // The watched object does not own the filter; the filter lives on the test's stack, and Qt takes
  // it off the object when it is destroyed.
  OnEvent(QObject* watched, QEvent::Type type, std::function<void()> fn) : m_type(type), m_fn(std::move(fn)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // A filter runs before the object handles the event, so the function sees the state as it was
    // before the event took effect. Returning false lets the event go on to the object.
    if (event->type() == m_type) m_fn();
    return false;
  }

 private:
  QEvent::Type m_type;
  std::function<void()> m_fn;
};

class MainWindowTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    // The settings store is one per process: each test starts from an empty section.
    common::testing::ClearSettingsForTest();
    // The settings are cleared before this call, so that nothing the base class builds can read
    // values stored by an earlier test.
    MainWindowFixture::SetUp();
  }
};

}  // namespace

// A title bar with no main window around it must not send the signal, and its button keeps the
// "maximise" tip. The buttons are looked up by object name, so renaming one breaks this test.
TEST(TitleBar, DoubleClickMaximisesAndRestoresOnlyInsideTheMainWindow) {
  CWindowTitle lone;
  QSignalSpy loneSpy(&lone, &CWindowTitle::ShowMaximize);
  QTest::mouseDClick(&lone, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
  EXPECT_EQ(0, loneSpy.count());
  EXPECT_EQ(38, lone.maximumHeight());
  EXPECT_EQ(QString::fromUtf8("最大化"), lone.MaximizeButton()->toolTip());
  for (const char* name : {"MiniBtn", "minimizeBtn", "m_MaximizeBtn", "closeBtn"}) {
    CTitleButton* button = lone.findChild<CTitleButton*>(name);
    ASSERT_NE(nullptr, button) << name;
    EXPECT_EQ(QSize(24, 24), button->maximumSize()) << name;
  }
}

// The signal's flag and the button's "state" property run opposite ways: maximising sends true and
// sets the property to false, and restoring does the reverse. A double click with the right button
// does nothing.
TEST_F(MainWindowTest, TitleBarDoubleClicksToggleMaximised) {
  CQuorvaMainWindow* window = Window();
  window->show();
  CWindowTitle* title = window->Title();
  QSignalSpy spy(title, &CWindowTitle::ShowMaximize);
  QTest::mouseDClick(title, Qt::RightButton, Qt::NoModifier, QPoint(300, 10));
  EXPECT_EQ(0, spy.count());
  QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
  ASSERT_EQ(1, spy.count());
  EXPECT_TRUE(spy[0][0].toBool());
  EXPECT_FALSE(title->MaximizeButton()->property("state").toBool());
  EXPECT_EQ(QString::fromUtf8("还原"), title->MaximizeButton()->toolTip());
  // The signal comes at once, but the window system may apply the new window state later, so the
  // state is waited for and the margin is read only afterwards.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return window->isMaximized(); }));
  // Maximised: no frame margin.
  EXPECT_EQ(0, window->layout()->contentsMargins().left());
  QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
  ASSERT_EQ(2, spy.count());
  EXPECT_FALSE(spy[1][0].toBool());
  EXPECT_TRUE(title->MaximizeButton()->property("state").toBool());
  EXPECT_EQ(QString::fromUtf8("最大化"), title->MaximizeButton()->toolTip());
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !window->isMaximized(); }));
  EXPECT_EQ(5, window->layout()->contentsMargins().left());
}

// The Enter event is sent by hand because no real pointer moves here. No Leave follows it, so the
// button is still hovered when it is pressed and the pressed grey, 205, has to win over the hover
// grey, 229.
TEST(TitleButton, PressedIsPaintedLightGreyEvenWhileHovered) {
  CTitleButton button;
  button.setStyleSheet("CTitleButton{border:0;background:transparent;}");  // as the skin does
  button.resize(24, 24);
  button.show();
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&button, &enter);
  EXPECT_EQ(QColor(229, 229, 229), QColor(button.grab().toImage().pixel(1, 1)));
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_TRUE(button.IsPressed());
  EXPECT_EQ(QColor(205, 205, 205), QColor(button.grab().toImage().pixel(1, 1)));
  // Ends the press before the button is destroyed, so no mouse button stays down for later tests.
  QTest::mouseRelease(&button, Qt::LeftButton);
}

// The badge widens with its text and keeps a gap of 3 on its right: in a button 56 wide, "5" is 16
// wide and sits at x = 56 - 16 - 3 = 37, while "99+" is 25 wide and sits at 28. Counts above the
// cap are stored as 99, not just shown so. The 50 after the 150 shows that the badge shrinks back
// from the capped form, and 0 hides it.
TEST(NavigationButton, UnreadBadgeSizesAndCap) {
  InitGuiThread();
  CNavigationButton button;
  button.resize(56, 64);
  button.show();
  const struct {
    int count;
    const char* text;
    QSize size;
    int stored;
  } cases[] = {{5, "5", {16, 16}, 5},   {12, "12", {20, 16}, 12}, {13, "13", {20, 16}, 13},
               {150, "99+", {25, 16}, 99}, {50, "50", {20, 16}, 50}};
  for (const auto& c : cases) {
    button.SetUnreadCount(c.count);
    EXPECT_TRUE(button.Badge()->isVisible()) << c.count;
    EXPECT_EQ(c.text, button.Badge()->text()) << c.count;
    EXPECT_EQ(c.size, button.Badge()->size()) << c.count;
    EXPECT_EQ(c.stored, button.UnreadCount()) << c.count;
    EXPECT_EQ(QPoint(56 - c.size.width() - 3, 8), button.Badge()->pos()) << c.count;
  }
  button.SetUnreadCount(0);
  EXPECT_FALSE(button.Badge()->isVisible());
}

// The two ways to change the page send the same signals in different orders: a press turns the old
// button off before the click and the new one on, while SelectPage sends the click, turns the new
// one on and only then the old one off. Code connected to these signals may rely on either order.
TEST(NavigationPanelTest, PressVersusSelectPageSignalOrders) {
  InitGuiThread();
  NavigationPanel panel(shell::FactoryServices());
  panel.show();
  // Both signals write to one list, since a separate spy for each would lose the order between
  // them.
  std::vector<std::string> events;
  QObject::connect(&panel, &NavigationPanel::ButtonToggle, [&](int id, bool on) {
    events.push_back("toggle " + std::to_string(id) + (on ? " on" : " off"));
  });
  QObject::connect(&panel, &NavigationPanel::ButtonClick, [&](int id) { events.push_back("click " + std::to_string(id)); });

  EXPECT_EQ(56, panel.maximumWidth());
  EXPECT_EQ(QString::fromUtf8("快讯"), panel.Button(1)->TextLabel()->text());
  EXPECT_EQ(QString::fromUtf8("专栏"), panel.Button(5)->TextLabel()->text());
  EXPECT_EQ("c", Look(panel.Button(1)));

  // The current button again: a click, no toggle.
  Press(panel.Button(1));
  EXPECT_EQ((std::vector<std::string>{"click 1"}), events);
  events.clear();
  // Another button: the old one off first.
  Press(panel.Button(4));
  EXPECT_EQ((std::vector<std::string>{"toggle 1 off", "click 4", "toggle 4 on"}), events);
  events.clear();
  // SelectPage: the new one on first.
  panel.SelectPage(2);
  EXPECT_EQ((std::vector<std::string>{"click 2", "toggle 2 on", "toggle 4 off"}), events);
  events.clear();
  // The ids run from 1 to 7; those just outside, 0 and 8, change nothing and send nothing.
  panel.SelectPage(0);
  panel.SelectPage(8);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(panel.Button(2), panel.CurrentButton());
  EXPECT_EQ("c", Look(panel.Button(2)));
  EXPECT_EQ("", Look(panel.Button(4)));

  // Hovering a checked button keeps its look; an unchecked one shows "h".
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QApplication::sendEvent(panel.Button(2), &enter);
  EXPECT_EQ("c", Look(panel.Button(2)));
  QApplication::sendEvent(panel.Button(3), &enter);
  EXPECT_EQ("h", Look(panel.Button(3)));
  QApplication::sendEvent(panel.Button(3), &leave);
  EXPECT_EQ("", Look(panel.Button(3)));

  // The settings button toggles on its own.
  QSignalSpy settings(&panel, &NavigationPanel::ShowSettings);
  // The settings button is outside the group of page buttons: checking it leaves the current page
  // button alone, and ResetSettingButton unchecks it from code.
  Press(panel.SettingButton());
  EXPECT_TRUE(panel.SettingButton()->IsChecked());
  EXPECT_TRUE(settings.last()[0].toBool());
  panel.ResetSettingButton();
  EXPECT_FALSE(panel.SettingButton()->IsChecked());
}

TEST(NavigationPanelTest, AvatarOfAnotherUserIsIgnoredAndNoDialogIsCreatedToBeClosed) {
  InitGuiThread();
  {
    NavigationPanel panel(shell::FactoryServices());
    // The cache key identifies the pixmap's contents, and setting another picture would change it.
    // Comparing keys thus shows that the picture was not replaced, without comparing pixels.
    const qint64 before = panel.AvatarButton()->Icon()->pixmap(Qt::ReturnByValue).cacheKey();
    UserAvatarDownloadedMsg other(4242, L"/nonexistent.png");
    // The message is handed to the dispatcher directly, so it has been dealt with by the time the
    // second key is read.
    base::DispatcherInstance().onMessage(&other);
    const qint64 after = panel.AvatarButton()->Icon()->pixmap(Qt::ReturnByValue).cacheKey();
    EXPECT_EQ(before, after);
  }
  // The panel is destroyed at the end of the block above. Its teardown must use the dialogs only
  // if they exist, since asking for an instance would create one just to close it.
  EXPECT_EQ(nullptr, CEditUserInfoWidget::Existing());
  EXPECT_EQ(nullptr, EditUserAuthenticationInfo::Existing());
  EXPECT_EQ(nullptr, QuorvaAuthentication::Existing());
}

TEST_F(MainWindowTest, FirstShowIsCentredAndRemembered) {
  OpenLog();
  // The offscreen screen is 800 x 600: a window as high as the available area goes to (1, 1).
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // The (1, 1) below holds only if the window, 600 high by default, is at least as high as the
  // available area. On a taller screen it would be centred, so the test stops here instead.
  ASSERT_LE(available.height(), 600);
  CQuorvaMainWindow* window = Window();
  window->show();
  EXPECT_EQ(QPoint(1, 1), window->pos());
  EXPECT_EQ(QSize(1000, 600), window->size());
  common::SerializeManager& store = common::SinglePersistentInstance();
  // The flag is saved as a bool and read back as text, so "0" means that the first show is over;
  // the "?" default would show that nothing was written.
  EXPECT_EQ(L"0", store.GetValue<std::wstring>(L"0", L"MainFirstShow", L"?"));
  EXPECT_TRUE(LogHas(L"主窗口位置异常，并进行修复，修复后位置：(1,1)"));
  // A lower one is centred on the available area.
  window->hide();
  // Setting the flag again makes the next show count as a first one, now with a size that fits. On
  // an available area of 800 x 600 the place is ((800 - 720) / 2, (600 - 560) / 2) = (40, 20).
  store.SaveValue<bool>(L"0", L"MainFirstShow", true);
  store.SaveValue<int>(L"0", L"Main_Width", 720);
  store.SaveValue<int>(L"0", L"Main_Height", 560);
  window->show();
  EXPECT_EQ(QPoint((available.width() - 720) / 2, (available.height() - 560) / 2), window->pos());
  EXPECT_EQ(L"0", store.GetValue<std::wstring>(L"0", L"MainFirstShow", L"?"));
  EXPECT_TRUE(LogHas(L"用户屏幕rect记录："));
  EXPECT_TRUE(LogHas(L"快讯页面构造时长:"));
  // Pages: telegraph, status bar and messages are built at start, the others on first open.
  auto* messages = qobject_cast<MsgModuleWidget*>(window->Pages()->widget(6));
  auto* depth = qobject_cast<DepthMainWidget*>(window->Pages()->widget(3));
  ASSERT_NE(nullptr, messages);
  EXPECT_NE(nullptr, messages->TabWidget());
  ASSERT_NE(nullptr, depth);
  EXPECT_EQ(nullptr, depth->News());
  // The first opening builds the depth page's contents and asks its publisher for data exactly
  // once; before it, News() is null.
  window->Navigation()->SelectPage(4);
  EXPECT_NE(nullptr, depth->News());
  EXPECT_EQ(1, depthPublisher.refreshes);
  EXPECT_TRUE(LogHas(L"深度页面构造时长:"));
  EXPECT_EQ(3, window->Pages()->currentIndex());
  CloseLog();
}

// The navigation column fits: at the default 600 px and at the window's
// least height no page button is cut and the settings button shows whole.
TEST_F(MainWindowTest, EveryNavigationButtonIsWholeAtTheDefaultAndTheLeastHeight) {
  CQuorvaMainWindow* window = Window();
  window->show();
  for (int height : {600, window->minimumHeight()}) {
    window->resize(1000, height);
    QCoreApplication::processEvents();
    // A window does not go below its least size, so this makes sure that the height under test was
    // really reached.
    ASSERT_EQ(height, window->height());
    NavigationPanel* panel = window->Navigation();
    std::vector<CNavigationButton*> buttons{panel->SettingButton()};
    for (int id = 1; id <= 7; ++id) buttons.push_back(panel->Button(id));
    for (CNavigationButton* button : buttons) {
      // The visible region is what the parents leave of a widget after clipping, so it equals the
      // button's own rectangle only if no edge is cut off.
      EXPECT_EQ(button->rect(), button->visibleRegion().boundingRect())
          << height << " " << button->objectName().toStdString();
    }
  }
  EXPECT_LE(window->minimumHeight(), 600);
}

// Each index's figures show whole in the status bar at every width of the
// window down to its least, and the bar is never wider than its place:
// short of room, its gaps and the tickers' spare room go first, then the
// names are elided, never a figure.
TEST_F(MainWindowTest, EveryIndexFigureIsWholeInTheStatusBarDownToTheLeastWidth) {
  // The skin comes before the window because its style rules affect the fonts and sizes that are
  // measured below.
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  // The window goes after the test's body: the subject outlives it.
  static FakeIndexMarket market;
  // Replaces the fixture's null market and has to come before Window(), which passes the services
  // on when the window is created.
  services.indexMarket = [] { return &market; };
  CQuorvaMainWindow* window = Window();
  window->show();
  const struct {
    const wchar_t* code;
    const wchar_t* name;
  } indexes[] = {{L"sh000001", L"上证指数"}, {L"sz399001", L"深证成指"}, {L"sz399006", L"创业板指"}};
  // Wide figures: five digits before the point, a fall of ten percent.
  market.Deliver({Summary(indexes[0].code, indexes[0].name, 13234.5, -10),
                  Summary(indexes[1].code, indexes[1].name, 10500.13, -10),
                  Summary(indexes[2].code, indexes[2].name, 12100, -10)});
  auto* bar = window->findChild<CWindowStateBar*>();
  ASSERT_NE(nullptr, bar);
  // The items appear only after the delivered figures have gone through the event loop; the wait
  // is for the last index in the list.
  ASSERT_TRUE(WaitGui([&] { return bar->Item(QString::fromWCharArray(indexes[2].code)) != nullptr; }));
  QWidget* view = window->StatusArea()->viewport();
  for (int width : {1000, 730, window->minimumWidth()}) {
    SCOPED_TRACE(width);
    window->resize(width, 600);
    // Resizing posts layout requests, and these must be handled before any position is read, or
    // the old layout would be measured.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(width, window->width());
    EXPECT_EQ(view->width(), bar->width());
    const QRect place = view->rect();
    // Holds the right edge of the item before. It starts at -1 so that a first item at x = 0
    // passes, and from then on each item must begin to the right of the last one, so none overlap.
    int right = -1;
    for (const auto& index : indexes) {
      SCOPED_TRACE(QString::fromWCharArray(index.code).toStdString());
      CBarItem* item = bar->Item(QString::fromWCharArray(index.code));
      // A ticker has more than one panel, and only the one now showing has a place worth
      // measuring.
      QLabel* figures = item->Ticker()->Panel(item->Ticker()->VisibleIndex())->TextLabel();
      QFont bold = figures->font();
      // The label holds markup, so its plain text is measured, and in bold, which allows for
      // figures that the markup draws bold.
      bold.setBold(true);
      const QString text = QTextDocumentFragment::fromHtml(figures->text()).toPlainText();
      // Only the horizontal extent matters here, so the height is set to 1.
      const QRect drawn(figures->mapTo(view, QPoint()), QSize(QFontMetrics(bold).horizontalAdvance(text), 1));
      EXPECT_TRUE(place.contains(drawn)) << text.toStdString();
      // Lying inside the status area is not enough: the ticker also clips what it draws, so the
      // figure must fit there too.
      EXPECT_TRUE(QRect(item->Ticker()->mapTo(view, QPoint()), item->Ticker()->size()).contains(drawn));
      const QString name = testsupport::ShownText(item->NameLabel());
      const QString full = QString::fromWCharArray(index.name);
      // A name is either whole or cut with an ellipsis, U+2026. Without that last character the
      // rest must be the beginning of the full name, so any other text fails.
      EXPECT_TRUE(name == full || (name.endsWith(QChar(0x2026)) && full.startsWith(name.chopped(1))))
          << name.toStdString();
      const QRect at(item->mapTo(view, QPoint()), item->size());
      EXPECT_GT(at.left(), right);
      right = at.right();
    }
    EXPECT_TRUE(place.contains(QRect(bar->SearchButton()->mapTo(view, QPoint()), bar->SearchButton()->size())));
    EXPECT_LT(right, bar->SearchButton()->mapTo(view, QPoint()).x());
  }
}

// The quick search pop-up closes as a popup does.
TEST(QuickSearch, ClosesOnEscapeDeactivationAndAClickElsewhere) {
  InitGuiThread();
  QWidget other;
  other.setGeometry(400, 300, 200, 100);
  other.show();
  // One entry for each way of closing: the Escape key, the application losing focus and a click on
  // another window. The second sends the application's signal by hand, as nothing really takes the
  // focus away during the test.
  const std::function<void(QuickSearchStock&)> closers[] = {
      [](QuickSearchStock& box) { QTest::keyClick(&box, Qt::Key_Escape); },
      [&](QuickSearchStock&) {
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
      },
      [&](QuickSearchStock&) { QTest::mousePress(&other, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10)); },
  };
  int index = 0;
  for (const auto& close : closers) {
    QuickSearchStock box(shell::FactoryServices());
    // Qt closes windows of the Popup type by itself on a click elsewhere, but not Tool windows, so
    // the box has to notice all three cases on its own.
    box.setWindowFlags(Qt::WindowStaysOnTopHint | Qt::Tool | Qt::FramelessWindowHint);
    box.setGeometry(10, 10, 210, 256);
    box.show();
    // A click inside keeps it.
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The box must survive the click inside it; otherwise the wait below would pass whatever the
    // closer did.
    EXPECT_TRUE(box.isVisible()) << index;
    close(box);
    EXPECT_TRUE(testsupport::QtWaitFor([&] { return !box.isVisible(); })) << index;
    ++index;
  }
}

// A stored place is used only if it is on a screen: (20000, 20000) is not, so the window is
// centred with its stored size, while (30, 40) is kept as it stands. The first-show flag is false
// here, so centring comes from the repair and not from the first show.
TEST_F(MainWindowTest, OffScreenPlaceIsRepaired) {
  common::SerializeManager& store = common::SinglePersistentInstance();
  store.SaveValue<bool>(L"0", L"MainFirstShow", false);
  store.SaveValue<int>(L"0", L"Main_X", 20000);
  store.SaveValue<int>(L"0", L"Main_Y", 20000);
  store.SaveValue<int>(L"0", L"Main_Width", 720);
  store.SaveValue<int>(L"0", L"Main_Height", 560);
  CQuorvaMainWindow* window = Window();
  window->show();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(QPoint((available.width() - 720) / 2, (available.height() - 560) / 2), window->pos());
  // A place on a screen stays.
  window->hide();
  store.SaveValue<int>(L"0", L"Main_X", 30);
  store.SaveValue<int>(L"0", L"Main_Y", 40);
  window->show();
  EXPECT_EQ(QPoint(30, 40), window->pos());
}

// The window remembers one page, the one last left. Escape swaps it with the current page, so from
// page 3 the first press goes to 0 and the second comes back to 3.
TEST_F(MainWindowTest, EscapeReturnsToThePageLeftByAClickAndBackAgain) {
  CQuorvaMainWindow* window = Window();
  window->show();
  QApplication::setActiveWindow(window);
  Press(window->Navigation()->Button(4));
  EXPECT_EQ(3, window->Pages()->currentIndex());
  EXPECT_EQ(0, window->PreviousPage());
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(0, window->Pages()->currentIndex());
  EXPECT_EQ(window->Navigation()->Button(1), window->Navigation()->CurrentButton());
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(3, window->Pages()->currentIndex());
}

TEST_F(MainWindowTest, MessageCountsReachTheBadgeAndPopupRowsOpenTheMessagePage) {
  CQuorvaMainWindow* window = Window();
  window->show();
  auto* messages = qobject_cast<MsgModuleWidget*>(window->Pages()->widget(6));
  // The badge shows the latest total and does not add up: after this 12 the two tabs hold 3 and 2,
  // and the badge reads 5, not 17.
  emit messages->signalNewMessageReceived(12);
  EXPECT_EQ("12", window->Navigation()->Button(7)->Badge()->text());
  messages->CommentTab()->Title()->AddNumber(3);
  messages->SystemTab()->Title()->AddNumber(2);
  EXPECT_EQ("5", window->Navigation()->Button(7)->Badge()->text());
  // The second argument decides whether the page opens. With false the counts of both tabs are
  // cleared and the window stays on page 0; with true, further down, the window goes to page 6 and
  // shows the comment tab.
  emit CMessagePopupWidget::Instance()->ShowMessageWidget(1, false);
  EXPECT_EQ(0, messages->CommentTab()->GetCount() + messages->SystemTab()->GetCount());
  EXPECT_EQ(0, window->Pages()->currentIndex());
  messages->SelectTab(1);
  emit CMessagePopupWidget::Instance()->ShowMessageWidget(2, true);
  EXPECT_EQ(messages->CommentTab()->GetTitle(), messages->TabWidget()->Bar()->CurrentTitle());
  EXPECT_EQ(6, window->Pages()->currentIndex());
}

// Closing the last window makes the application close every window, the
// notification-area icon's own among them; the icon must be gone before, or
// its drawing is freed after its X window (an XCB error at quit).
TEST_F(MainWindowTest, QuittingTakesTheTrayIconOutBeforeTheWindowCloses) {
  // QPointer turns null when the window is deleted, so the end of the test can check for that
  // without touching freed memory.
  QPointer<CQuorvaMainWindow> window = Window();
  window->show();
  CSystemTrayIcon* tray = window->GetTray();
  ASSERT_NE(nullptr, tray);
  tray->Show();
  ASSERT_TRUE(tray->IsShown());
  int closes = 0;
  // Starts as true, so the check below also fails if the close event never comes.
  bool shownAtClose = true;
  // The filter sees the close event before the window does, so an icon still shown at that moment
  // was not taken out in advance by DestoryMainWindow.
  OnEvent watch(window.data(), QEvent::Close, [&] {
    ++closes;
    shownAtClose = tray->IsShown();
  });
  Pontivar::DestoryMainWindow();
  EXPECT_EQ(1, closes);
  EXPECT_FALSE(shownAtClose);
  // The window is deleted through a posted event, and no event loop runs here to deliver it, so it
  // is sent explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

// A plain close leaves the window alive and only sends CloseWindow, whereas DestoryMainWindow lets
// it be deleted.
TEST_F(MainWindowTest, QuitStateDecidesWhetherClosingDeletes) {
  QPointer<CQuorvaMainWindow> window = Window();
  window->show();
  QSignalSpy closed(window.data(), &CQuorvaMainWindow::CloseWindow);
  window->close();
  // Delivers any pending deletion first; without this the window would look alive even if the
  // close had already marked it for deletion.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(window.isNull());
  // Without a notification area closing asks the frame to end the client.
  EXPECT_EQ(1, closed.count());
  Pontivar::DestoryMainWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  // After the old window is gone a new one can be made; TearDown then destroys it.
  EXPECT_NE(nullptr, Window());
}
