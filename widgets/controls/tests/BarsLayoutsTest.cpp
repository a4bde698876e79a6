// Tab bar and tab view, the wrapping layouts, the grid helpers and the
// prompting combo box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "testsupport/QtWait.h"
#include "widgets/controls/ComboBoxPrompt.h"
#include "widgets/controls/ControlOperater.h"
#include "widgets/controls/FlowLayout.h"
#include "widgets/controls/HToVBoxLayout.h"
#include "widgets/controls/TabBar.h"

namespace {

using namespace std::chrono_literals;
using Call = std::pair<int, bool>;

// One bar setup with the clicks made on it, the callbacks expected in order, and the ids left
// checked, in ascending order.
struct BarCase {
  const char* name;
  unsigned int maxChecked;
  bool clickAgainUnchecks;
  bool checkable;
  std::vector<int> ids;
  std::vector<int> clicks;
  std::vector<Call> calls;
  std::vector<int> checkedAfter;
  // Plain QPushButtons, which toggle themselves before the bar hears the click.
  bool selfToggling = false;
};

// Runs real mouse clicks through bars of both button kinds, since the results must not depend on
// whether a button toggles itself.
TEST(TabBarTest, ClicksCheckTrimAndReport) {
  // In the first case ids 1 and 2 add up to 3; clicking 4 pushes out 1, leaving 2 + 4 = 6;
  // clicking 4 again unchecks it and leaves 2. The self-toggling cases repeat earlier ones and
  // expect the same calls.
  const BarCase cases[] = {
      {"two of three, click again unchecks", 2, true, true, {1, 2, 4}, {1, 2, 4, 4},
       {{1, true}, {3, true}, {6, true}, {2, false}}, {2}},
      {"one at a time", 1, false, true, {1, 2}, {1, 2}, {{1, true}, {2, true}}, {2}},
      {"a checked button clicked again stays", 1, false, true, {1, 2}, {1, 1}, {{1, true}, {1, true}}, {1}},
      {"none may stay checked", 0, false, true, {1}, {1}, {{0, true}}, {}},
      {"plain buttons", 2, true, false, {8, 16}, {8, 8, 16}, {{8, false}, {8, false}, {16, false}}, {}},
      {"self-toggling, one at a time", 1, false, true, {1, 2}, {1, 2}, {{1, true}, {2, true}}, {2}, true},
      {"self-toggling, a checked one clicked again stays", 1, false, true, {1, 2}, {1, 1}, {{1, true}, {1, true}},
       {1}, true},
      {"self-toggling, click again unchecks", 2, true, true, {1, 2, 4}, {1, 2, 4, 4},
       {{1, true}, {3, true}, {6, true}, {2, false}}, {2}, true},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Call> calls;
    TabBar bar([&calls](int sum, bool checked) { calls.emplace_back(sum, checked); }, nullptr, c.maxChecked,
               c.clickAgainUnchecks, QBoxLayout::LeftToRight);
    std::map<int, QAbstractButton*> buttons;
    for (int id : c.ids) {
      // A null button makes the bar create a GeneralBarButton, which leaves toggling to the bar.
      buttons[id] = bar.AddToggleButton(id, c.selfToggling ? new QPushButton : nullptr);
      buttons[id]->setCheckable(c.checkable);
      // A fixed size puts the click position used below, (20, 10), in the middle of each button.
      buttons[id]->setFixedSize(40, 20);
    }
    bar.show();
    for (int id : c.clicks) QTest::mouseClick(buttons[id], Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(calls, c.calls);
    std::vector<int> checked;
    // The map is sorted by id, which gives the ascending order that checkedAfter is written in.
    for (const auto& entry : buttons) {
      if (entry.second->isChecked()) checked.push_back(entry.first);
    }
    EXPECT_EQ(checked, c.checkedAfter);
  }
}

TEST(TabBarTest, ButtonsSitInARowOnePixelApart) {
  TabBar bar(boost::function<void(int, bool)>(), nullptr, 1, false, QBoxLayout::LeftToRight);
  QAbstractButton* first = bar.AddToggleButton(1, nullptr);
  auto* own = new QPushButton("own");
  EXPECT_EQ(bar.AddToggleButton(2, own), own);
  first->setFixedSize(40, 20);
  own->setFixedSize(50, 20);
  // The stretch takes the spare width, so the fixed-size buttons stay at the left end.
  bar.AddStretch(1);
  bar.resize(300, 30);
  bar.show();
  // In a bar 30 high, a 20 high button is centred with 5 pixels above it.
  EXPECT_EQ(first->geometry().topLeft(), QPoint(0, 5));
  // 40 pixels of first button and 1 of spacing.
  EXPECT_EQ(own->x(), 41);
  EXPECT_EQ(own->y(), first->y());
  EXPECT_TRUE(dynamic_cast<GeneralBarButton*>(first));
}

// CheckButton is for setting a state from code and must stay silent; ClickButton has to act like a
// user's click.
TEST(TabBarTest, CheckButtonChecksQuietlyClickButtonCallsBack) {
  std::vector<Call> calls;
  TabBar bar([&calls](int sum, bool checked) { calls.emplace_back(sum, checked); }, nullptr, 1, false,
             QBoxLayout::TopToBottom);
  QAbstractButton* a = bar.AddToggleButton(1, nullptr);
  QAbstractButton* b = bar.AddToggleButton(2, nullptr);
  QAbstractButton* plain = bar.AddToggleButton(4, nullptr);
  a->setCheckable(true);
  b->setCheckable(true);

  bar.CheckButton(1);
  EXPECT_TRUE(a->isChecked());
  bar.CheckButton(2);  // the maximum of one pushes A out
  EXPECT_FALSE(a->isChecked());
  EXPECT_TRUE(b->isChecked());
  bar.CheckButton(2);   // already checked
  bar.CheckButton(4);   // not checkable
  bar.CheckButton(99);  // no such id
  EXPECT_FALSE(plain->isChecked());
  // Covers all the CheckButton calls above, both those that changed something and those that were
  // ignored.
  EXPECT_TRUE(calls.empty());

  // Takes the click path, so with a maximum of one B is released and the sum is A's id alone.
  bar.ClickButton(1);
  EXPECT_EQ(calls, (std::vector<Call>{{1, true}}));
  EXPECT_TRUE(a->isChecked());
  EXPECT_FALSE(b->isChecked());
  bar.ClickButton(99);
  EXPECT_EQ(calls.size(), 1u);
}

// An empty boost::function must not be called, yet checking and unchecking have to work without
// it.
TEST(TabBarTest, WithoutACallbackClicksStillCheck) {
  TabBar bar(boost::function<void(int, bool)>(), nullptr, 1, true, QBoxLayout::LeftToRight);
  QAbstractButton* a = bar.AddToggleButton(1, nullptr);
  a->setCheckable(true);
  a->click();
  EXPECT_TRUE(a->isChecked());
  a->click();
  EXPECT_FALSE(a->isChecked());
}

// A page as TabView expects it: a widget that also implements IFlagable, which is how
// AddToggleView learns its flag.
class FlagPage : public QWidget, public IFlagable {
 public:
  explicit FlagPage(int flag) : flag_(flag) {}
  int GetFlag() override { return flag_; }

 private:
  int flag_;
};

TEST(TabViewTest, PagesAreFoundByTheirFlag) {
  TabView view;
  auto* three = new FlagPage(3);
  auto* seven = new FlagPage(7);
  view.AddToggleView(three);
  view.AddToggleView(seven);
  view.OnToggle(7);
  EXPECT_EQ(view.currentWidget(), seven);
  // An unknown flag leaves the current page in place.
  view.OnToggle(99);
  EXPECT_EQ(view.currentWidget(), seven);
  view.OnToggle(3);
  EXPECT_EQ(view.currentWidget(), three);

  // A later page with the same flag takes the flag; the earlier one stays.
  auto* otherThree = new FlagPage(3);
  view.AddToggleView(otherThree);
  view.OnToggle(7);
  view.OnToggle(3);
  EXPECT_EQ(view.currentWidget(), otherThree);
  // The replaced page is still in the stack, although no flag leads to it any more.
  EXPECT_EQ(view.count(), 3);

  // A widget without a flag cannot be found and is not taken.
  QWidget plain;
  view.AddToggleView(&plain);
  EXPECT_EQ(view.count(), 3);
}

// Counts the items in each of the layout's ten rows, empty ones included.
std::vector<int> RowCounts(HToVBoxLayout* layout) {
  std::vector<int> counts;
  for (int row = 0; row < 10; ++row) counts.push_back(layout->itemAt(row)->layout()->count());
  return counts;
}

// A parent width, a number of equally wide widgets, and how many of them each of the ten rows
// should receive.
struct WrapCase {
  const char* name;
  int parentWidth;
  int widgetWidth;
  int widgets;
  std::vector<int> rows;
};

TEST(HToVBoxLayoutTest, RowsFitTheParentWidth) {
  // Three 100 pixel widgets would fill 300 exactly, but a row is expected to take only two. In the
  // last case nine rows take one widget each, and the tenth takes the remaining 16 of 25.
  const WrapCase cases[] = {
      {"100 px widgets in 300", 300, 100, 5, {2, 2, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"120 px widgets in 300", 300, 120, 6, {2, 2, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"too narrow to place", 25, 100, 5, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"the last row takes the rest", 300, 150, 25, {1, 1, 1, 1, 1, 1, 1, 1, 1, 16}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget parent;
    auto* layout = new HToVBoxLayout(&parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    std::vector<QWidget*> widgets;
    for (int i = 0; i < c.widgets; ++i) {
      auto* widget = new QWidget;
      // Only the minimum width is set, so the layout may still stretch a widget when it places it.
      widget->setMinimumWidth(c.widgetWidth);
      widget->setFixedHeight(20);
      layout->addWidget(widget);
      widgets.push_back(widget);
    }
    parent.resize(c.parentWidth, 400);
    // Distribution into rows is asked for directly, so the counts can be checked before the parent
    // is shown.
    layout->onResizing();
    EXPECT_EQ(RowCounts(layout), c.rows);

    // Laid out: no row holds more than the width, rows stack downwards.
    parent.show();
    layout->activate();
    // (When the last row overflows, the layout widens the parent instead.)
    if (c.parentWidth > 25 && c.rows.back() == 0) {
      // Both remaining cases put two widgets in a row, so the third one starts the second row.
      EXPECT_GT(widgets[2]->y(), widgets[0]->y());
      for (QWidget* widget : widgets) {
        if (widget->y() < widgets.back()->y()) {
          // QRect::right() is the last pixel inside, so 299 is the limit for a width of 300.
          EXPECT_LE(widget->geometry().right(), c.parentWidth - 1);
        }
      }
    }
  }
}

TEST(HToVBoxLayoutTest, AlignmentGoesToEveryRow) {
  QWidget parent;
  auto* layout = new HToVBoxLayout(&parent);
  // Without a call to setAlignment the first row has no alignment, while a later one is aligned
  // left; the call then has to override both.
  EXPECT_EQ(layout->itemAt(0)->layout()->alignment(), Qt::Alignment());
  EXPECT_EQ(layout->itemAt(5)->layout()->alignment(), Qt::AlignLeft);
  layout->setAlignment(Qt::AlignRight);
  for (int row = 0; row < 10; ++row) EXPECT_EQ(layout->itemAt(row)->layout()->alignment(), Qt::AlignRight);
}

TEST(FlowLayoutTest, ItemsWrapAtTheRightEdge) {
  QWidget parent;
  // No margin, 4 pixels between items and 6 between lines.
  auto* layout = new FlowLayout(&parent, 0, 4, 6);
  std::vector<QWidget*> widgets;
  for (int i = 0; i < 3; ++i) {
    auto* widget = new QWidget;
    widget->setFixedSize(80, 20);
    layout->addWidget(widget);
    widgets.push_back(widget);
  }
  parent.resize(200, 100);
  parent.show();
  layout->activate();
  EXPECT_EQ(widgets[0]->geometry(), QRect(0, 0, 80, 20));
  EXPECT_EQ(widgets[1]->geometry(), QRect(84, 0, 80, 20));
  // A third item on the first line would start at 168 and end at 248, past the width of 200. It
  // goes to the next line at 20 + 6 = 26.
  EXPECT_EQ(widgets[2]->geometry(), QRect(0, 26, 80, 20));

  EXPECT_TRUE(layout->hasHeightForWidth());
  // Two lines of 20 with 6 between them.
  EXPECT_EQ(layout->heightForWidth(200), 46);
  // Narrower than every item: one item per line.
  EXPECT_EQ(layout->heightForWidth(50), 3 * 20 + 2 * 6);
  EXPECT_EQ(layout->minimumSize(), QSize(80, 20));
  EXPECT_EQ(layout->sizeHint(), layout->minimumSize());
  EXPECT_EQ(layout->expandingDirections(), Qt::Orientations());
}

TEST(FlowLayoutTest, TakeAtOutsideTheItemsIsNull) {
  FlowLayout layout(2, 1, 1);
  layout.addItem(new QSpacerItem(10, 10));
  // Both ends of the valid range are tried: -1 just below it and count() just above.
  EXPECT_EQ(layout.takeAt(-1), nullptr);
  EXPECT_EQ(layout.takeAt(layout.count()), nullptr);
  QLayoutItem* item = layout.takeAt(0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(layout.count(), 0);
  // A taken item belongs to the caller, and the layout no longer deletes it.
  delete item;
}

// A spacing that was not given is looked up: from the style for a layout set on a widget, from the
// enclosing layout when nested, and -1 when there is neither.
TEST(FlowLayoutTest, NegativeSpacingsComeFromTheStyleOrTheOuterLayout) {
  QWidget parent;
  auto* inWidget = new FlowLayout(&parent);
  EXPECT_EQ(inWidget->horizontalSpacing(), parent.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &parent));
  EXPECT_EQ(inWidget->verticalSpacing(), parent.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &parent));

  QWidget other;
  auto* outer = new QVBoxLayout(&other);
  // An uncommon value set on the outer layout, to show that the nested one reads it from there.
  outer->setSpacing(7);
  auto* nested = new FlowLayout;
  outer->addLayout(nested);
  EXPECT_EQ(nested->horizontalSpacing(), 7);
  EXPECT_EQ(nested->verticalSpacing(), 7);

  FlowLayout loose;
  EXPECT_EQ(loose.horizontalSpacing(), -1);
}

// A grid with a widget spanning rows 1 to 3 beside single cells.
class GridFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    grid_ = new QGridLayout(&parent_);
    top_ = Add(0, 0);
    spanning_ = new QLabel("span");
    // Starts in row 1 and covers three rows, so removing any of rows 1 to 3 meets it.
    grid_->addWidget(spanning_, 1, 0, 3, 1);
    cell_ = Add(2, 1);
    bottom_ = Add(4, 0);
    right_ = Add(0, 2);
    // Non-default values, so that the removal test can see them reset.
    grid_->setRowMinimumHeight(2, 40);
    grid_->setRowStretch(2, 3);
    parent_.resize(300, 300);
    parent_.show();
  }

  // Returns a QPointer, which turns null once the label is deleted; the tests use that to tell
  // deletion from mere removal.
  QPointer<QWidget> Add(int row, int column) {
    auto* label = new QLabel(QString("%1,%2").arg(row).arg(column));
    grid_->addWidget(label, row, column);
    return label;
  }

  QWidget parent_;
  QGridLayout* grid_ = nullptr;
  QPointer<QWidget> top_, spanning_, cell_, bottom_, right_;
};

// Row 2 holds the cell and the middle of the spanning label. Both are deleted, and the three items
// outside it remain.
TEST_F(GridFixture, RemoveRowTakesEveryItemCrossingTheRow) {
  const int rows = grid_->rowCount();
  ControlOperater::removeRow(grid_, 2, true);
  EXPECT_TRUE(spanning_.isNull());
  EXPECT_TRUE(cell_.isNull());
  EXPECT_FALSE(top_.isNull());
  EXPECT_FALSE(bottom_.isNull());
  EXPECT_EQ(grid_->count(), 3);
  // The later rows do not move up: the emptied row stays in the grid, with its minimum height and
  // stretch back at 0.
  EXPECT_EQ(grid_->rowCount(), rows);
  EXPECT_EQ(grid_->rowMinimumHeight(2), 0);
  EXPECT_EQ(grid_->rowStretch(2), 0);
}

// With false as the last argument the widget only leaves the layout; it stays visible where it
// was, and the caller has to deal with it.
TEST_F(GridFixture, RemovedWidgetsMayStayAliveUnmanaged) {
  const QRect where = spanning_->geometry();
  ControlOperater::removeRow(grid_, 1, false);
  ASSERT_FALSE(spanning_.isNull());
  EXPECT_EQ(grid_->indexOf(spanning_), -1);
  EXPECT_TRUE(spanning_->isVisible());
  EXPECT_EQ(spanning_->geometry(), where);
  // The cell sits in row 2, which only the spanning label shares with row 1.
  EXPECT_NE(grid_->indexOf(cell_), -1);
}

// A nested layout in the removed column goes together with the widgets inside it.
TEST_F(GridFixture, RemoveColumnAndNestedLayouts) {
  auto* nested = new QHBoxLayout;
  QPointer<QWidget> inner = new QLabel("inner");
  nested->addWidget(inner);
  grid_->addLayout(nested, 3, 2);
  grid_->setColumnMinimumWidth(2, 50);
  ControlOperater::removeColumn(grid_, 2, true);
  EXPECT_TRUE(right_.isNull());
  EXPECT_TRUE(inner.isNull());
  // Column 1 is untouched.
  EXPECT_FALSE(cell_.isNull());
  EXPECT_EQ(grid_->columnMinimumWidth(2), 0);
}

TEST(ComboBoxPromptTest, ASecondPromptReusesTheBubbleAndAPressHidesIt) {
  QWidget form;
  form.setGeometry(50, 50, 300, 100);
  auto* combo = new ComboBoxPrompt(&form);
  combo->setGeometry(10, 10, 200, 30);
  combo->addItems({"138", "139"});
  form.show();

  // The long time keeps this first tip from expiring before the second prompt arrives.
  combo->ShowPrompt("first", "请输入手机号", 60000);
  QWidget* tip = nullptr;
  // The tip has no parent, so it is found among the application's top-level windows and not among
  // the form's children.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->inherits("Prompt")) tip = window;
  }
  ASSERT_TRUE(tip);
  QElapsedTimer clock;
  clock.start();
  // Must replace both the text and the running time of 60000; otherwise the wait below would not
  // see the tip hide within its limit.
  combo->ShowPrompt("first", "second", 150);
  int tips = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) tips += window->inherits("Prompt") ? 1 : 0;
  // A second bubble would mean that the first was not reused.
  EXPECT_EQ(tips, 1);
  EXPECT_EQ(tip->findChild<QLabel*>("LabelText")->text(), QString("second"));
  // The form lies away from the screen's corner, and the tip is expected exactly at its anchor,
  // without a shift.
  EXPECT_EQ(tip->pos(), combo->mapToGlobal(QPoint(5, combo->height() - 2)));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !tip->isVisible(); }));
  EXPECT_LT(clock.elapsed(), 5000);

  // The timeout only hid the tip, so the same object has to come back; the old pointer is used
  // here on that basis.
  combo->ShowPrompt("first", "again", 60000);
  EXPECT_TRUE(tip->isVisible());
  QTest::mousePress(combo, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
  EXPECT_FALSE(tip->isVisible());
  // The press may also have opened the drop-down list, which should not outlive the test.
  combo->hidePopup();
}

TEST(ComboBoxPromptTest, PlaceholderShowsWhileTheTextIsEmpty) {
  ComboBoxPrompt combo(nullptr);
  QString hint("账号");
  combo.setPlaceholderText(hint);
  combo.show();
  auto* placeholder = combo.findChild<QLabel*>("ComboBoxPrompt_PlaceholderLabel");
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->text(), hint);
  EXPECT_TRUE(placeholder->isVisible());
  // The first item added to an empty combo box becomes current, so there is text to show and the
  // placeholder has to go.
  combo.addItem("13800000000");
  EXPECT_FALSE(placeholder->isVisible());
  combo.setEditable(true);
  // An empty edit text brings the placeholder back although the list still has an item: the shown
  // text counts, not the number of items.
  combo.setEditText(QString());
  EXPECT_TRUE(placeholder->isVisible());
  // The attribute is only read. This combo lives on the stack, and closing it would delete it.
  EXPECT_TRUE(combo.testAttribute(Qt::WA_DeleteOnClose));
}

}  // namespace
