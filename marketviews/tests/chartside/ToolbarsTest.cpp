/*
 * Exercises the tabbed tool bar, the information bar, the display window and the drop-down button
 * through clicks, signals and visible state. The information bar is driven by a fake current stock
 * whose Set() calls its observers before it returns, so results are checked on the next line
 * without waiting. Callback pages write into a shared list, which makes the order of the bar's
 * calls testable. Signal spies keep counting within a test, so an expected count includes the
 * steps before it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "shell/ServiceFactories.h"
#include "common/TimeUtils.h"
#include "marketviews/chartside/BarWidgetCallback.h"
#include "marketviews/chartside/DropBoxButton.h"
#include "marketviews/chartside/DropDataControl.h"
#include "marketviews/chartside/ExtraneousInfoToolBar.h"
#include "marketviews/search/StockF10Dialog.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "SideFakes.h"

namespace {

// A page that writes what the tool bar asks of it into a shared log.
class LoggingPage : public DelayConstruct {
 public:
  // `log` is borrowed and is dereferenced when the page is built or told of showing, so null will
  // do only for a page that is refused, like the orphan below.
  LoggingPage(QString name, bool delay, QStringList* log) : name_(std::move(name)), delay_(delay), log_(log) {}
  void OnBarShow(bool shown) override { *log_ << QString("%1 show %2").arg(name_).arg(shown); }
  void Construct() override { *log_ << name_ + " construct"; }
  bool IsDelay() override { return delay_; }

 private:
  QString name_;
  bool delay_;
  QStringList* log_;
};

TEST(ToolbarWidgetTest, ButtonsAndPages) {
  ToolbarWidget bar;
  EXPECT_GE(bar.minimumWidth(), 300);
  EXPECT_GE(bar.minimumHeight(), 165);
  EXPECT_FALSE(bar.AddPage(nullptr));
  // The bar has no button yet, so there is nothing for a page to belong to and the null log is not
  // touched.
  LoggingPage orphan("x", false, nullptr);
  EXPECT_FALSE(bar.AddCallbackPage(&orphan));

  ToolBarButton* first = bar.AddButton("A", 1);
  ASSERT_NE(first, nullptr);
  // A type identifies one button: a second request for type 1 gives null and adds no widget.
  EXPECT_EQ(bar.AddButton("again", 1), nullptr);
  EXPECT_EQ(bar.findChildren<ToolBarButton*>().size(), 1);
  EXPECT_EQ(first->size(), QSize(70, 20));
  QLabel pageA("a");
  EXPECT_TRUE(bar.AddPage(&pageA));
  ToolBarButton* second = bar.AddButton("B", 2);
  QLabel pageB("b");
  EXPECT_TRUE(bar.AddPage(&pageB, second));

  QStringList log;
  LoggingPage a("A", false, &log), b("B", true, &log), other("B2", false, &log);
  EXPECT_TRUE(bar.AddCallbackPage(&a, first));
  // Without a button argument the page goes to the button added last, here B.
  EXPECT_TRUE(bar.AddCallbackPage(&b));
  EXPECT_TRUE(bar.AddCallbackPage(&other, second));  // kept the first page
  EXPECT_EQ(log, QStringList{"A construct"});       // the delayed page waits

  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  // Drops what adding the pages and showing the bar have logged, so the next check sees the click
  // alone.
  log.clear();
  first->click();
  // Construct is called again on the click although this page was built when it was added, so a
  // page must stand being constructed more than once.
  EXPECT_EQ(log, (QStringList{"A construct", "A show 1"}));
  log.clear();
  QSignalSpy clicked(&bar, &ToolbarWidget::ButtonClicked);
  QTest::mouseClick(second, Qt::LeftButton);
  // The order matters to pages: the one going away hears first, then the delayed one is built, and
  // it is told that it is shown only once it exists.
  EXPECT_EQ(log, (QStringList{"A show 0", "B construct", "B show 1"}));
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].value<ToolBarButton*>(), second);
  EXPECT_TRUE(pageB.isVisible());
  EXPECT_FALSE(pageA.isVisible());
  // A click on the checked tab leaves it checked.
  second->click();
  EXPECT_TRUE(second->isChecked());
}

TEST(ToolbarWidgetTest, DateControl) {
  ToolbarWidget bar;
  EXPECT_FALSE(bar.IsDateEnabled());
  bar.SetDate(QDate(2016, 3, 4));  // no control yet: nothing
  QList<QDate> dates;
  bar.ShowDateControl(true, [&dates](ushort y, ushort m, ushort d) { dates << QDate(y, m, d); });
  bar.ShowDateControl(true, [](ushort, ushort, ushort) { FAIL() << "the first callback stays"; });
  ASSERT_NE(bar.DateControl(), nullptr);
  EXPECT_EQ(bar.DateControl()->parentWidget()->objectName(), "ToolbarTitle");
  bar.SetDate(QDate(2016, 3, 4));
  // One entry proves two things: SetDate runs the callback, and the call made before the control
  // existed was not kept for later.
  EXPECT_EQ(dates, QList<QDate>{QDate(2016, 3, 4)});
  EXPECT_TRUE(bar.IsDateEnabled());
  EXPECT_FALSE(bar.DateControl()->isHidden());
  bar.ShowDateControl(false, nullptr);
  EXPECT_FALSE(bar.IsDateEnabled());
  // Hiding keeps the control: the pointer stays valid, and IsDateEnabled() turns false with it.
  EXPECT_TRUE(bar.DateControl()->isHidden());
}

// The array order is the order on the bar, not that of the type numbers. Shown() walks it too, so
// the expected texts below depend on it: types 3, 4, 2 read 龙虎榜 公告 F10.
const std::pair<const char*, int> kInfoButtons[] = {{"资讯", 1}, {"龙虎榜", 3}, {"公告", 4}, {"F10", 2},
                                                    {"板块", 5}, {"异动详情", 6}, {"股票", 7}};

class InfoBarTest : public ::testing::Test {
 protected:
  // Also called from inside a test to start again with a new bar. `current` keeps its symbol then,
  // and tells an observer as it attaches, possibly before the bar has buttons; the closing
  // UpdateButtons() applies the kind once they are all there.
  void SetUp() override {
    bar.reset(new ExtraneousInfoToolBar(&current, nullptr));
    bar->setFixedHeight(24);
    for (const auto& [text, type] : kInfoButtons) bar->AddButton(QString::fromUtf8(text), type);
    bar->Button(1)->setChecked(true);
    bar->UpdateButtons();
  }
  QStringList Shown() const {
    QStringList texts;
    for (const auto& entry : kInfoButtons) {
      // isHidden() rather than isVisible(): the bar is often not on screen, and then isVisible()
      // is false for all its children.
      if (!bar->Button(entry.second)->isHidden()) texts << bar->Button(entry.second)->text();
    }
    return texts;
  }

  // Declared before the bar and so destroyed after it, because the bar detaches from this subject
  // as it goes.
  sidetest::SideCurrentStock current;
  std::unique_ptr<ExtraneousInfoToolBar> bar;
};

TEST_F(InfoBarTest, ButtonsFollowTheKindOfTheCurrentStock) {
  // Set() passes on nothing but a symbol, so the bar has to work out the kind from it, in either
  // letter case. The two sh symbols differ by their digits: 600000 is a stock, 000001 an index.
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"sh600000", "资讯 龙虎榜 公告 F10"}, {L"sh000001", "资讯 异动详情"}, {L"SH000001", "资讯 异动详情"},
      {L"sz399001", "资讯"},                 {L"bk100001", "资讯 公告 股票"},
  };
  for (const auto& [symbol, shown] : cases) {
    current.Set(symbol);
    EXPECT_EQ(Shown().join(' '), QString::fromUtf8(shown)) << QString::fromWCharArray(symbol).toStdString();
  }
  EXPECT_EQ(current.ObserverCount(), 1u);
  bar.reset();
  EXPECT_EQ(current.ObserverCount(), 0u);
}

TEST_F(InfoBarTest, AHiddenCheckedButtonHandsOverToTheFirstShownOne) {
  // On screen and off screen alike: a page that is not shown must not keep
  // a checked button that its kind hides.
  for (bool onScreen : {true, false}) {
    SCOPED_TRACE(onScreen ? "on screen" : "off screen");
    SetUp();
    if (onScreen) {
      bar->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    }
    current.Set(L"sh000001");
    bar->ClickButton(6);
    EXPECT_EQ(bar->CurrentType(), 6);
    EXPECT_FALSE(bar->DateControl()->isHidden());
    // Created after the click on type 6, so it counts the hand-over alone.
    QSignalSpy clicked(bar.get(), &ExtraneousInfoToolBar::ButtonClicked);
    current.Set(L"sh600000");
    // A stock hides button 6, so the bar moves to button 1 and announces it as a click would. The
    // date control that came with type 6 goes too.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].value<stock::InfoType>(), stock::kInfoNews);
    EXPECT_TRUE(bar->Button(1)->isChecked());
    EXPECT_EQ(bar->CurrentType(), 1);
    EXPECT_TRUE(bar->DateControl()->isHidden());
    // Another stock: same kind, nothing re-selected.
    current.Set(L"sz000002");
    EXPECT_EQ(clicked.count(), 1);
  }
}

TEST_F(InfoBarTest, CurrentTypeAndTheDisplayButton) {
  // SetUp checked button 1 with setChecked(), which does not count as choosing a type.
  EXPECT_EQ(bar->CurrentType(), 0);
  current.Set(L"sh600000");
  bar->ClickButton(3);
  EXPECT_EQ(bar->CurrentType(), 3);
  current.Set(L"sz399001");
  EXPECT_EQ(bar->CurrentType(), 1);  // handed over to 资讯
  current.Set(L"sh600000");
  bar->ClickButton(2);  // F10 checks nothing: 资讯 stays checked
  current.Set(L"sz399006");
  // CurrentType() follows the last click, not the checked button. The F10 click made it 2; the
  // index hides F10 and drops the type to 0, and no hand-over follows because the checked 资讯 is
  // still shown.
  EXPECT_EQ(bar->CurrentType(), 0);
  EXPECT_TRUE(bar->Button(1)->isChecked());

  QSignalSpy minimize(bar.get(), &ExtraneousInfoToolBar::MinimizeDisplayWindow);
  bar->SetDisplayExpanded(true);
  bar->SetDisplayExpanded(false);
  EXPECT_FALSE(bar->IsDisplayExpanded());
  // Setting the state from code is silent; the signal is kept for the user's clicks.
  EXPECT_EQ(minimize.count(), 0);
  bar->SetDisplayExpanded(true);

  current.Set(L"sh600000");
  bar->MinimizeButton()->click();
  ASSERT_EQ(minimize.count(), 1);
  EXPECT_EQ(minimize[0][0].toBool(), false);
  bar->Button(2)->click();  // F10 leaves the display closed
  EXPECT_FALSE(bar->IsDisplayExpanded());
  EXPECT_EQ(minimize.count(), 1);
  bar->Button(4)->click();
  EXPECT_TRUE(bar->IsDisplayExpanded());
  ASSERT_EQ(minimize.count(), 2);
  // A button with a page reopens a closed display and reports true; F10 has no page here, so it
  // changed nothing.
  EXPECT_EQ(minimize[1][0].toBool(), true);
}

TEST_F(InfoBarTest, F10DialogHidesWithItsButtonAndDatesPassThrough) {
  current.Set(L"sh600000");
  CStockF10Dialog* f10 = CStockF10Dialog::GetInstance(shell::DataServiceFactories());
  ASSERT_NE(f10, nullptr);
  EXPECT_EQ(f10, CStockF10Dialog::GetInstance(shell::DataServiceFactories()));
  f10->show();
  // Stock to stock keeps the F10 button and so the dialog; the index below hides both.
  current.Set(L"sh600036");
  EXPECT_TRUE(f10->isVisible());
  current.Set(L"sh000001");
  EXPECT_FALSE(f10->isVisible());

  QSignalSpy dates(bar.get(), &ExtraneousInfoToolBar::DateClicked);
  bar->DateControl()->SetDate(QDate(2016, 11, 14));
  ASSERT_EQ(dates.count(), 1);
  EXPECT_EQ(dates[0], (QList<QVariant>{ushort(2016), ushort(11), ushort(14)}));
}

TEST(DisplayWindowTest, ShowsThePageOfTheType) {
  DisplayWindow window;
  // Declared after the window, so the labels are destroyed first and no parent is left to delete
  // an object on the stack.
  QLabel news("news"), notices("notices");
  window.AddWidget(&news, 1);
  window.AddWidget(&notices, 4);
  window.ButtonClicked(stock::kInfoAnnouncement);
  EXPECT_EQ(window.CurrentPage(), &notices);
  window.ButtonClicked(stock::kInfoF10);
  // No page was added for F10, so the page before it stays.
  EXPECT_EQ(window.CurrentPage(), &notices);
  window.MinimizeWindow(false);
  EXPECT_TRUE(window.isHidden());
}

TEST(DropBoxButtonTest, ItemsSelectionAndState) {
  DropBoxButton box;
  box.AddItem("day", 1);
  box.AddItem("week", 2);
  box.AddItem("day", 3);  // the first value of a text wins
  EXPECT_EQ(box.Menu()->actions().size(), 2);
  QSignalSpy selected(&box, &DropBoxButton::CurrentSelected);
  box.Select(7);
  // An unknown value emits nothing and leaves the state at 0; a real selection moves it to 2.
  EXPECT_EQ(selected.count(), 0);
  EXPECT_EQ(box.ButtonState(), 0);
  box.Select(2);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].toInt(), 2);
  EXPECT_EQ(box.Text(), "week");
  EXPECT_EQ(box.ButtonState(), 2);
  // The state is copied to a property of three child widgets found by object name, so renaming one
  // breaks this lookup.
  for (const char* name : {"DropBoxLineEdit", "DropBoxButton", "FrameWidget"}) {
    QWidget* part = box.findChild<QWidget*>(name);
    ASSERT_TRUE(part) << name;
    EXPECT_EQ(part->property("ButtonState").toInt(), 2) << name;
  }
  box.SetButtonState(0);
  box.SetText("none");
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // A press on the field selects whatever text it holds. The text "none" matches no item, so the
  // signal carries 0, yet the state still goes to 2.
  QCoreApplication::sendEvent(box.LineEdit(), &press);
  ASSERT_EQ(selected.count(), 2);
  EXPECT_EQ(selected[1][0].toInt(), 0);  // not an item's text
  EXPECT_EQ(box.ButtonState(), 2);
}

TEST(DropBoxButtonTest, MenuDropsOverTheFieldAsWideAsTheWidget) {
  QWidget host;
  host.resize(400, 300);
  DropBoxButton box(&host);
  box.setGeometry(40, 30, 120, 25);
  box.AddItem("day", 1);
  box.AddItem("week", 2);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QRect menuGeometry;
  // Queued before the click because the click returns only after the menu closes. The timer fires
  // inside the menu's own event loop, reads the geometry and closes it; without it the test would
  // hang.
  QTimer::singleShot(0, &box, [&] {
    menuGeometry = box.Menu()->geometry();
    box.Menu()->close();
  });
  box.DropButton()->click();
  EXPECT_EQ(menuGeometry.width(), box.width());
  // The menu starts two pixels above the field's lower edge, overlapping it.
  const QPoint expected = box.LineEdit()->mapToGlobal(QPoint(0, box.LineEdit()->height() - 2));
  EXPECT_EQ(menuGeometry.topLeft(), expected);
  EXPECT_EQ(box.findChild<QMenu*>()->objectName(), "DropBoxMenu");
}

}  // namespace
