// The popup combo boxes: entries, display text and ids, the list and grid
// popups, the tab header and the city picker.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "testsupport/QtWait.h"
#include "widgets/controls/CCityComboBox.h"
#include "widgets/controls/CListPopupComboBox.h"
#include "widgets/controls/CTablePopupComboBox.h"
#include "widgets/controls/SendPromptMessage.h"
#include "ControlsTestSupport.h"

namespace {

using namespace std::chrono_literals;
using CustomPopupComboBox::CheckBoxType;
using CustomPopupComboBox::PushButtonType;
using CustomPopupComboBox::RadioButtonType;

// Drives the popup combo boxes through the Qt widgets inside them and checks what the combos
// report. The helpers below form one path: the inner QComboBox is found as a child, its popup view
// is searched for a button by text, and that button is clicked as a user would. The tests then
// compare the joined text and ids, the line edit, or the popup's geometry. Tests of the tab and
// row headers show the combo, open the popup, wait for layout, and read pixels from a grabbed
// image. Expected widths and colours are written out as numbers, so a changed layout constant in
// the widgets has to be changed here too.
QComboBox* Inner(CComboBox& combo) { return combo.findChild<QComboBox*>(); }

// Gives null for a combo whose popup view is not a table, so it suits the grid and city combos but
// not the list ones.
QTableWidget* TableOf(CComboBox& combo) { return qobject_cast<QTableWidget*>(Inner(combo)->view()); }

// The first entry widget with that text, wherever the popup shows it.
QAbstractButton* Entry(CComboBox& combo, const QString& text) {
  // The search is recursive, so buttons set as cell or item widgets are found although they are
  // not direct children of the view. QAbstractButton covers push, radio and check entries alike.
  for (QAbstractButton* button : Inner(combo)->view()->findChildren<QAbstractButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// Returns void because ASSERT_TRUE needs that. A missing entry ends this helper only: the failure
// is recorded, and the calling test carries on.
void Click(CComboBox& combo, const QString& text) {
  QAbstractButton* entry = Entry(combo, text);
  ASSERT_TRUE(entry) << text.toStdString();
  entry->click();
}

using controlstest::Rgb;

TEST(CComboBoxTest, CheckedEntriesJoinTextAndIdsInTheOrderChosen) {
  CTablePopupComboBox combo;
  combo.AddText("A", 1);
  combo.AddText("B", 2);
  combo.AddText("C", 3);
  for (const char* text : {"A", "B", "C"}) Click(combo, text);
  EXPECT_EQ(combo.GetCurrentText(), QString("A,B,C"));
  EXPECT_EQ(combo.GetCurrentIDs(), QString("1,2,3"));
  EXPECT_EQ(Inner(combo)->lineEdit()->text(), QString("A,B,C"));

  // A second click unchecks. The entries go from the middle, then the front, then the end, so each
  // place a separator could be left behind is covered: "A,B,C" becomes "A,C", then "C", then
  // empty.
  Click(combo, "B");
  EXPECT_EQ(combo.GetCurrentText(), QString("A,C"));
  EXPECT_EQ(combo.GetCurrentIDs(), QString("1,3"));
  Click(combo, "A");
  EXPECT_EQ(combo.GetCurrentText(), QString("C"));
  EXPECT_EQ(combo.GetCurrentIDs(), QString("3"));
  Click(combo, "C");
  EXPECT_EQ(combo.GetCurrentText(), QString());
  EXPECT_EQ(combo.GetCurrentIDs(), QString());
}

// Texts that contain one another show that removal matches a whole part of the joined string, not
// a substring. Taking "A" out of "AB,A" must leave "AB", and taking it out of "BA,A,AB" must leave
// "BA,AB", with ids going from "3,1,2" to "3,2".
TEST(CComboBoxTest, UncheckingRemovesTheWholeTextOnly) {
  struct Case {
    std::vector<const char*> checks;
    const char* uncheck;
    const char* text;
    const char* ids;
  } cases[] = {
      {{"A", "AB"}, "A", "AB", "2"},
      {{"AB", "A"}, "A", "AB", "2"},
      {{"BA", "A", "AB"}, "A", "BA,AB", "3,2"},
      {{"A", "AB"}, "AB", "A", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CListPopupComboBox combo(CheckBoxType);
    combo.AddText("A", 1);
    combo.AddText("AB", 2);
    combo.AddText("BA", 3);
    for (const char* text : c.checks) Click(combo, text);
    Click(combo, c.uncheck);
    EXPECT_EQ(combo.GetCurrentText(), QString(c.text));
    EXPECT_EQ(combo.GetCurrentIDs(), QString(c.ids));
  }
}

TEST(CComboBoxTest, TheTwentyFirstCheckIsRefusedWithAPrompt) {
  QWidget window;
  // The window is the parent and deletes the combo, so the raw pointer needs no cleanup.
  auto* combo = new CTablePopupComboBox(CheckBoxType, &window);
  combo->SetTableColumn(5);
  for (int id = 1; id <= 22; ++id) combo->AddText(QString("E%1").arg(id), id);
  window.show();
  for (int id = 1; id <= 20; ++id) Click(*combo, QString("E%1").arg(id));
  // Text and ids at the limit are kept so that the refused click can be shown to change neither.
  const QString text = combo->GetCurrentText();
  const QString ids = combo->GetCurrentIDs();
  EXPECT_EQ(ids.split(',').size(), 20);
  EXPECT_EQ(combo->findChild<SendPromptMessage*>(), nullptr);

  Click(*combo, "E21");
  // QAbstractButton::click() toggles a checkable entry by itself, so a refusal has to leave the
  // box unchecked again as well as keep the id out of the list.
  EXPECT_FALSE(Entry(*combo, "E21")->isChecked());
  EXPECT_EQ(combo->GetCurrentText(), text);
  EXPECT_EQ(combo->GetCurrentIDs(), ids);
  auto* prompt = combo->findChild<SendPromptMessage*>();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->findChild<QLabel*>("LabelContext")->text(), QString("最多可选择20项"));
  // Compared as images because two QPixmap objects loaded separately can hold the same picture
  // without being the same object.
  EXPECT_EQ(prompt->findChild<QLabel*>("LabelPic")->pixmap(Qt::ReturnByValue).toImage(),
            QPixmap(":/PromptMessage/Resources/PromptMessage/error.png").toImage());

  // With one given up, another one fits.
  Click(*combo, "E1");
  // Giving up E1 brings the count to 19, so E22 is the twentieth again. Its id is appended at the
  // end, which is why the list ends in ",22".
  Click(*combo, "E22");
  EXPECT_TRUE(Entry(*combo, "E22")->isChecked());
  EXPECT_TRUE(combo->GetCurrentIDs().endsWith(",22"));
  EXPECT_EQ(combo->GetCurrentIDs().split(',').size(), 20);
}

TEST(CComboBoxTest, SeparatorChangesOnlyOnCheckCombos) {
  CListPopupComboBox check(CheckBoxType);
  check.AddText("A", 1);
  check.AddText("B", 2);
  check.AddText("C", 3);
  Click(check, "A");
  Click(check, "B");
  // The change comes after two checks on purpose: the text and ids already joined have to be
  // rewritten with the new symbol, not just later additions.
  check.SetSeparatorSymbol(';');
  EXPECT_EQ(check.GetSeparatorSymbol(), ';');
  EXPECT_EQ(check.GetCurrentText(), QString("A;B"));
  EXPECT_EQ(check.GetCurrentIDs(), QString("1;2"));
  Click(check, "C");
  EXPECT_EQ(check.GetCurrentText(), QString("A;B;C"));
  // Unchecking has to split on the new symbol too; splitting "A;B;C" on a comma would find no part
  // equal to "B".
  Click(check, "B");
  EXPECT_EQ(check.GetCurrentText(), QString("A;C"));

  CListPopupComboBox radio(RadioButtonType);
  radio.AddText("A", 1);
  Click(radio, "A");
  // On a radio combo the call is ignored and the separator stays a comma.
  radio.SetSeparatorSymbol(';');
  EXPECT_EQ(radio.GetSeparatorSymbol(), ',');
  EXPECT_EQ(radio.GetCurrentText(), QString("A"));
}

TEST(CComboBoxTest, SetCurrentIdsChoosesAndKeepsUnknownIds) {
  CTablePopupComboBox combo;
  combo.AddText("three", 3);
  combo.AddText("five", 5);
  combo.AddText("seven", 7);
  // The empty part between the two commas is dropped, so the ids read back as "3,5".
  combo.SetCurrentIDs("3,,5");
  EXPECT_TRUE(Entry(combo, "three")->isChecked());
  EXPECT_TRUE(Entry(combo, "five")->isChecked());
  EXPECT_FALSE(Entry(combo, "seven")->isChecked());
  EXPECT_EQ(combo.GetCurrentIDs(), QString("3,5"));
  EXPECT_EQ(combo.GetCurrentText(), QString("three,five"));

  // A new call replaces the earlier choice instead of adding to it. Id 9 belongs to no entry, so
  // it is kept in the ids while the text is empty.
  combo.SetCurrentIDs("9");
  EXPECT_FALSE(Entry(combo, "three")->isChecked());
  EXPECT_FALSE(Entry(combo, "five")->isChecked());
  EXPECT_EQ(combo.GetCurrentIDs(), QString("9"));
  EXPECT_EQ(combo.GetCurrentText(), QString());
}

TEST(CComboBoxTest, SingleChoiceEntriesReplaceTheChoice) {
  // Push and radio entries share the same single-choice rule, so both run through the same steps.
  for (auto type : {PushButtonType, RadioButtonType}) {
    SCOPED_TRACE(type);
    CListPopupComboBox combo(type);
    combo.AddText("A", 1);
    combo.AddText("B", 2);
    Click(combo, "A");
    Click(combo, "B");
    EXPECT_EQ(combo.GetCurrentText(), QString("B"));
    EXPECT_EQ(combo.GetCurrentIDs(), QString("2"));
    // Chosen again, a push entry stays checked and chosen.
    Click(combo, "B");
    EXPECT_TRUE(Entry(combo, "B")->isChecked());
    EXPECT_EQ(combo.GetCurrentText(), QString("B"));
    EXPECT_EQ(combo.GetCurrentIDs(), QString("2"));
  }
}

TEST(CComboBoxTest, StoredChoiceIsRestored) {
  // By text on each kind of combo.
  CListPopupComboBox radio;
  radio.AddText("A", 1);
  radio.AddText("B", 2);
  // Setting the text also has to check the matching entry and bring in its id, not just change
  // what is displayed.
  radio.SetCurrentText("B");
  EXPECT_TRUE(Entry(radio, "B")->isChecked());
  EXPECT_EQ(radio.GetCurrentIDs(), QString("2"));

  CTablePopupComboBox check;
  check.AddText("A", 1);
  check.AddText("B", 2);
  check.AddText("C", 3);
  // The text is taken apart at the separator, and each part is matched to an entry: "A,C" gives
  // ids "1,3".
  check.SetCurrentText("A,C");
  EXPECT_EQ(check.GetCurrentText(), QString("A,C"));
  EXPECT_EQ(check.GetCurrentIDs(), QString("1,3"));
  EXPECT_FALSE(Entry(check, "B")->isChecked());

  // Ids stored before the entries exist are applied when they arrive.
  CTablePopupComboBox later;
  later.SetCurrentIDs("2");
  // The pairs hold the id first and the text second, the reverse of AddText's argument order.
  later.AddTexts(std::vector<std::pair<std::wstring, std::wstring>>{{L"1", L"甲"}, {L"2", L"乙"}});
  EXPECT_TRUE(Entry(later, "乙")->isChecked());
  EXPECT_FALSE(Entry(later, "甲")->isChecked());
  EXPECT_EQ(later.GetCurrentIDs(), QString("2"));
  EXPECT_EQ(later.GetCurrentText(), QString("乙"));

  // Entries without ids.
  CListPopupComboBox plain(CheckBoxType);
  plain.AddTexts(QVector<QString>{"x", "y"});
  Click(plain, "y");
  // Entries added as bare texts report -1 as their id.
  EXPECT_EQ(plain.GetCurrentIDs(), QString("-1"));
}

TEST(CComboBoxTest, TheEmptiedLineEditShowsTheDisplayTextAgainAndTheWheelDoesNothing) {
  CListPopupComboBox combo(PushButtonType);
  combo.AddText("A", 1);
  combo.AddText("B", 2);
  Click(combo, "B");
  QLineEdit* edit = Inner(combo)->lineEdit();
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->objectName(), QString("ComboBoxLineEdit"));
  // Clearing the edit directly bypasses the combo. The display text has to be back by the time
  // setText returns, as no event loop runs before the check.
  edit->setText(QString());
  EXPECT_EQ(edit->text(), QString("B"));

  const int index = Inner(combo)->currentIndex();
  // One notch of the wheel downwards, which a plain QComboBox would take as a step to another
  // entry. It is sent to the combo and to its line edit, since either can be under the pointer.
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(Inner(combo), &wheel);
  QApplication::sendEvent(edit, &wheel);
  EXPECT_EQ(Inner(combo)->currentIndex(), index);
  EXPECT_EQ(combo.GetCurrentText(), QString("B"));
}

TEST(CListPopupComboBoxTest, PopupWidthFollowsTheItemWidth) {
  CListPopupComboBox combo;
  combo.AddText("A", 1);
  combo.AddText("B", 2);
  QWidget* view = Inner(combo)->view();
  // The popup is 12 pixels wider than its item: 165 + 12 = 177 by default, and 134 + 12 = 146
  // after the change below. Equal minimum and maximum mean the width is fixed.
  EXPECT_EQ(view->minimumWidth(), 177);
  EXPECT_EQ(view->maximumWidth(), 177);
  EXPECT_EQ(Entry(combo, "A")->size(), QSize(165, 35));
  combo.SetItemWidth(134);
  EXPECT_EQ(view->maximumWidth(), 146);
  EXPECT_EQ(Entry(combo, "A")->size(), QSize(134, 35));
  // Setting the size after the entries exist has to resize those already added, and a new height
  // keeps the width set before.
  combo.SetItemHeight(40);
  EXPECT_EQ(Entry(combo, "B")->size(), QSize(134, 40));
}

// Opened, the list shows every entry whole, each in a row as tall as the
// entry, the last one ("债券" here) too.
TEST(CListPopupComboBoxTest, TheOpenListHoldsEveryEntryWhole) {
  CListPopupComboBox combo(RadioButtonType);
  combo.SetItemWidth(134);
  const QStringList texts = {"10万以下", "10-50万", "50-100万", "100万以上", "债券"};
  for (int i = 0; i < texts.size(); ++i) combo.AddText(texts[i], i + 1);
  combo.SetItemHeight(35);
  combo.resize(134, 25);
  combo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
  Inner(combo)->showPopup();
  auto* list = qobject_cast<QListWidget*>(Inner(combo)->view());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return list->isVisible(); }));
  // Starts at -1 so that a first row at top 0 passes the strict comparison. QRect::bottom() is top
  // + height - 1, so rows of 35 pixels run 0 to 34, then 35 to 69, and do not overlap.
  int previousBottom = -1;
  for (int i = 0; i < list->count(); ++i) {
    const QRect row = list->visualItemRect(list->item(i));
    EXPECT_EQ(row.height(), 35) << i;
    EXPECT_GT(row.top(), previousBottom) << i;
    previousBottom = row.bottom();
    // visualItemRect is in viewport coordinates, so containment means the row is neither cut off
    // nor scrolled out of view.
    EXPECT_TRUE(list->viewport()->rect().contains(row)) << texts[i].toStdString();
  }
  Inner(combo)->hidePopup();
}

TEST(CTablePopupComboBoxTest, GridWidthFollowsColumnsAndItemWidth) {
  CTablePopupComboBox combo;
  QWidget* view = Inner(combo)->view();
  // Before a column count is set the width is that of a single column, 134 + 12 = 146. Five
  // columns give 5 * 134 + 12 = 682: the extra 12 is added once, not per column.
  combo.SetItemWidth(134);
  EXPECT_EQ(view->maximumWidth(), 146);
  combo.SetTableColumn(5);
  EXPECT_EQ(view->maximumWidth(), 682);
  EXPECT_EQ(combo.GetTablleColumn(), 5);
  // The same count again changes nothing, not even the width.
  view->setFixedWidth(300);
  // The odd width of 300 set just above serves as a marker: had the call worked the width out
  // again, it would be back at 682.
  combo.SetTableColumn(5);
  EXPECT_EQ(view->maximumWidth(), 300);
  // The labels set the column count as well, so six of them turn five columns into six and widen
  // the popup.
  combo.SetHorizontalHeaderLabels({"a", "b", "c", "d", "e", "f"});
  EXPECT_EQ(TableOf(combo)->columnCount(), 6);
  EXPECT_EQ(view->maximumWidth(), 6 * 134 + 12);
}

TEST(CTablePopupComboBoxTest, FillersCompleteTheLastRow) {
  struct Case {
    int entries;
    int rows;
    std::vector<int> fillerColumns;
  } cases[] = {{12, 3, {2, 3, 4}}, {10, 2, {}}, {1, 1, {1, 2, 3, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    CTablePopupComboBox combo;
    combo.SetTableColumn(5);
    for (int i = 0; i < c.entries; ++i) combo.AddText(QString("E%1").arg(i), i);
    combo.CompletedData();
    QTableWidget* table = TableOf(combo);
    ASSERT_EQ(table->rowCount(), c.rows);
    std::vector<int> fillers;
    for (int column = 0; column < 5; ++column) {
      QWidget* cell = table->cellWidget(c.rows - 1, column);
      // No cell of the last row may be left without a widget, whether it holds an entry or a
      // filler.
      ASSERT_TRUE(cell);
      auto* button = qobject_cast<QPushButton*>(cell);
      // A filler is a push button without text. The empty text is what tells it from a push entry,
      // and it has the size of a normal item.
      if (button && button->text().isEmpty()) {
        fillers.push_back(column);
        EXPECT_EQ(button->size(), QSize(165, 35));
      }
    }
    EXPECT_EQ(fillers, c.fillerColumns);
    EXPECT_EQ(table->rowHeight(0), 35);
    EXPECT_EQ(table->columnWidth(0), 165);
  }

  // A later entry takes the first filler's cell.
  CTablePopupComboBox combo;
  combo.SetTableColumn(5);
  for (int i = 0; i < 12; ++i) combo.AddText(QString("E%1").arg(i), i);
  combo.CompletedData();
  // Twelve entries occupy indexes 0 to 11, so the next one is index 12, which is row 2, column 2
  // in five columns. It replaces the filler there and adds no row.
  combo.AddText("late", 99);
  EXPECT_EQ(qobject_cast<QAbstractButton*>(TableOf(combo)->cellWidget(2, 2))->text(), QString("late"));
  EXPECT_EQ(TableOf(combo)->rowCount(), 3);
}

TEST(CTablePopupComboBoxTest, SelectingByIdStopsAtTheFirstMatchInAGridNotInAList) {
  CTablePopupComboBox grid;
  grid.SetTableColumn(2);
  grid.AddText("x", 7);
  grid.AddText("y", 7);
  // This grid allows several checks at once, so "y" stays unchecked because the search ends at
  // "x", not because the entries exclude each other.
  grid.SetSelectedItem(7);
  EXPECT_EQ(grid.GetCurrentText(), QString("x"));
  EXPECT_FALSE(Entry(grid, "y")->isChecked());

  CListPopupComboBox list(CheckBoxType);
  list.AddText("x", 7);
  list.AddText("y", 7);
  list.SetSelectedItem(7);
  EXPECT_TRUE(Entry(list, "x")->isChecked());
  EXPECT_TRUE(Entry(list, "y")->isChecked());
  EXPECT_EQ(list.GetCurrentText(), QString("x,y"));
}

// Pixel checks of the tab header of a shown grid popup.
class TabHeaderTest : public ::testing::Test {
 protected:
  // The labels fix three columns before the entries are added, so the six entries make two rows.
  // The popup has to be open before the header is laid out.
  void SetUp() override {
    combo_ = std::make_unique<CTablePopupComboBox>(CheckBoxType);
    combo_->SetItemWidth(120);
    combo_->SetHorizontalHeaderLabels({"AB", "CD", "EF"});
    combo_->SetHorizontalHeaderVisible(true);
    for (int i = 0; i < 6; ++i) combo_->AddText(QString("E%1").arg(i), i);
    combo_->resize(300, 30);
    combo_->show();
    Inner(*combo_)->showPopup();
    header_ = TableOf(*combo_)->horizontalHeader();
    // The header gets its size only once the popup is laid out. The height must exceed 4 because
    // ExpectMarked reads up to three pixels above the bottom line.
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return header_->isVisible() && header_->height() > 4; }));
  }

  // GoogleTest runs this even if the wait in SetUp failed, so an opened popup is closed in that
  // case too.
  void TearDown() override { Inner(*combo_)->hidePopup(); }

  // Checks one tab against a grabbed image of the header. For a section 120 wide it reads the
  // bottom line at offsets 3, 42, 60, 78 and 116: the three inner points must be red when marked,
  // while the two outer ones stay dark, so the bar covers the middle of the tab and not its full
  // width.
  void ExpectMarked(const QImage& image, int section, bool marked) {
    const int x = header_->sectionViewportPosition(section);
    const int width = header_->sectionSize(section);
    const int bottom = header_->viewport()->height() - 1;
    // Section positions are relative to the viewport, but the image covers the whole header, so
    // the viewport's offset is added to each point.
    const QPoint origin = header_->viewport()->mapTo(header_, QPoint(0, 0));
    // The mask drops the alpha byte, so only red, green and blue are compared.
    auto at = [&](int px, int py) { return image.pixel(origin.x() + px, origin.y() + py) & 0xffffff; };
    EXPECT_EQ(at(x + 3, 2), Rgb("#23272d") & 0xffffff);
    EXPECT_EQ(at(x + 3, bottom), Rgb("#141617") & 0xffffff);
    EXPECT_EQ(at(x + width - 4, bottom), Rgb("#141617") & 0xffffff);
    const QRgb middle = marked ? Rgb("#ff3824") : Rgb("#141617");
    EXPECT_EQ(at(x + width / 2, bottom), middle & 0xffffff);
    EXPECT_EQ(at(x + width / 3 + 2, bottom), middle & 0xffffff);
    EXPECT_EQ(at(x + width - width / 3 - 2, bottom), middle & 0xffffff);
    // The bar is two pixels high.
    EXPECT_EQ(at(x + width / 2, bottom - 1), (marked ? Rgb("#ff3824") : Rgb("#23272d")) & 0xffffff);
    // Above the bar the background shows whether or not the section is marked.
    EXPECT_EQ(at(x + width / 2, bottom - 3), Rgb("#23272d") & 0xffffff);
  }

  std::unique_ptr<CTablePopupComboBox> combo_;
  // Points into the table owned by combo_, so it is valid only while combo_ lives.
  QHeaderView* header_ = nullptr;
};

// No press is sent, so this also fixes the starting state: the first tab is marked as soon as the
// popup opens.
TEST_F(TabHeaderTest, TheSelectedSectionCarriesTheRedBar) {
  ASSERT_EQ(header_->sectionSize(0), 120);
  const QImage image = header_->grab().toImage();
  ExpectMarked(image, 0, true);
  ExpectMarked(image, 1, false);
  ExpectMarked(image, 2, false);
}

TEST_F(TabHeaderTest, APressOnAnotherSectionMovesTheBar) {
  const QPoint onThird(header_->sectionViewportPosition(2) + 10, header_->viewport()->height() / 2);
  QTest::mousePress(header_->viewport(), Qt::LeftButton, Qt::NoModifier, onThird);
  QTest::mouseRelease(header_->viewport(), Qt::LeftButton, Qt::NoModifier, onThird);
  // grab() renders the header at once, so the new mark can be read without waiting for a paint
  // event.
  const QImage image = header_->grab().toImage();
  ExpectMarked(image, 0, false);
  ExpectMarked(image, 2, true);
}

TEST_F(TabHeaderTest, APressBeyondTheLastSectionClearsTheMark) {
  const int end = header_->sectionViewportPosition(2) + header_->sectionSize(2);
  // The three sections end at 360, so the press lands at 365. The check makes sure the header
  // really has empty room there; otherwise the press would miss it.
  ASSERT_LT(end + 5, header_->viewport()->width());
  QTest::mousePress(header_->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(end + 5, header_->viewport()->height() / 2));
  const QImage image = header_->grab().toImage();
  for (int section = 0; section < 3; ++section) ExpectMarked(image, section, false);
}

TEST(CTablePopupComboBoxTest, HidingThePopupScrollsItToTheTop) {
  CTablePopupComboBox combo;
  for (int i = 0; i < 40; ++i) combo.AddText(QString("E%1").arg(i), i);
  combo.SetViewHeight(150);
  combo.show();
  Inner(combo)->showPopup();
  QTableWidget* table = TableOf(combo);
  // Without this wait the maximum could still be 0, the scroll to the end would do nothing, and
  // the last check would pass without proving anything.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return table->verticalScrollBar()->maximum() > 0; }));
  table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
  Inner(combo)->hidePopup();
  // Read straight after hidePopup, so the reset has to happen during the hide and not in a later
  // event.
  EXPECT_EQ(table->verticalScrollBar()->value(), 0);
}

// Tabs AB and CD over two columns: three cities under A, one under C.
class CityFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    combo_.SetItemType(PushButtonType);
    combo_.SetItemWidth(134);
    // Two labels give two columns, so A's three cities take rows 0 and 1, and C's single city
    // takes row 2. Each letter starts on a new row.
    combo_.SetHorizontalHeaderLabels({"AB", "CD"});
    CityMap cities;
    cities['A'] = {CityItem("安庆", 11), CityItem("安阳", 12), CityItem("鞍山", 13)};
    cities['C'] = {CityItem("成都", 21)};
    // No tab contains X, so this city gets no row; the row count of 3 checked below depends on
    // that.
    cities['X'] = {CityItem("西安", 31)};
    combo_.SetCityMaps(cities);
    table_ = TableOf(combo_);
  }

  // Read through the model, so the label can be checked while the row header itself is hidden.
  QString RowLabel(int row) { return table_->model()->headerData(row, Qt::Vertical, Qt::DisplayRole).toString(); }

  // Switching tabs hides rows instead of removing them, so the visible row numbers tell which tab
  // is open.
  std::vector<int> VisibleRows() {
    std::vector<int> rows;
    for (int row = 0; row < table_->rowCount(); ++row) {
      if (!table_->isRowHidden(row)) rows.push_back(row);
    }
    return rows;
  }

  CCityComboBox combo_;
  QTableWidget* table_ = nullptr;
};

TEST_F(CityFixture, EachLetterOpensARowBlockWithItsLetterBeside) {
  ASSERT_EQ(table_->rowCount(), 3);
  EXPECT_EQ(RowLabel(0), QString("A"));
  // Only the first row of a letter's block carries the letter; a further row gets a single space,
  // not an empty string.
  EXPECT_EQ(RowLabel(1), QString(" "));
  EXPECT_EQ(RowLabel(2), QString("C"));
  EXPECT_EQ(qobject_cast<QAbstractButton*>(table_->cellWidget(0, 0))->text(), QString("安庆"));
  EXPECT_EQ(qobject_cast<QAbstractButton*>(table_->cellWidget(1, 0))->text(), QString("鞍山"));
  EXPECT_EQ(qobject_cast<QAbstractButton*>(table_->cellWidget(2, 0))->text(), QString("成都"));
  // Rows 1 and 2 each hold one city in two columns, so their second cell is a filler.
  for (int row : {1, 2}) {
    auto* filler = qobject_cast<QPushButton*>(table_->cellWidget(row, 1));
    ASSERT_TRUE(filler);
    EXPECT_TRUE(filler->text().isEmpty());
  }
  // Before any press, the rows of the first tab, AB, are the ones shown.
  EXPECT_EQ(VisibleRows(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(dynamic_cast<QRadioButton*>(table_->cellWidget(0, 0)) == nullptr);
}

TEST_F(CityFixture, TabsShowTheirOwnRowsAndAnEmptyTabChangesNothing) {
  combo_.SetHorizontalHeaderVisible(true);
  combo_.show();
  Inner(combo_)->showPopup();
  QHeaderView* header = table_->horizontalHeader();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return header->isVisible() && header->height() > 4; }));
  const QPoint onSecond(header->sectionViewportPosition(1) + 10, header->viewport()->height() / 2);
  // The press alone switches the tab; no release is sent before the rows are checked.
  QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, onSecond);
  EXPECT_EQ(VisibleRows(), (std::vector<int>{2}));
  const QPoint onFirst(header->sectionViewportPosition(0) + 10, header->viewport()->height() / 2);
  QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, onFirst);
  EXPECT_EQ(VisibleRows(), (std::vector<int>{0, 1}));
  Inner(combo_)->hidePopup();
}

TEST_F(CityFixture, AChosenCityShowsItsNameWithIdMinusOne) {
  Click(combo_, "成都");
  EXPECT_EQ(combo_.GetCurrentText(), QString("成都"));
  // The id 21 given with this city is not what the combo reports: a chosen city counts as an entry
  // without an id.
  EXPECT_EQ(combo_.GetCurrentIDs(), QString("-1"));
}

TEST_F(CityFixture, TheRowHeaderIsDarkAndSizedByItsWidth) {
  combo_.SetVerticalHeaderWidth(35);
  combo_.SetVerticalHeaderVisible(true);
  // With the row header shown, its width stands in place of the usual 12 extra pixels: 2 * 134 +
  // 35 = 303.
  EXPECT_EQ(Inner(combo_)->view()->maximumWidth(), 2 * 134 + 35);
  QHeaderView* rows = table_->verticalHeader();
  EXPECT_EQ(rows->maximumWidth(), 35);
  // Checked by class name through the meta-object, so the test needs no declaration of that class.
  EXPECT_TRUE(rows->inherits("CTableRowHeaderView"));
  combo_.show();
  Inner(combo_)->showPopup();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return rows->isVisible() && rows->height() > 4; }));
  const QImage image = rows->grab().toImage();
  const QPoint origin = rows->viewport()->mapTo(rows, QPoint(0, 0));
  const int y = rows->sectionViewportPosition(0);
  EXPECT_EQ(image.pixel(origin.x() + 1, origin.y() + y + 1) & 0xffffff, Rgb("#23272d") & 0xffffff);
  // Two points near opposite corners of the first section, away from the letter in between, show
  // that the background is dark across it.
  EXPECT_EQ(image.pixel(origin.x() + 33, origin.y() + y + 33) & 0xffffff, Rgb("#23272d") & 0xffffff);
  Inner(combo_)->hidePopup();
}

TEST(CCityComboBoxTest, ATabWithoutCitiesChangesNothing) {
  CCityComboBox combo;
  combo.SetHorizontalHeaderLabels({"A", "Z", "B"});
  CityMap cities;
  cities['A'] = {CityItem("安庆", 1)};
  cities['B'] = {CityItem("北京", 2)};
  combo.SetCityMaps(cities);
  combo.SetHorizontalHeaderVisible(true);
  combo.show();
  Inner(combo)->showPopup();
  QTableWidget* table = TableOf(combo);
  QHeaderView* header = table->horizontalHeader();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return header->isVisible() && header->height() > 4; }));
  auto press = [&](int section) {
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(section) + 10, header->viewport()->height() / 2));
  };
  // Leaves the first tab before trying the empty one. Staying on row 1 after the press on Z then
  // differs from falling back to the first tab, which would show row 0.
  press(2);
  EXPECT_TRUE(table->isRowHidden(0));
  EXPECT_FALSE(table->isRowHidden(1));
  press(1);
  EXPECT_TRUE(table->isRowHidden(0));
  EXPECT_FALSE(table->isRowHidden(1));
  // The mark stays on the tab that shows its rows.
  const QImage image = header->grab().toImage();
  const QPoint origin = header->viewport()->mapTo(header, QPoint(0, 0));
  const int bottom = header->viewport()->height() - 1;
  // Samples the middle of a tab's bottom line, where the red bar lies when the tab is marked.
  auto middle = [&](int section) {
    return image.pixel(origin.x() + header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                       origin.y() + bottom) & 0xffffff;
  };
  EXPECT_EQ(middle(2), Rgb("#ff3824") & 0xffffff);
  EXPECT_EQ(middle(1), Rgb("#141617") & 0xffffff);
  Inner(combo)->hidePopup();
}

TEST(CCityComboBoxTest, ExactlyFullRowsTakeNoBlankLabel) {
  struct Case {
    int cities;
    // With two columns, n cities need n / 2 rows rounded up, labelled with the letter once and a
    // space for each further row. The counts 2 and 4 fill their last row exactly and must not open
    // another, while 3 and 5 spill into one more.
    QStringList labels;
  } cases[] = {{2, {"A"}}, {3, {"A", " "}}, {4, {"A", " "}}, {5, {"A", " ", " "}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cities);
    CCityComboBox combo;
    combo.SetHorizontalHeaderLabels({"A", "B"});
    CityMap cities;
    for (int i = 0; i < c.cities; ++i) cities['A'].push_back(CityItem(QString("c%1").arg(i), i));
    combo.SetCityMaps(cities);
    QTableWidget* table = TableOf(combo);
    QStringList labels;
    for (int row = 0; row < table->rowCount(); ++row) {
      labels << table->model()->headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
    }
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(CCityComboBoxTest, AddedCitiesAreFiledUnderTheLowerCaseLetter) {
  CCityComboBox combo;
  combo.SetCurrentCityKey('A');
  combo.AddText("安庆", 0);
  combo.AddText("安阳", 0);
  // Both cases of the letter are offered as tabs, so the row label shows which key the cities were
  // filed under. The two labels also make two columns, which is why both cities fit in one row.
  combo.SetHorizontalHeaderLabels({"A", "a"});
  combo.CompletedData();
  QTableWidget* table = TableOf(combo);
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->model()->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QString("a"));
  EXPECT_EQ(qobject_cast<QAbstractButton*>(table->cellWidget(0, 0))->text(), QString("安庆"));
}

}  // namespace
