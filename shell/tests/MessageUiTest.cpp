// Tray message popup, message tabs and the message page, offscreen, fed by
// fake message subjects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStackedLayout>
#include <QDir>
#include <QTemporaryDir>
#include <set>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "ShellTestSupport.h"
#include "base/Dispatcher.h"
#include "messages/UserMessages.h"
#include "messageui/MessagePopupWidget.h"
#include "messageui/MsgCommentTab.h"
#include "messageui/MsgModuleWidget.h"
#include "messageui/MsgSysNotificationTab.h"
#include "messageui/MsgTabFramework.h"
#include "common/Singleton.h"
#include "widgets/controls/CLabelBrowser.h"

using namespace shelltest;

namespace {

// The subject keeps plain pointers and owns no observer, so an observer has to detach before it is
// destroyed. Refresh and FetchMissing only count their calls; the answer to a request comes when
// the test calls Deliver itself, which lets a test hold a request open as long as it likes.
template <class Observer, class Message>
class FakeSubject : public IMessageSubject<Observer> {
 public:
  void Attach(Observer* observer, bool notifyNow) override {
    observers.push_back(observer);
    // What is already held goes out with notNew true, so an observer does not take it for fresh
    // unread messages. With nothing held the observer still gets one call, with an empty list.
    if (notifyNow) observer->OnUpdate(held, true);
  }
  void Detach(Observer* observer) override { observers.remove(observer); }
  void Refresh() override { ++refreshes; }
  void FetchMissing() override { ++missingFetches; }
  // Observers are called at once on the calling thread, in the order they attached. The loop walks
  // the live list, so an observer must not detach itself from inside OnUpdate. Pass notNew false
  // for arriving messages and true for an older page or an answer to Refresh.
  void Deliver(const std::list<Message>& messages, bool notNew) {
    for (Observer* observer : observers) observer->OnUpdate(messages, notNew);
  }

  std::list<Observer*> observers;
  std::list<Message> held;
  int refreshes = 0;
  int missingFetches = 0;
};
using FakeComments = FakeSubject<ICommentMessageObserver, CommentMessage>;
using FakeSystem = FakeSubject<ISystemMessageObserver, SystemMessage>;

// Timestamps are in seconds. Everything but uid, timestamp and text is fixed, so replies that must
// be told apart need different uids; uid 7 gives the name "user7".
CommentMessage Reply(uint32_t uid, uint64_t timestamp, const std::wstring& text = L"reply") {
  CommentMessage message;
  message.uid = uid;
  message.uname = L"user" + std::to_wstring(uid);
  message.reply_comment = text;
  message.ori_comment = L"mine";
  message.reply_commentid = 1;
  message.showurl = L"http://127.0.0.1/detail?id=1";
  message.timestamp = timestamp;
  return message;
}

SystemMessage Notice(uint64_t timestamp, const std::wstring& text = L"notice") {
  SystemMessage message;
  message.message = text;
  message.timestamp = timestamp;
  return message;
}

// Newest first, as the subjects deliver.
template <class T>
std::list<T> NewestFirst(std::initializer_list<T> oldestFirst) {
  // The parameter is named for the order in which tests write the messages: {Reply(1), Reply(2),
  // Reply(3)} comes out as 3, 2, 1. Elements of an initializer_list are const, so they are copied
  // into the list.
  return std::list<T>(std::rbegin(oldestFirst), std::rend(oldestFirst));
}

void SendWheelUp(QWidget* widget) {
  // An angle delta of 120 is one notch of an ordinary wheel, and a positive y means turning up.
  // sendEvent handles the event before it returns, so the event can live on the stack.
  QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(0, 0), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// Runs the event loop for `ms`; only to show that something did not happen.
void Idle(int ms) {
  QElapsedTimer timer;
  timer.start();
  WaitGui([&] { return timer.elapsed() >= ms; });
}

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    popup = CMessagePopupWidget::Instance();
  }
  // The popup is a shared instance, so its rows and counts would otherwise carry over into the
  // next test. Asking Instance() again deletes the current popup even when a test has replaced the
  // one from SetUp. Objects released with deleteLater are then flushed explicitly, before the next
  // test starts.
  void TearDown() override {
    delete CMessagePopupWidget::Instance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  CMessagePopupWidget* popup = nullptr;
};

// The fixture owns both fake subjects and hands the page functions that return their addresses.
// The page must therefore go before the subjects do, which TearDown ensures by resetting it
// explicitly.
class PageTest : public PopupTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it prepares the GUI thread, which the page's widgets
    // need.
    PopupTest::SetUp();
    shell::Services services;
    services.commentMessages = [this] { return &comments; };
    services.systemMessages = [this] { return &system; };
    page.reset(new MsgModuleWidget(services));
    page->resize(900, 600);
    page->InitializePlugin();
    // The page starts out visible on the comment tab, where arriving replies count as read. A test
    // that needs unread replies hides the page first.
    page->show();
    // The spy is attached after initialization, so Counts() holds only what the page signals from
    // here on.
    counts.reset(new QSignalSpy(page.get(), &MsgModuleWidget::signalNewMessageReceived));
  }
  void TearDown() override {
    // Teardown runs in reverse of SetUp: the spy goes before the page it watches, and the page
    // before the popup it reports to.
    counts.reset();
    page.reset();
    PopupTest::TearDown();
  }
  MsgCommentTab* Comments() { return page->CommentTab(); }
  MsgSysNotificationTab* System() { return page->SystemTab(); }
  // Deliver can return before the rows exist, so this waits until the view has grown by exactly
  // the size of the list. A failed ASSERT here returns only from this helper; the calling test is
  // marked failed but goes on running.
  void NewReplies(const std::list<CommentMessage>& list) {
    const size_t before = Comments()->View()->Items().size();
    comments.Deliver(list, false);
    ASSERT_TRUE(WaitGui([&] { return Comments()->View()->Items().size() == int(before + list.size()); }));
  }
  void NewNotices(const std::list<SystemMessage>& list) {
    const int before = System()->View()->Items().size();
    system.Deliver(list, false);
    ASSERT_TRUE(WaitGui([&] { return System()->View()->Items().size() == before + int(list.size()); }));
  }
  // Collects the first argument of each recorded signal in order of emission. That number is the
  // unread total over both tabs, so it also shows how often the page signalled.
  std::vector<int> Counts() const {
    std::vector<int> out;
    for (const QList<QVariant>& args : *counts) out.push_back(args.at(0).toInt());
    return out;
  }

  FakeComments comments;
  FakeSystem system;
  std::unique_ptr<MsgModuleWidget> page;
  std::unique_ptr<QSignalSpy> counts;
};

}  // namespace

// ---- popup ----

TEST_F(PopupTest, CommentInsertsShareOneRowAndStartTheBlinkingOnce) {
  QSignalSpy flicker(popup, &CMessagePopupWidget::TrayIconFlicker);
  EXPECT_EQ(260, popup->width());
  EXPECT_EQ("ID:", popup->TitleName()->text());
  for (int i = 0; i < 3; ++i) popup->InsertCommentMessage("text");
  ASSERT_EQ(1, popup->Rows().size());
  CMessageItemWidget* row = popup->Rows().first();
  EXPECT_EQ(QSize(260, 54), row->size());
  EXPECT_EQ(QString::fromUtf8("评论我的"), row->findChild<QLabel*>("PopupMessageItemContent")->text());
  EXPECT_EQ("3", row->CountLabel()->text());
  // Only the step from no message to the first one emits the signal, with true; the second and
  // third insert change the row's count alone.
  ASSERT_EQ(1, flicker.count());
  EXPECT_TRUE(flicker.at(0).at(0).toBool());
  EXPECT_EQ(3, popup->GetCommentMessageCount());
  EXPECT_EQ(0, popup->GetSystemMessageCount());
}

// The cap belongs to the label alone: with 120 inserts it reads "99+" while the popup's own count
// goes on to 120.
TEST_F(PopupTest, ManyMessagesShowNinetyNinePlusButCountAll) {
  for (int i = 0; i < 120; ++i) popup->InsertCommentMessage("<b>x</b>");
  EXPECT_EQ("99+", popup->Rows().first()->CountLabel()->text());
  EXPECT_EQ(120, popup->GetCommentMessageCount());
  // Row texts never render server markup.
  for (const char* name : {"PopupMessageItemContent", "PopupMessageItemCount", "MessagePopupTitleName"})
    EXPECT_EQ(Qt::PlainText, popup->findChild<QLabel*>(name)->textFormat()) << name;
}

// The header ("ID:" and the user's name) is drawn in the client's UI font,
// under the client's skin too, as the rows below it are.
TEST_F(PopupTest, HeaderResolvesToTheUiFont) {
  const QFont before = QApplication::font();
  QFont ui(QString::fromUtf8("微软雅黑"));
  ui.setPixelSize(14);
  QApplication::setFont(ui);
  qApp->setStyleSheet(ClientSkin());
  // The popup is built again so that its labels are created under the font and skin just set, not
  // under those present in SetUp.
  delete CMessagePopupWidget::Instance();
  popup = CMessagePopupWidget::Instance();
  popup->InsertCommentMessage("reply");
  popup->Show(QPoint(500, 500));
  QLabel* header = popup->TitleName();
  QLabel* row = popup->findChild<QLabel*>("PopupMessageItemContent");
  ASSERT_NE(nullptr, row);
  // The family is read while the skin is still applied, because the label resolves its font anew
  // once the skin and the application font are put back. Both are restored before the checks so
  // that later tests start from the usual look.
  const QString family = QFontInfo(header->font()).family();
  qApp->setStyleSheet(QString());
  QApplication::setFont(before);
  EXPECT_EQ(QString::fromUtf8("微软雅黑"), header->font().family());
  // QFontInfo names the font really used for drawing. Comparing two resolved families keeps this
  // valid where the requested one is not installed, as both sides then fall back alike.
  EXPECT_EQ(QFontInfo(ui).family(), family);
  EXPECT_EQ(QFontInfo(row->font()).family(), family);
}

TEST_F(PopupTest, NewestKindIsOnTopAndPopLastMessageOpensIt) {
  for (int i = 0; i < 3; ++i) popup->InsertSystemMessage("sys");
  popup->InsertCommentMessage("reply");
  ASSERT_EQ(2, popup->Rows().size());
  EXPECT_EQ(CommentMessageItem, popup->Rows().first()->Type());
  QSignalSpy shown(popup, &CMessagePopupWidget::ShowMessageWidget);
  // Opens the kind in the top row, here the replies that came last. The signal carries 2 for
  // comments and true for "open it"; the row's count drops to 0 while the three system messages
  // stay.
  popup->PopLastMessage();
  ASSERT_EQ(1, shown.count());
  EXPECT_EQ(2, shown.at(0).at(0).toInt());
  EXPECT_TRUE(shown.at(0).at(1).toBool());
  EXPECT_EQ(0, popup->GetCommentMessageCount());
  EXPECT_EQ(3, popup->GetSystemMessageCount());
}

TEST_F(PopupTest, IgnoreAllClearsBothRowsStopsBlinkingAndReportsEachType) {
  popup->InsertSystemMessage("sys");
  popup->InsertCommentMessage("reply");
  popup->Show(QPoint(500, 500));
  QSignalSpy flicker(popup, &CMessagePopupWidget::TrayIconFlicker);
  QSignalSpy shown(popup, &CMessagePopupWidget::ShowMessageWidget);
  // The object name is looked up exactly as spelled here, so it has to match the name given to the
  // button.
  popup->findChild<QPushButton*>("IgoreAllButton")->click();
  EXPECT_TRUE(popup->Rows().isEmpty());
  EXPECT_FALSE(popup->isVisible());
  ASSERT_FALSE(flicker.isEmpty());
  EXPECT_FALSE(flicker.last().at(0).toBool());
  ASSERT_EQ(2, shown.count());
  // Both kinds must be reported, 1 for system messages and 2 for comments, but their order is left
  // open, hence a set. The second argument is false because the messages are dismissed without
  // opening the page.
  std::set<int> types;
  for (const QList<QVariant>& args : shown) {
    types.insert(args.at(0).toInt());
    EXPECT_FALSE(args.at(1).toBool());
  }
  EXPECT_EQ((std::set<int>{1, 2}), types);
  // Hovering the tray afterwards shows nothing.
  popup->Show(QPoint(500, 500));
  EXPECT_FALSE(popup->isVisible());
}

// Clearing a kind that has no row must not even signal "stop blinking", so the spy stays empty and
// not just free of true values.
TEST_F(PopupTest, ShowWithoutMessagesAndClearingAMissingKindDoNothing) {
  QSignalSpy flicker(popup, &CMessagePopupWidget::TrayIconFlicker);
  popup->Show(QPoint(100, 100));
  EXPECT_FALSE(popup->isVisible());
  popup->ClearSystemMessage();
  popup->ClearCommentMessage();
  EXPECT_EQ(0, flicker.count());
}

TEST_F(PopupTest, RowClickReportsItsTypeAndRemovesTheRow) {
  popup->InsertSystemMessage("sys");
  popup->Show(QPoint(300, 300));
  // The click removes this row from the popup, so the pointer is used only for the press and the
  // release and not afterwards.
  CMessageItemWidget* row = popup->Rows().first();
  QSignalSpy shown(popup, &CMessagePopupWidget::ShowMessageWidget);
  QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  ASSERT_EQ(1, shown.count());
  EXPECT_EQ(1, shown.at(0).at(0).toInt());
  EXPECT_TRUE(shown.at(0).at(1).toBool());
  EXPECT_TRUE(popup->Rows().isEmpty());
  EXPECT_FALSE(popup->isVisible());
}

TEST_F(PopupTest, HidingWaitsAndStaysOpenWhilePointerIsInside) {
  popup->InsertCommentMessage("reply");
  popup->Show(QPoint(400, 400));
  ASSERT_TRUE(popup->isVisible());
  QElapsedTimer timer;
  timer.start();
  // Hide only starts a delay: the popup is still visible right after the call and goes away later
  // through the event loop. The check below sets a lower bound of 190 ms on that delay.
  popup->Hide();
  EXPECT_TRUE(popup->isVisible());
  ASSERT_TRUE(WaitGui([&] { return !popup->isVisible(); }));
  EXPECT_GE(timer.elapsed(), 190);

  popup->Show(QPoint(400, 400));
  // Enter and Leave are sent by hand, as no real pointer moves over the popup offscreen. While the
  // pointer counts as inside, Hide has no effect, even after 400 ms, about twice the bound checked
  // above.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(popup, &enter);
  popup->Hide();
  Idle(400);
  EXPECT_TRUE(popup->isVisible());
  QEvent leave(QEvent::Leave);
  // Leaving starts the delayed hiding by itself; no further call to Hide follows, yet the popup
  // disappears.
  QApplication::sendEvent(popup, &leave);
  EXPECT_TRUE(popup->isVisible());
  ASSERT_TRUE(WaitGui([&] { return !popup->isVisible(); }));
}

TEST_F(PopupTest, ShowPlacesThePopupOnTheScreen) {
  popup->InsertCommentMessage("reply");
  popup->Show(QPoint(10000, 300));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_LE(popup->x() + popup->width(), screen.width());
  EXPECT_LE(popup->y() + popup->height(), QGuiApplication::primaryScreen()->availableGeometry().height());
}

// A tray host that keeps no strip of the screen (no panel): the popup opens
// next to the icon, on the side facing the work area, never at a corner.
TEST_F(PopupTest, WithoutATaskBarThePopupOpensNextToTheIcon) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The test rests on a screen without reserved strips. If the available area were smaller than
  // the screen, the popup could be placed by a task bar and the cases below would mean nothing.
  ASSERT_EQ(area, QGuiApplication::primaryScreen()->geometry());
  popup->InsertCommentMessage("reply");
  struct Case {
    const char* name;
    QPoint icon;
    bool above;
  };
  const Case cases[] = {
      {"bottom_right", QPoint(area.right() - 11, area.bottom() - 11), true},
      {"top_right", QPoint(area.right() - 11, area.top() + 11), false},
      {"bottom_middle", QPoint(area.center().x(), area.bottom() - 11), true},
  };
  for (const Case& c : cases) {
    popup->Show(c.icon);
    const QRect r = popup->geometry();
    EXPECT_TRUE(area.contains(r)) << c.name;
    if (c.above) {
      // The popup's bottom edge has to lie 1 to 39 pixels above the icon's point: near it, but not
      // covering it. The other branch asks for the same gap below the icon.
      EXPECT_LT(r.bottom(), c.icon.y()) << c.name;
      EXPECT_GT(r.bottom(), c.icon.y() - 40) << c.name;
    } else {
      EXPECT_GT(r.top(), c.icon.y()) << c.name;
      EXPECT_LT(r.top(), c.icon.y() + 40) << c.name;
    }
    // Over the icon's column, or as near as the screen edge allows.
    EXPECT_LE(std::abs(r.center().x() - c.icon.x()), std::max(0, c.icon.x() + r.width() / 2 - area.right()) + 2)
        << c.name;
    // Hides at once, without the delay of Hide(), so that each case starts from a closed popup.
    popup->hide();
  }
}

// ---- tab framework and badges ----

TEST(RedPoint, PictureAndDigitsFollowTheCount) {
  InitGuiThread();
  const struct {
    int count;
    const char* picture;
  } cases[] = {{1, "x"}, {9, "x"}, {10, "xx"}, {99, "xx"}, {100, "dot"}, {250, "dot"}};
  MsgSysTabRedPoint point;
  // The names need not be real pictures here, since the test only compares which of the three was
  // chosen: the first for 1 to 9, the second for 10 to 99 and the third from 100 up.
  point.SetImages("x", "xx", "dot");
  EXPECT_EQ(QSize(23, 13), point.size());
  for (const auto& c : cases) {
    point.SetCount(c.count);
    EXPECT_EQ(c.picture, point.CurrentImage()) << c.count;
  }
  // A negative count is ignored, so the value from the last case, 250, remains.
  point.SetCount(-3);
  EXPECT_EQ(250, point.GetCount());
}

// Compares pixels: the bare picture on a transparent 23 by 13 pixmap against the rendered badge.
// Equal images mean that no digits were drawn, different ones that something was drawn over the
// picture.
TEST(RedPoint, DrawsTwoDigitsOnTheTwoDigitPictureAndNoneOnTheDots) {
  InitGuiThread();
  MsgSysTabRedPoint point;
  point.SetImages(":/im/Resources/im/comment/icon_x.png", ":/im/Resources/im/comment/icon_xx.png",
                  ":/im/Resources/im/comment/icon_dot.png");
  auto bare = [](const char* picture) {
    QPixmap pixmap(23, 13);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.drawPixmap(0, 0, QPixmap(QString(":/im/Resources/im/comment/") + picture));
    // Painting has to end before the pixmap is read and returned.
    painter.end();
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  };
  auto drawn = [&point](int count) {
    point.SetCount(count);
    QPixmap pixmap(23, 13);
    pixmap.fill(Qt::transparent);
    // Empty render flags leave out the window background, which would otherwise fill the
    // transparent parts and make every comparison differ.
    point.render(&pixmap, QPoint(), QRegion(), QWidget::RenderFlags());
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  };
  EXPECT_EQ(bare("icon_dot.png"), drawn(100));
  EXPECT_NE(bare("icon_xx.png"), drawn(10));
  EXPECT_NE(bare("icon_x.png"), drawn(5));
  // Zero takes the one-digit picture but draws no digit on it.
  EXPECT_EQ(bare("icon_x.png"), drawn(0));
}

TEST(TabSet, NullIsIgnoredAndIndicesBeyondTheEndAppend) {
  MsgTabSet set;
  MsgTypedTab a, b, c;
  set.AddTab(0, nullptr);
  set.AddTab(5, &a);
  set.AddTab(0, &b);
  set.AddTab(9, &c);
  // Traced: the null tab is dropped, a goes to index 5 of an empty set and becomes the first, b is
  // put in front of it at 0, and c at 9 lands at the end, giving b, a, c. The tabs live on the
  // stack, so the set must not delete them.
  EXPECT_EQ((QList<MsgAbstractTab*>{&b, &a, &c}), set.Tabs());
}

TEST(TabWidget, PagesThatAreNotTabViewsAreShownWithoutACall) {
  InitGuiThread();
  MsgTabWidget widget;
  QWidget plain;
  widget.Stack()->addWidget(&plain);
  // Index 0 is a page that is no tab view, while -1 and 4 name no page at all. There is nothing to
  // compare afterwards; the test passes when none of the three calls crashes.
  QMetaObject::invokeMethod(&widget, "slotTabChanged", Q_ARG(int, 0));
  QMetaObject::invokeMethod(&widget, "slotTabChanged", Q_ARG(int, -1));
  QMetaObject::invokeMethod(&widget, "slotTabChanged", Q_ARG(int, 4));
  // The page lives on the stack, so it is taken out of the stacked layout before both are
  // destroyed.
  widget.Stack()->removeWidget(&plain);
}

// ---- message page ----

TEST_F(PageTest, StartsOnTheCommentTabWithHiddenBadgesAndEmptyTexts) {
  MsgTabBar* bar = page->TabWidget()->Bar();
  EXPECT_EQ(Comments()->GetTitle(), bar->CurrentTitle());
  EXPECT_TRUE(Comments()->Title()->Background()->property("checked").toBool());
  EXPECT_FALSE(System()->Title()->Background()->property("checked").toBool());
  EXPECT_FALSE(Comments()->Title()->RedPoint()->isVisible());
  EXPECT_FALSE(System()->Title()->RedPoint()->isVisible());
  EXPECT_EQ(QString::fromUtf8("评论我的"), Comments()->Title()->TextLabel()->text());
  EXPECT_EQ(QString::fromUtf8("系统消息"), System()->Title()->TextLabel()->text());
  EXPECT_EQ(Comments()->GetView(), page->TabWidget()->Stack()->currentWidget());
  EXPECT_NE(nullptr, Comments()->View()->findChild<QLabel*>("MsgCommentTabView_Linear_defaultLabel"));
  auto* empty = System()->View()->findChild<QLabel*>("MsgSysNotificationTabView_defaultLabel");
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(QString::fromUtf8("无系统消息。"), empty->text());
  EXPECT_EQ(1u, comments.observers.size());
  EXPECT_EQ(1u, system.observers.size());
}

// Off screen (another page shown), new messages are unread.
TEST_F(PageTest, NewMessagesCountOnTheTitlesThePageAndThePopup) {
  page->hide();
  NewReplies(NewestFirst({Reply(1, 1000), Reply(2, 1001), Reply(3, 1002, L"newest")}));
  NewNotices(NewestFirst({Notice(2000, L"old"), Notice(2001, L"new")}));
  // One signal per batch, carrying the total over both tabs: 3 after the replies, then 3 + 2 = 5
  // after the notices.
  EXPECT_EQ((std::vector<int>{3, 5}), Counts());
  EXPECT_FALSE(Comments()->Title()->RedPoint()->isHidden());
  EXPECT_EQ(3, Comments()->Title()->RedPoint()->GetCount());
  EXPECT_EQ(2, System()->GetCount());
  EXPECT_EQ(3, popup->GetCommentMessageCount());
  EXPECT_EQ(2, popup->GetSystemMessageCount());
  // Oldest at the top, newest at the bottom.
  EXPECT_EQ("old", System()->View()->Items().first()->TextLabel()->text());
  EXPECT_EQ("reply", Comments()->View()->Items().first()->ReplyBrowser()->toPlainText());

  counts->clear();
  page->ClearAllNumbers();
  // The tabs are cleared one after the other with a signal each, comments first: 5 - 3 = 2, then 2
  // - 2 = 0. The popup keeps counts of its own, which this call leaves alone.
  EXPECT_EQ((std::vector<int>{2, 0}), Counts());
  EXPECT_TRUE(Comments()->Title()->RedPoint()->isHidden());
  EXPECT_TRUE(System()->Title()->RedPoint()->isHidden());
  EXPECT_EQ(3, popup->GetCommentMessageCount());
  EXPECT_EQ(2, popup->GetSystemMessageCount());

  // Cleared earlier: two more show 2.
  NewReplies(NewestFirst({Reply(4, 1100), Reply(5, 1101)}));
  EXPECT_EQ(2, Comments()->Title()->RedPoint()->GetCount());
}

TEST_F(PageTest, ClickingATitleClearsItsCountAndItsPopupRowOnlyWithTheLeftButton) {
  page->hide();
  NewReplies(NewestFirst({Reply(1, 1000), Reply(2, 1001)}));
  NewNotices({Notice(2000)});
  QTest::mousePress(System()->Title(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(1, System()->GetCount());
  EXPECT_EQ(2, Comments()->GetCount());
  EXPECT_EQ(Comments()->GetTitle(), page->TabWidget()->Bar()->CurrentTitle());
  // The comment tab is already the current one, yet pressing its title still clears its badge and
  // its popup row. The page is hidden, so this clearing comes from the press and not from the list
  // being in view.
  QTest::mousePress(Comments()->Title(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(0, Comments()->GetCount());
  EXPECT_EQ(0, popup->GetCommentMessageCount());
  EXPECT_EQ(1, popup->GetSystemMessageCount());
  EXPECT_EQ(Comments()->GetTitle(), page->TabWidget()->Bar()->CurrentTitle());

  page->SelectTab(1);
  EXPECT_EQ(System()->GetTitle(), page->TabWidget()->Bar()->CurrentTitle());
  EXPECT_TRUE(System()->Title()->Background()->property("checked").toBool());
  EXPECT_FALSE(Comments()->Title()->Background()->property("checked").toBool());
  EXPECT_EQ(System()->GetView(), page->TabWidget()->Stack()->currentWidget());
  EXPECT_EQ(0, System()->GetCount());
  EXPECT_EQ(0, popup->GetSystemMessageCount());
  // There are two tabs, 0 and 1; an index outside that range keeps the current tab.
  page->SelectTab(2);
  page->SelectTab(-1);
  EXPECT_EQ(System()->GetTitle(), page->TabWidget()->Bar()->CurrentTitle());
}

// The page shown on its current tab (the comments, by default) shows that
// list: its badge and its popup row go; the other tab's stay.  Opening it
// fetches what a failed fetch owes.
TEST_F(PageTest, ShowingThePageClearsTheCountOfTheListInView) {
  for (int tab : {0, 1}) {
    page->SelectTab(tab);
    page->hide();
    NewReplies(NewestFirst({Reply(10 * tab + 1, 1000), Reply(10 * tab + 2, 1001)}));
    NewNotices({Notice(2000 + tab)});
    MsgTypedTab* shown = tab == 0 ? static_cast<MsgTypedTab*>(Comments()) : System();
    MsgTypedTab* other = tab == 0 ? static_cast<MsgTypedTab*>(System()) : Comments();
    ASSERT_NE(0, shown->GetCount()) << tab;
    page->show();
    page->OnPageShow(true);
    // Each round calls OnPageShow once, so both subjects have been asked tab + 1 times. Showing
    // the widget does not ask by itself: SetUp and the line above show it too, and the count would
    // be higher.
    EXPECT_EQ(tab + 1, comments.missingFetches);
    EXPECT_EQ(tab + 1, system.missingFetches);
    ASSERT_TRUE(WaitGui([&] { return shown->GetCount() == 0; })) << tab;
    EXPECT_NE(0, other->GetCount()) << tab;
    EXPECT_EQ(0, tab == 0 ? popup->GetCommentMessageCount() : popup->GetSystemMessageCount()) << tab;
    EXPECT_NE(0, tab == 0 ? popup->GetSystemMessageCount() : popup->GetCommentMessageCount()) << tab;
    // Empties the other tab's badge as well, so the next round starts from zero on both titles.
    page->ClearAllNumbers();
  }
}

// What arrives on the tab in view is read as it arrives: no badge, no
// popup row, nothing added on the navigation.  The other tab, a hidden page
// and a minimised window still count; restoring the window or showing the
// page again reads the list then in view.
TEST_F(PageTest, MessagesArrivingInViewAreRead) {
  NewReplies(NewestFirst({Reply(1, 1000), Reply(2, 1001)}));
  NewNotices({Notice(2000)});
  EXPECT_EQ(0, Comments()->GetCount());
  EXPECT_TRUE(Comments()->Title()->RedPoint()->isHidden());
  EXPECT_EQ(0, popup->GetCommentMessageCount());
  EXPECT_EQ(1, System()->GetCount());
  EXPECT_EQ(1, popup->GetSystemMessageCount());
  // The two replies were read on arrival and caused no signal; only the notice on the tab out of
  // view did.
  EXPECT_EQ((std::vector<int>{1}), Counts());

  page->SelectTab(1);
  NewNotices({Notice(2001)});
  NewReplies({Reply(3, 1002)});
  EXPECT_EQ(0, System()->GetCount());
  EXPECT_EQ(0, popup->GetSystemMessageCount());
  EXPECT_EQ(1, Comments()->GetCount());

  page->showMinimized();
  NewNotices({Notice(2002)});
  EXPECT_EQ(1, System()->GetCount());
  EXPECT_EQ(1, popup->GetSystemMessageCount());
  page->showNormal();
  // Restoring the window is given time in the event loop before its effect is checked, while
  // show() further down must have cleared the count by the time it returns.
  ASSERT_TRUE(WaitGui([&] { return System()->GetCount() == 0; }));
  EXPECT_EQ(0, popup->GetSystemMessageCount());
  page->hide();
  NewNotices({Notice(2003)});
  EXPECT_EQ(1, System()->GetCount());
  EXPECT_EQ(1, popup->GetSystemMessageCount());
  page->show();
  EXPECT_EQ(0, System()->GetCount());
  EXPECT_EQ(0, popup->GetSystemMessageCount());
  EXPECT_EQ(1, Comments()->GetCount());
  EXPECT_EQ(4, System()->View()->Items().size());
}

TEST_F(PageTest, ReplyTimesShowOncePerMinuteInChinaTime) {
  page->hide();
  // 2024-03-05 10:00:05, 10:00:40 and 10:01:10 China time.
  const uint64_t base = China(2024, 3, 5, 10, 0);
  NewReplies(NewestFirst({Reply(1, base + 5), Reply(2, base + 40), Reply(3, base + 70)}));
  // The reference follows the view's own list, so the same name shows five items once the older
  // page is in.
  const QList<MsgCommentTabItem*>& items = Comments()->View()->Items();
  ASSERT_EQ(3, items.size());
  EXPECT_FALSE(items[0]->TimeLabel()->isHidden());
  EXPECT_TRUE(items[1]->TimeLabel()->isHidden());
  EXPECT_FALSE(items[2]->TimeLabel()->isHidden());
  EXPECT_EQ("2024-03-05  10:00", items[0]->TimeLabel()->text());
  EXPECT_EQ("2024-03-05  10:01", items[2]->TimeLabel()->text());

  // An older page in the top item's minute: the time moves up to the earliest.
  comments.Deliver(NewestFirst({Reply(8, base + 1), Reply(9, base + 2)}), true);
  ASSERT_TRUE(WaitGui([&] { return Comments()->View()->Items().size() == 5; }));
  const std::vector<bool> shown = {true, false, false, false, true};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shown[i], !items[i]->TimeLabel()->isHidden()) << i;
  // The older page was delivered with notNew true, so its two replies appear in the list but not
  // in the unread count.
  EXPECT_EQ(3, Comments()->GetCount());
}

TEST_F(PageTest, NotificationDatesShowOncePerMinuteWithOneBlank) {
  const uint64_t base = China(2024, 3, 5, 12, 34);
  // Grouping goes by calendar minute, not by distance: 59 s and 10 s both fall in 12:34 and share
  // one date, while 61 s is only two seconds after 59 but belongs to 12:35. The list keeps the
  // delivered order, so a stays above b despite its later time.
  NewNotices(NewestFirst({Notice(base + 59, L"a"), Notice(base + 10, L"b"), Notice(base + 61, L"c")}));
  const QList<MsgSysNotificationTabItem*> items = System()->View()->Items();
  ASSERT_EQ(3, items.size());
  EXPECT_EQ("2024-03-05 12:34", items[0]->DateLabel()->text());
  EXPECT_FALSE(items[0]->DateRow()->isHidden());
  EXPECT_TRUE(items[1]->DateRow()->isHidden());
  EXPECT_FALSE(items[2]->DateRow()->isHidden());
  EXPECT_EQ("2024-03-05 12:35", items[2]->DateLabel()->text());
  EXPECT_EQ((std::vector<QString>{"a", "b"}),
            (std::vector<QString>{System()->View()->Items()[0]->TextLabel()->text(),
                                  System()->View()->Items()[1]->TextLabel()->text()}));
}

TEST_F(PageTest, ServerTextIsShownLiterally) {
  CommentMessage reply = Reply(1, 1000, L"<b>x</b>");
  reply.uname = L"<i>n</i>";
  reply.ori_comment = L"a & <b>";
  // The quote would end the link's address attribute if it were inserted unescaped, and the rest
  // would become markup of its own.
  reply.showurl = L"http://127.0.0.1/a?id=1\"><script>";
  NewReplies({reply});
  NewNotices({Notice(2000, L"<b>bold</b>")});
  MsgCommentTabItem* item = Comments()->View()->Items().first();
  EXPECT_EQ("<b>x</b>", item->ReplyBrowser()->toPlainText());
  EXPECT_EQ("<i>n</i>", item->NameBrowser()->toPlainText());
  EXPECT_TRUE(item->OwnCommentBrowser()->toPlainText().endsWith(QString::fromUtf8("：a & <b>")));
  EXPECT_FALSE(item->ArticleLink()->text().contains("<script>"));
  MsgSysNotificationTabItem* notice = System()->View()->Items().first();
  EXPECT_EQ(Qt::PlainText, notice->TextLabel()->textFormat());
  EXPECT_EQ("<b>bold</b>", notice->TextLabel()->text());
}

// A message's links are the server's: one to a local file opens nothing.
TEST_F(PageTest, LinksToLocalFilesOpenNoWindow) {
  const std::wstring file = L"file:///proc/self/cwd/registry.ini";
  CommentMessage reply = Reply(1, 1000, L"看原文");
  reply.showurl = file;
  NewReplies({reply});
  SystemMessage notice = Notice(2000, L"公告");
  notice.showurl = file;
  NewNotices({notice});
  MsgCommentTabItem* item = Comments()->View()->Items().first();
  // Emits the signal that a click on the link would cause, which spares the test from finding the
  // link's position in the text. The notice has no such link here; pressing its body is what opens
  // it.
  emit item->ArticleLink()->linkActivated(QString::fromStdWString(file));
  MsgSysNotificationTabItem* body = System()->View()->Items().first();
  QTest::mousePress(body->Body(), Qt::LeftButton);
  QCoreApplication::processEvents();
  // Counting the products catches a web view that was created but not shown, and the loop over the
  // top-level windows catches one that is visible.
  auto* products = pattern::CSingleton<common::CSingletonMgr>::GetInstance()->GetProductLazyFactorys();
  EXPECT_EQ(products->GetProductCount(L"CWebLocalView"), 0);
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(window->isVisible() && window->objectName() == "CWebLocalView");
}

// An address that already has a query is extended with "&", one without gets "?". The name is
// encoded from its UTF-8 bytes, so 张 becomes %E5%BC%A0, and the "&" and "=" in "a b&c=d" cannot be
// read as further parameters. The fragment comes last.
TEST(CommentReplyLink, CarriesTheReplyFieldsWithTheNamePercentEncoded) {
  const struct {
    const wchar_t* showurl;
    const wchar_t* name;
    const char* expected;
  } cases[] = {
      {L"http://h/detail?id=9", L"张三",
       "http://h/detail?id=9&reply_comment_id=345&reply_uid=12&reply_uname=%E5%BC%A0%E4%B8%89#locationH"},
      {L"http://h/detail", L"a b&c=d",
       "http://h/detail?reply_comment_id=345&reply_uid=12&reply_uname=a%20b%26c%3Dd#locationH"},
  };
  for (const auto& c : cases) {
    CommentMessage message;
    message.uid = 12;
    message.reply_commentid = 345;
    message.uname = c.name;
    message.showurl = c.showurl;
    EXPECT_EQ(c.expected, MsgCommentTabItem::ReplyAddress(message).toStdString());
  }
}

TEST_F(PageTest, WheelUpAtTheTopAsksForOneOlderPageAtATime) {
  NewReplies({Reply(1, 1000)});
  QScrollBar* bar = Comments()->View()->ScrollArea()->verticalScrollBar();
  ASSERT_TRUE(WaitGui([&] { return bar->isVisible(); }));
  SendWheelUp(Comments()->View());
  SendWheelUp(Comments()->View());
  EXPECT_EQ(1, comments.refreshes);
  // An empty answer ends the loading state too; otherwise the next wheel turn could not ask again.
  comments.Deliver({}, true);
  ASSERT_TRUE(WaitGui([&] { return !Comments()->View()->Loading(); }));
  SendWheelUp(Comments()->View());
  EXPECT_EQ(2, comments.refreshes);

  page->SelectTab(1);
  SendWheelUp(System()->View());
  SendWheelUp(System()->View());
  // The notification tab sends its request through the event loop, so the count is waited for,
  // unlike the comment tab's. The short idle time after it gives a wrong second request the chance
  // to show up.
  ASSERT_TRUE(WaitGui([&] { return system.refreshes == 1; }));
  Idle(50);
  EXPECT_EQ(1, system.refreshes);
  system.Deliver({Notice(500)}, true);
  ASSERT_TRUE(WaitGui([&] { return !System()->View()->Loading(); }));
  SendWheelUp(System()->View());
  ASSERT_TRUE(WaitGui([&] { return system.refreshes == 2; }));
}

TEST_F(PageTest, AvatarMessageUpdatesOnlyTheMatchingReplier) {
  NewReplies(NewestFirst({Reply(7, 1000), Reply(8, 1001)}));
  // A folder of this run's own: the test's other program (its _alt run)
  // writes its picture at the same time.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("avatar.png");
  QImage picture(20, 20, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(path));
  // The message names uid 7, whose reply is the older one and so stands at the top as items[0].
  // The reply of uid 8 has to stay without a picture.
  UserAvatarDownloadedMsg message(7, path.toStdWString());
  base::DispatcherInstance().onMessage(&message);
  const QList<MsgCommentTabItem*>& items = Comments()->View()->Items();
  ASSERT_TRUE(WaitGui([&] { return !items[0]->Avatar()->pixmap(Qt::ReturnByValue).isNull(); }));
  EXPECT_TRUE(items[1]->Avatar()->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(PageTest, LateUpdatesForADestroyedTabAreDropped) {
  page->hide();
  // Delivered directly and not through NewReplies, which would wait for the row. The page is
  // destroyed while the update may still be queued, and running the events afterwards must neither
  // touch the dead tab nor add to the popup.
  comments.Deliver({Reply(1, 1000)}, false);
  page.reset();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Destroying the page has to detach its tab, or the subject would keep a dangling pointer and
  // call it on the next delivery.
  EXPECT_TRUE(comments.observers.empty());
  EXPECT_EQ(0, popup->GetCommentMessageCount());
}
