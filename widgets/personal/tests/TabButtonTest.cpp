// The personal centre's tab button: colours by state and clicks only while
// not selected.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "../CPersonalTabButton.h"

namespace {

// Fixture with a shown button of fixed size, so the positions the tests measure don't depend on
// the platform's size hints.
struct Shown {
  CPersonalTabButton button;
  Shown() {
    button.SetText(QStringLiteral("我的收藏"));
    button.setFixedSize(144, 38);
    button.show();
  }
  // Reads the label's palette rather than a pixel, since smoothed glyph edges would blur the
  // colour. The child is found by object name; a renamed label would give null here.
  QColor TextColor() { return button.findChild<QLabel*>("LabelText")->palette().color(QPalette::WindowText); }
  QColor BarColor() {
    QWidget* bar = button.findChild<QWidget*>("WidgetRectangle");
    // The bar's geometry is in its parent's coordinates, so this hits the bar only while its
    // parent shares the button's origin.
    return button.grab().toImage().pixelColor(bar->geometry().center());
  }
  // The button's own background beside the bar.
  QColor BesideBar() {
    QWidget* bar = button.findChild<QWidget*>("WidgetRectangle");
    return button.grab().toImage().pixelColor(bar->geometry().left() - 4, bar->geometry().center().y());
  }
};

TEST(PersonalTabButton, FreshButtonIsGreyAndClickable) {
  Shown s;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.button));
  EXPECT_EQ(s.TextColor(), QColor("#cccccc"));
  EXPECT_EQ(s.BarColor(), s.BesideBar());  // transparent
  QSignalSpy click(&s.button, &CPersonalTabButton::Click);
  QTest::mouseClick(&s.button, Qt::LeftButton);
  ASSERT_EQ(click.count(), 1);
  EXPECT_TRUE(click[0][0].toBool());
}

TEST(PersonalTabButton, SelectedIsYellowAndIgnoresPresses) {
  Shown s;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.button));
  QSignalSpy click(&s.button, &CPersonalTabButton::Click);
  // The spy already listens here, so the zero count below also covers selecting by code.
  s.button.SetSelected(true);
  EXPECT_EQ(s.TextColor(), QColor("#ffcc33"));
  EXPECT_EQ(s.BarColor(), QColor("#ffcc33"));
  QTest::mouseClick(&s.button, Qt::LeftButton);
  EXPECT_EQ(click.count(), 0);
  s.button.SetSelected(false);
  EXPECT_EQ(s.TextColor(), QColor("#cccccc"));
  // The button is unselected again, so it is the mouse button alone that keeps these presses from
  // counting.
  for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) QTest::mouseClick(&s.button, b);
  EXPECT_EQ(click.count(), 0);
  QTest::mouseClick(&s.button, Qt::LeftButton);
  EXPECT_EQ(click.count(), 1);
}

TEST(PersonalTabButton, LayoutCentresTextOverBar) {
  Shown s;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.button));
  QWidget* bar = s.button.findChild<QWidget*>("WidgetRectangle");
  QLabel* text = s.button.findChild<QLabel*>("LabelText");
  EXPECT_EQ(bar->size(), QSize(26, 3));
  // QRect::bottom() is the last row inside the label, so + 1 gives the first row below it and 5 is
  // the gap.
  EXPECT_EQ(bar->geometry().top(), text->geometry().bottom() + 1 + 5);
  // 72 is half of 144. A bar 26 wide has no middle pixel: from 59 to 84 the centre rounds down to
  // 71, hence the tolerance.
  EXPECT_NEAR(bar->geometry().center().x(), 72, 1);
}

}  // namespace
