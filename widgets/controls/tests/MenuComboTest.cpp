// The menu combo button over identity records: menus, choice, preselection
// and the error look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "testsupport/QtWait.h"
#include "widgets/controls/CCustomMenuCombox.h"

namespace {

using namespace std::chrono_literals;

// The tests give each option a pid equal to its category's id, as in option 6 with pid 5 under
// category 5. An empty `options` list makes a category with nothing below it, which the menu
// treats differently.
AuthIdentityItem Category(const wchar_t* id, const wchar_t* name, std::vector<AuthIdentityInfo> options) {
  AuthIdentityItem item;
  item.id = id;
  item.pid = L"0";
  item.identity = name;
  item.son = std::move(options);
  return item;
}

AuthIdentityInfo Option(const wchar_t* id, const wchar_t* pid, const wchar_t* name) {
  AuthIdentityInfo info;
  info.id = id;
  info.pid = pid;
  info.identity = name;
  return info;
}

// The order matters because tests pick entries by position: [0] is A, [1] is Empty, [2] is C. The
// ids 1 to 6 do not repeat, so an id alone tells which category or option is meant.
std::vector<AuthIdentityItem> Identities() {
  return {Category(L"1", L"A", {Option(L"2", L"1", L"X"), Option(L"3", L"1", L"B")}),
          Category(L"4", L"Empty", {}),
          Category(L"5", L"C", {Option(L"6", L"5", L"D")})};
}

// The search goes by object name; submenus carry another name, so this finds the top menu only.
// findChild gives null when nothing matches.
QMenu* TopMenu(CCustomMenuCombox& combo) { return combo.findChild<QMenu*>("MenuComboxCustomMenu"); }

// Closes `menu` as soon as it shows (a menu's exec runs its own loop),
// noting that it opened and where.
struct MenuWatch {
  explicit MenuWatch(QMenu* menu) {
    // This runs inside the menu's own event loop, while the click that opened it has not yet
    // returned, so the timer is the test's one chance to act. The lambda keeps `this` and a bare
    // menu pointer: the watch must stay where it was made, and the menu must live as long as the
    // timer ticks.
    QObject::connect(&poll, &QTimer::timeout, [this, menu] {
      // Ticks before the menu shows do nothing and polling goes on, so a watch can be set up ahead
      // of the click.
      if (!menu->isVisible()) return;
      opened = true;
      shownAt = menu->pos();
      menu->close();
    });
    poll.start(10);
  }
  QTimer poll;
  bool opened = false;
  QPoint shownAt;
};

TEST(MenuComboTest, PartsAndSizes) {
  CCustomMenuCombox combo;
  combo.SetCustomHight(24);
  combo.SetCustomWidth(150);
  QLineEdit* edit = combo.findChild<QLineEdit*>("MenuComboxLineEdit");
  QPushButton* button = combo.findChild<QPushButton*>("MenuComboxButtonMenu");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_NE(combo.findChild<QWidget*>("MenuComboxWidgetBack"), nullptr);
  EXPECT_EQ(edit->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(edit->height(), 24);
  EXPECT_EQ(edit->width(), 150);
  // The custom width of 150 goes to the edit alone, while the height of 24 reaches both parts.
  EXPECT_EQ(button->width(), 12);
  EXPECT_EQ(button->height(), 24);
  // With this attribute close() also deletes the combo, so tests that close one create it with
  // new; those on the stack are left open.
  EXPECT_TRUE(combo.testAttribute(Qt::WA_DeleteOnClose));
  combo.SetCurrentText("typed");
  EXPECT_EQ(combo.GetCurrentText(), "typed");
}

TEST(MenuComboTest, CategoriesWithOptionsBecomeSubmenusAndOthersEntriesOfTheirOwn) {
  CCustomMenuCombox combo;
  combo.AddTexts(Identities());
  QMenu* top = TopMenu(combo);
  ASSERT_NE(top, nullptr);
  QStringList titles;
  for (QAction* action : top->actions()) {
    // One pass records kind, name and order together: an entry without a submenu gets the prefix
    // "entry ", so a wrong kind fails the same comparison as a wrong name.
    if (!action->menu()) {
      EXPECT_EQ(action->objectName(), "CCustomAction");
      titles << "entry " + action->text();
      continue;
    }
    EXPECT_EQ(action->menu()->objectName(), "MenuComboxSubCustomMenu");
    titles << action->menu()->title();
  }
  EXPECT_EQ(titles, (QStringList{"A", "entry Empty", "C"}));
  QStringList options;
  for (QAction* action : top->actions()[0]->menu()->actions()) {
    EXPECT_EQ(action->objectName(), "CCustomAction");
    EXPECT_FALSE(action->isIconVisibleInMenu());
    options << action->text();
  }
  EXPECT_EQ(options, (QStringList{"X", "B"}));
  // A second list adds to the first.
  combo.AddTexts({Category(L"7", L"E", {Option(L"8", L"7", L"F")})});
  // Three entries from the first call plus E make 4; a menu that was replaced would hold 1.
  EXPECT_EQ(top->actions().size(), 4);
}

TEST(MenuComboTest, ChoosingAnOptionShowsCategoryAndOption) {
  CCustomMenuCombox combo;
  combo.AddTexts(Identities());
  QAction* b = TopMenu(combo)->actions()[0]->menu()->actions()[1];
  // trigger() fires the action without showing a menu, so no watch is needed here.
  b->trigger();
  EXPECT_EQ(combo.GetCurrentText(), "A,B");
  EXPECT_EQ(combo.GetParentCurrentID(), 1);
  EXPECT_EQ(combo.GetChildeCurrentID(), 3);
}

// A category without options (an identity with no sub-identities) can be
// chosen as it is: its name alone, its id as both ids.
TEST(MenuComboTest, ChoosingACategoryWithoutOptionsShowsItsName) {
  CCustomMenuCombox combo;
  combo.AddTexts(Identities());
  // The old text looks like an earlier choice, so the check also shows that its "A," part does not
  // survive.
  combo.SetCurrentText("A,B");
  TopMenu(combo)->actions()[1]->trigger();
  EXPECT_EQ(combo.GetCurrentText(), "Empty");
  EXPECT_EQ(combo.GetParentCurrentID(), 4);
  EXPECT_EQ(combo.GetChildeCurrentID(), 4);
}

TEST(MenuComboTest, PreselectionByOptionId) {
  struct Case {
    const char* id;
    const char* text;
    int parent;
    int child;
  };
  // Id 6 is found as an option of C and gives both names; id 4 is a category without options and
  // serves as both ids. Id 99 matches nothing: the text stays and the parent is 0, yet 99 is still
  // kept as the child id.
  const Case cases[] = {{"6", "C,D", 5, 6}, {"4", "Empty", 4, 4}, {"99", "kept", 0, 99}, {"", "kept", 0, 0}};
  for (const Case& c : cases) {
    CCustomMenuCombox combo;
    combo.AddTexts(Identities());
    combo.SetCurrentText("kept");
    combo.SetCurrentIDs(c.id);
    EXPECT_EQ(combo.GetCurrentText(), c.text) << c.id;
    EXPECT_EQ(combo.GetParentCurrentID(), c.parent) << c.id;
    EXPECT_EQ(combo.GetChildeCurrentID(), c.child) << c.id;
  }
}

TEST(MenuComboTest, ErrorStyleSetsTheStateProperty) {
  CCustomMenuCombox combo;
  combo.setStyleSheet("QWidget#MenuComboxWidgetBack[WidgetState=\"error\"]{background:#ff0000;}"
                      "QWidget#MenuComboxWidgetBack{background:#00ff00;}");
  combo.resize(120, 24);
  QWidget* back = combo.findChild<QWidget*>("MenuComboxWidgetBack");
  // The argument reads as "is fine": false turns the error look on and true clears it.
  combo.SetErrorStyle(false);
  EXPECT_EQ(back->property("WidgetState").toString(), "error");
  // Qt does not re-evaluate a property selector just because a dynamic property changed. Reading
  // the pixel shows the style was applied again, which the property check alone would not.
  EXPECT_EQ(combo.grab().toImage().pixel(combo.width() - 2, 1), QColor("#ff0000").rgb());
  combo.SetErrorStyle(true);
  EXPECT_EQ(back->property("WidgetState").toString(), "");
  EXPECT_EQ(combo.grab().toImage().pixel(combo.width() - 2, 1), QColor("#00ff00").rgb());
}

TEST(MenuComboTest, ButtonOpensTheMenuBelowTheEditOnlyWithEntries) {
  CCustomMenuCombox* combo = new CCustomMenuCombox();
  combo->resize(200, 24);
  combo->move(100, 100);
  combo->show();
  QPushButton* button = combo->findChild<QPushButton*>("MenuComboxButtonMenu");
  // The watch is in place before the first click too, so a menu that opened by mistake would be
  // noted and closed instead of blocking the test.
  MenuWatch watch(TopMenu(*combo));
  button->click();  // no entries: nothing opens
  EXPECT_FALSE(watch.opened);
  combo->AddTexts(Identities());
  button->click();  // runs the menu until the watch closes it
  EXPECT_TRUE(watch.opened);
  QLineEdit* edit = combo->findChild<QLineEdit*>("MenuComboxLineEdit");
  // The menu's corner sits 5 pixels in from the edit's left and 2 above its lower end; for an edit
  // 24 high that is (5, 22) in the edit's own coordinates.
  EXPECT_EQ(watch.shownAt, edit->mapToGlobal(QPoint(5, edit->height() - 2)));
  combo->close();  // deletes itself
}

// The whole field opens the menu, not only the small button beside it.
TEST(MenuComboTest, APressOnTheFieldOpensTheMenu) {
  CCustomMenuCombox* combo = new CCustomMenuCombox();
  combo->resize(134, 20);
  combo->AddTexts(Identities());
  combo->show();
  QLineEdit* edit = combo->findChild<QLineEdit*>("MenuComboxLineEdit");
  MenuWatch watch(TopMenu(*combo));
  QTest::mouseClick(edit, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_FALSE(watch.opened) << "only the left button opens it";
  // Press and release are sent apart so the check between them shows that the press alone opens
  // the menu. The press returns only once the watch has closed it.
  QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(watch.opened);
  QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  combo->close();
}

}  // namespace
