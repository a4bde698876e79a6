// The shortcut registry, the shortcut help list and the settings dialog.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include "common/SerializeManager.h"
#include "qtservices/Utils.h"
#include "widgets/settings/UserSection.h"
#include "testsupport/QtWait.h"
#include "widgets/settings/CGlobalSettings.h"
#include "widgets/settings/ShortCutKey.h"
#include "widgets/settings/ShortCutKeyWidget.h"
#include "widgets/table/CustomTableModel.h"
#include "widgets/table/CustomTableView.h"

namespace {

using namespace std::chrono_literals;
using Fennimor::SHORTCUTKEY_EVENT;

// Lets the tests use the plain event numbers, including values such as 25 that the registry has no
// key for.
SHORTCUTKEY_EVENT Event(int value) { return static_cast<SHORTCUTKEY_EVENT>(value); }

// Every test runs as its own user, so stored values never leak between tests.
struct UserFixture : ::testing::Test {
  void SetUp() override {
    // Static, so the count goes on from test to test: the first gets 1001, the next 1002. A plain
    // member would give each test the same user.
    static uint32_t next = 1000;
    uid = ++next;
    // Captures the fixture and reads uid at each call, so a test can change the user halfway by
    // assigning uid.
    settings::SetUidSource([this] { return uid; });
  }
  // The source points into this fixture, which is about to be destroyed, so it must not stay
  // installed.
  void TearDown() override { settings::SetUidSource({}); }
  std::wstring Section() const { return std::to_wstring(uid); }
  // Gives a table's values as stored text; an empty map means nothing was saved for that user.
  std::map<std::wstring, std::wstring> Stored(const std::wstring& section) {
    return common::SinglePersistentInstance().GetValues(section);
  }
  uint32_t uid = 0;
};

// A shortcut with window context fires only in the active window, so this one is shown and
// activated before any key is sent.
struct Window : QWidget {
  Window() {
    resize(200, 100);
    show();
    activateWindow();
  }
};

// ---- registry ----

using ShortCutKeyTest = UserFixture;

TEST_F(ShortCutKeyTest, EscapeRunsTheCallbackOnlyWhileTheSwitchIsOn) {
  Fennimor::ShortCutKey registry;
  Window window;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  std::vector<bool> calls;
  // Event 3 is Escape. It is attached once for all the cases, which shows that the switch is read
  // at the key press.
  registry.AttachShortKey(Event(3), &window, [&](bool value) { calls.push_back(value); }, Qt::WindowShortcut);

  struct Case {
    const wchar_t* stored;  // null: no value stored
    bool runs;
  } cases[] = {{nullptr, true}, {L"0", false}, {L"1", true}};
  // The case without a stored value has to come first, as nothing here removes a value once it is
  // saved. It shows that the switch counts as on by default.
  for (const Case& c : cases) {
    if (c.stored) {
      common::SinglePersistentInstance().SaveValue(Section(), L"ShortCutKeyActive", c.stored);
    }
    calls.clear();
    QTest::keyClick(&window, Qt::Key_Escape);
    // Also protects calls[0] below, since a failed ASSERT leaves the test.
    ASSERT_EQ(calls.size(), c.runs ? 1u : 0u) << (c.stored ? "stored" : "none");
    if (c.runs) {
      EXPECT_TRUE(calls[0]);
    }
  }
}

TEST_F(ShortCutKeyTest, OneShortcutPerWidgetAndSequenceTheFirstCallbackWins) {
  Fennimor::ShortCutKey registry;
  Window window;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  std::vector<int> calls;
  // Events 11 and 16 are both the Return key and the third call repeats event 11, so all three
  // compete for one shortcut.
  registry.AttachShortKey(Event(11), &window, [&](bool) { calls.push_back(11); }, Qt::WindowShortcut);
  registry.AttachShortKey(Event(16), &window, [&](bool) { calls.push_back(16); }, Qt::WindowShortcut);
  registry.AttachShortKey(Event(11), &window, [&](bool) { calls.push_back(111); }, Qt::WindowShortcut);
  EXPECT_EQ(window.findChildren<QShortcut*>().size(), 1);
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(calls, std::vector<int>{11});

  // Event 0, a value beyond the table and a null widget create nothing.
  registry.AttachShortKey(Event(0), &window, [](bool) {}, Qt::WindowShortcut);
  registry.AttachShortKey(Event(25), &window, [](bool) {}, Qt::WindowShortcut);
  registry.AttachShortKey(Event(5), nullptr, [](bool) {}, Qt::WindowShortcut);
  EXPECT_EQ(window.findChildren<QShortcut*>().size(), 1);

  // An empty callback still makes the shortcut; its key does nothing.
  registry.AttachShortKey(Event(5), &window, {}, Qt::WindowShortcut);
  EXPECT_EQ(window.findChildren<QShortcut*>().size(), 2);
  // Passes by not throwing: an empty std::function that was called would end the test with an
  // exception.
  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
}

TEST_F(ShortCutKeyTest, DetachingOneWidgetLeavesTheOthers) {
  Fennimor::ShortCutKey registry;
  // These are never shown, because the test counts child shortcuts and presses no key.
  QWidget main, page;
  // Events 3, 4 and 5 are Escape, Backspace and Ctrl+K. Three different keys give three shortcuts
  // on each widget.
  for (QWidget* w : {&main, &page})
    for (int event : {3, 4, 5}) registry.AttachShortKey(Event(event), w, [](bool) {}, Qt::WindowShortcut);
  ASSERT_EQ(main.findChildren<QShortcut*>().size(), 3);

  registry.DetachShortKey(&page);
  EXPECT_EQ(page.findChildren<QShortcut*>().size(), 0);
  EXPECT_EQ(main.findChildren<QShortcut*>().size(), 3);

  // Attaching again after a detach creates fresh shortcuts.
  registry.AttachShortKey(Event(3), &page, [](bool) {}, Qt::WindowShortcut);
  EXPECT_EQ(page.findChildren<QShortcut*>().size(), 1);

  // A null widget removes every shortcut of the registry.
  registry.DetachShortKey(nullptr);
  EXPECT_EQ(page.findChildren<QShortcut*>().size(), 0);
  EXPECT_EQ(main.findChildren<QShortcut*>().size(), 0);
}

// Uses the process-wide registry, so it must leave no entries behind; the detach with null at the
// end sees to that.
TEST_F(ShortCutKeyTest, DestroyedWidgetsLeaveTheRegistry) {
  Fennimor::ShortCutKey& registry = Fennimor::ShortCutKeyInit();
  EXPECT_EQ(&registry, &Fennimor::ShortCutKeyInit());
  for (int round = 0; round < 3; ++round) {
    // A new widget may take the old one's address; it still gets its shortcut.
    auto widget = std::make_unique<QWidget>();
    // If the entry of an earlier round were still there and the address were reused, FindShortCut
    // would report the key as taken and the widget would get no shortcut.
    registry.AttachShortKey(Event(8), widget.get(), [](bool) {}, Qt::WindowShortcut);
    EXPECT_EQ(widget->findChildren<QShortcut*>().size(), 1) << round;
  }
  QWidget other;
  registry.AttachShortKey(Event(8), &other, [](bool) {}, Qt::WindowShortcut);
  registry.DetachShortKey(nullptr);  // must not touch the destroyed shortcuts
  EXPECT_EQ(other.findChildren<QShortcut*>().size(), 0);
}

// ---- help list ----

TEST(ShortCutKeyWidgetTest, OneWindowWithTheFixedTable) {
  // The anchors are never shown; their geometry is enough to place the list.
  QWidget first, second;
  first.setGeometry(100, 100, 300, 200);
  second.setGeometry(150, 150, 400, 300);  // room for the list around its centre
  ShortCutKeyWidget* window = ShortCutKeyWidget::Instance(&first);
  // Returns the same window but makes second the anchor, which the centre check below relies on.
  EXPECT_EQ(ShortCutKeyWidget::Instance(&second), window);
  EXPECT_EQ(window->size(), QSize(630, 400));
  EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  auto* view = window->findChild<CustomTableView*>();
  ASSERT_NE(view, nullptr);
  QAbstractItemModel* model = view->model();
  ASSERT_NE(model, nullptr);
  // Checks the model against Qt's rules for item models and aborts the run at the first breach.
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model->rowCount(), 17);
  EXPECT_EQ(model->columnCount(), 2);
  struct Case {
    int row;
    const char* key;
    const char* description;
  } cases[] = {{0, "Insert", "将当前个股加入自选股"}, {4, "Ctrl+K", "查看快捷键列表"}, {16, "→", "向右平移十字线"}};
  for (const Case& c : cases) {
    EXPECT_EQ(model->index(c.row, 0).data().toString(), QString::fromUtf8(c.key));
    EXPECT_EQ(model->index(c.row, 1).data().toString(), QString::fromUtf8(c.description));
    // Qt::AlignLeft is 1 and Qt::AlignVCenter is 128, together 129.
    EXPECT_EQ(model->index(c.row, 1).data(Qt::TextAlignmentRole).toInt(), 129);
  }
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("QuorvanePC客户端快捷键"));
  EXPECT_EQ(view->columnWidth(0), 150);

  // Shown, it centres on the last anchor; closing only hides it.
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // The second anchor's centre is (349, 299), which puts the 630 by 400 list at (35, 100). Around
  // the first anchor's centre, x = 249, its left edge would be at -65.
  EXPECT_EQ(window->geometry().center(), second.geometry().center());
  EXPECT_GT(view->verticalScrollBar()->maximum(), 0);  // 17 rows of 24 px do not fit
  // No horizontal bar covers the last row: scrolled down, it shows whole,
  // and every description fits the part of its column in view.
  EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
  view->scrollToBottom();
  // The rectangle is in viewport coordinates, so it can be compared directly with the viewport's
  // bottom edge.
  const QRect last = view->visualRect(model->index(model->rowCount() - 1, 1));
  EXPECT_LE(last.bottom(), view->viewport()->rect().bottom());
  const QFontMetrics metrics(view->font());
  for (int row = 0; row < model->rowCount(); ++row) {
    // The 16 covers the 10 px of left padding from the item style with 6 to spare. The right side
    // is the part of the second column that is in view.
    EXPECT_LT(metrics.horizontalAdvance(model->index(row, 1).data().toString()) + 16,
              view->viewport()->width() - view->columnWidth(0))
        << row;
  }
  // Becomes null if the window is destroyed, which tells hiding from deleting.
  QPointer<ShortCutKeyWidget> alive(window);
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(window->isHidden());
  QApplication::processEvents();
  EXPECT_FALSE(alive.isNull());

  // A null anchor keeps the window where it was.
  const QPoint where = window->pos();
  // Replaces the anchor with null, so the show below has nothing to move to.
  EXPECT_EQ(ShortCutKeyWidget::Instance(nullptr), window);
  window->show();
  EXPECT_EQ(window->pos(), where);
  // The window is shared with later tests, so it is not left open.
  window->hide();
}

// ---- settings dialog ----

struct SettingsFixture : UserFixture {
  // Uses EXPECT because ASSERT cannot return from a function with a result. A missing child is
  // reported by name first, and the caller then works with a null pointer.
  template <class T>
  T* Find(CGlobalSettings& dialog, const char* name) {
    T* found = dialog.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Counts the start-up entries on disk, so it needs XDG_CONFIG_HOME to name the directory the
  // program writes to.
  int AutostartFiles() {
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart").entryList({"*.desktop"}, QDir::Files).size();
  }
};

TEST_F(SettingsFixture, FreshUserSeesTheDefaultsAndClosingStoresThem) {
  CGlobalSettings dialog;
  dialog.resize(390, 310);
  EXPECT_TRUE(Find<QCheckBox>(dialog, "m_Sound")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(dialog, "m_AllMessage")->isChecked());
  EXPECT_EQ(Find<QRadioButton>(dialog, "m_AllMessage")->text(), QStringLiteral("全部消息"));
  EXPECT_TRUE(Find<QCheckBox>(dialog, "m_OpenShortCurKey")->isChecked());
  EXPECT_TRUE(Stored(Section()).empty());  // nothing is written before a close

  // Changes one value before the close, so the stored results show an edit beside two untouched
  // defaults.
  Find<QCheckBox>(dialog, "m_OpenShortCurKey")->setChecked(false);
  QSignalSpy closed(&dialog, &CGlobalSettings::CloseWidget);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The close event clicks the dialog's own close button, which saves and then emits the signal,
  // so both can be checked right away.
  dialog.close();
  ASSERT_EQ(closed.count(), 1);
  EXPECT_TRUE(closed[0][0].toBool());
  EXPECT_TRUE(dialog.isVisible());  // hiding is the owner's business
  const auto stored = Stored(Section());
  // Switches are stored as "0" or "1" and the level as a decimal number.
  EXPECT_EQ(stored.at(L"ShortCutKeyActive"), L"0");
  EXPECT_EQ(stored.at(L"MessageLevel"), L"2");
  EXPECT_EQ(stored.at(L"SoundActive"), L"1");
}

TEST_F(SettingsFixture, StoredValuesAreShownAndEditedLevels) {
  auto& store = common::SinglePersistentInstance();
  struct Case {
    // 7 stands for a stored level that belongs to no button.
    int level;
    const char* checked;  // null: none of the three
  } cases[] = {{1, "m_ImportantMessage"}, {0, "m_NoMessage"}, {7, nullptr}};
  for (const Case& c : cases) {
    store.SaveValue(Section(), L"MessageLevel", c.level);
    store.SaveValue(Section(), L"SoundActive", false);
    // A new dialog for each case, since values are loaded in the constructor. The old one saves
    // again when the round ends, before the next round stores its own level.
    CGlobalSettings dialog;
    // The expected state is true only for the button named in the case; with a null name it is
    // false for all three.
    for (const char* name : {"m_AllMessage", "m_ImportantMessage", "m_NoMessage"})
      EXPECT_EQ(Find<QRadioButton>(dialog, name)->isChecked(), c.checked && !qstrcmp(name, c.checked))
          << c.level << " " << name;
    EXPECT_FALSE(Find<QCheckBox>(dialog, "m_Sound")->isChecked());
    dialog.SaveConfigure();
    // The fallback of -1 is no level in use, so a missing value can't pass for the stored 0.
    EXPECT_EQ(store.GetValue<int>(Section(), L"MessageLevel", -1), c.level);  // written back unchanged
  }
  // Starts from the 7 left by the last round, with no button checked.
  CGlobalSettings dialog;
  // A real click is needed: setChecked would not emit clicked, and the level would stay at 7.
  Find<QRadioButton>(dialog, "m_AllMessage")->click();
  dialog.SaveConfigure();
  EXPECT_EQ(store.GetValue<int>(Section(), L"MessageLevel", -1), 2);
}

TEST_F(SettingsFixture, AutoStartFollowsTheBoxOnEverySave) {
  CGlobalSettings dialog;
  // Auto start is not kept in the user's table, so a new uid does not reset it. The test clears it
  // by hand.
  utils::SetAutoStartState(false);
  ASSERT_EQ(AutostartFiles(), 0);
  Find<QCheckBox>(dialog, "m_AutoStart")->setChecked(true);
  EXPECT_EQ(AutostartFiles(), 0);  // only a save writes it
  dialog.SaveConfigure();
  EXPECT_TRUE(utils::GetAutoStartState());
  EXPECT_EQ(AutostartFiles(), 1);
  Find<QCheckBox>(dialog, "m_AutoStart")->setChecked(false);
  // Saving with the box cleared has to remove the file again, not just leave it unwritten.
  dialog.SaveConfigure();
  EXPECT_FALSE(utils::GetAutoStartState());
  EXPECT_EQ(AutostartFiles(), 0);
}

TEST_F(SettingsFixture, DestructorSavesIntoTheTableItLoadedFrom) {
  // Remembered now, because Section() follows uid, which changes below.
  const std::wstring loaded = Section();
  {
    CGlobalSettings dialog;
    // The box starts checked for a new user, so this is a change and its signal stores false in
    // the dialog's settings.
    Find<QCheckBox>(dialog, "m_Sound")->setChecked(false);
    // The user centre is torn down before the dialog: nobody is signed in.
    uid = 0;
  }
  EXPECT_EQ(Stored(loaded).at(L"SoundActive"), L"0");
  // A save that asked for the current user would have filled this table.
  EXPECT_TRUE(Stored(L"0").empty());
}

TEST_F(SettingsFixture, LooksAsDesigned) {
  CGlobalSettings dialog;
  dialog.resize(390, 310);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("设置"));
  const QImage image = dialog.grab().toImage();
  // One point each in the title bar, in the left column below the entries, and in the selected
  // entry. The entry's point is y = 30 of title + 13, half of its 26 px, with x = 10 to stay clear
  // of the centred text.
  struct Case {
    QPoint point;
    QColor color;
  } cases[] = {{{200, 15}, QColor("#000000")}, {{45, 150}, QColor("#141617")}, {{10, 43}, QColor("#156dff")}};
  for (const Case& c : cases) EXPECT_EQ(image.pixelColor(c.point), c.color) << c.point.x() << "," << c.point.y();

  // The reminder entry switches page and styles; clicking it again keeps them.
  auto* message = Find<QWidget>(dialog, "Left_Message");
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(message, Qt::LeftButton);
    // A widget on a page that is not current counts as invisible, so this proves the page was
    // switched.
    EXPECT_TRUE(Find<QWidget>(dialog, "m_Sound")->isVisible());
    const QImage after = dialog.grab().toImage();
    EXPECT_EQ(after.pixelColor(10, 43), QColor("#141617"));
    // One entry further down: 30 + 26 + 13 = 69.
    EXPECT_EQ(after.pixelColor(10, 69), QColor("#156dff"));
  }
}

// The 设置 button beside 打开常用快捷键 shows its whole frame: each of its
// pictures is the button's size, its last column the frame's, and the
// shown button has a frame on all four sides.
TEST_F(SettingsFixture, TheShortcutButtonShowsItsWholeFrame) {
  CGlobalSettings dialog;
  dialog.resize(390, 310);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* button = Find<QPushButton>(dialog, "Short_Setting_Btn");
  ASSERT_EQ(button->size(), QSize(50, 20));
  // Counts the pixels of a line that are close to the given colour, so a caller can ask for the
  // line's full length.
  auto frame = [](const QImage& image, const QRect& line, const QColor& colour) {
    int n = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
      for (int x = line.left(); x <= line.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Adds up the differences of the three channels. The page background #23272d is 29 + 27 +
        // 24 = 80 away from the normal frame colour, so it is not taken for a frame.
        if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                std::abs(c.blue() - colour.blue()) < 40)
          ++n;
      }
    return n;
  };
  const struct {
    const char* picture;
    QColor frame;
  } cases[] = {{"normal", QColor(0x40, 0x42, 0x45)}, {"hover", QColor(0x1d, 0x6f, 0xf2)},
               {"press", QColor(0x1d, 0x6f, 0xf2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    const QImage picture(QString(":/Settings/Resources/setting/short_setting_%1.png").arg(c.picture));
    // A missing resource gives a null image, and reading its pixels below would mean nothing.
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), button->size());
    // Looks at the last column in rows 3 to 16, leaving out three rows at each corner; all 14
    // pixels must match.
    EXPECT_GE(frame(picture, QRect(picture.width() - 1, 3, 1, 14), c.frame), 14);
  }
  const QImage shown = button->grab().toImage();
  const QColor normal(0x40, 0x42, 0x45);
  EXPECT_GE(frame(shown, QRect(0, 3, 1, 14), normal), 14);
  // Column 49 is the last of 50, the one that is lost first when the button is narrower than its
  // picture.
  EXPECT_GE(frame(shown, QRect(49, 3, 1, 14), normal), 14);
  // 44 is the width of 50 without three pixels at each end.
  EXPECT_GE(frame(shown, QRect(3, 0, 44, 1), normal), 44);
  EXPECT_GE(frame(shown, QRect(3, 19, 44, 1), normal), 44);
}

TEST_F(SettingsFixture, HelpButtonOpensTheListOverTheDialog) {
  CGlobalSettings dialog;
  dialog.setGeometry(150, 150, 390, 310);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(Find<QWidget>(dialog, "Short_Setting_Btn"), Qt::LeftButton);
  // Fetches the shared window after the click. Setting the anchor does not move a visible window,
  // so the position checked below comes from the button's handler.
  ShortCutKeyWidget* list = ShortCutKeyWidget::Instance(&dialog);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->geometry().center(), dialog.geometry().center());
  // Hidden again because the window outlives this test's dialog.
  list->hide();
}

}  // namespace
