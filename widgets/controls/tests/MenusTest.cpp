// Menu entries with icon and text, the combo menus' options and the dot
// entries.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

#include "../CustomMenu.h"
#include "widgets/controls/CActionItem.h"
#include "ControlsTestSupport.h"

namespace {

using controlstest::Rgb;

// Each call renders the widget and its children afresh, so the pixel reflects the state at that
// moment, in the widget's own coordinates.
QRgb PixelOf(QWidget* widget, QPoint at) { return widget->grab().toImage().pixel(at); }

// An entry shown on its own, laid out at its final size.
struct ShownEntry {
  explicit ShownEntry(int flag) : content(new CActionContentWidget()) {
    content->SetItemFlag(flag);
    content->SetContentText("Entry");
    content->show();
    // Sizing comes last, after the flag and the text have had their effect, so the tests measure
    // and probe the final layout.
    content->adjustSize();
  }
  // The entry has no parent to delete it. A copy of this struct would delete the same widget
  // twice, so it is passed by reference.
  ~ShownEntry() { delete content; }
  // Gives null for a name no child has; callers use the result directly, so the names must match
  // the widget's object names.
  QWidget* Part(const char* name) { return content->findChild<QWidget*>(name); }
  CActionContentWidget* content;
};

TEST(ActionContentWidgetTest, PartsAndSizesFollowTheItemFlag) {
  struct Case {
    int flag;
    QSize content;
    QSize icon;
  };
  const Case cases[] = {{1, {140, 36}, {44, 36}}, {2, {140, 22}, {22, 22}}};
  for (const Case& c : cases) {
    ShownEntry entry(c.flag);
    EXPECT_EQ(entry.Part("m_ContentWidget")->size(), c.content) << c.flag;
    EXPECT_EQ(entry.Part("ActionIcon")->size(), c.icon) << c.flag;
    EXPECT_EQ(static_cast<QLabel*>(entry.Part("m_ActText"))->text(), "Entry");
    EXPECT_EQ(entry.content->GetContentText(), "Entry");
  }
}

// One-colour pictures for the icon sheets, so what the icon shows can be read
// off its pixels.
struct Pictures {
  Pictures() {
    // The first pair is spelled out so that the list's element type can be deduced; the bare
    // braces after it convert to that type.
    for (const auto& [name, colour] : {std::pair{"normal", "#ff0000"}, {"hover", "#00ff00"}, {"third", "#0000ff"}}) {
      QImage image(8, 8, QImage::Format_RGB32);
      image.fill(QColor(colour));
      // PNG is lossless, so the colours read back later can be compared exactly.
      image.save(dir.filePath(QString(name) + ".png"));
    }
  }
  QString Path(const char* name) const { return dir.filePath(QString(name) + ".png"); }
  // The folder and its pictures vanish with this object, so it must outlive the entries that load
  // from these paths.
  QTemporaryDir dir;
};

// What an entry shows: the background in the icon's margin, the icon's
// picture, and the same after the hover role.
struct Look {
  QRgb background;
  QRgb icon;
  QRgb hoverIcon;
};

Look LookOf(ShownEntry& entry) {
  QWidget* icon = entry.Part("ActionIcon");
  // Pixels are taken from a picture of the whole entry, so the icon's centre has to be translated
  // into the entry's coordinates first.
  const QPoint centre = icon->mapTo(entry.content, icon->rect().center());
  // The normal look must be read before the hover role goes on below; the hover colour starts as 0
  // until then.
  Look look{PixelOf(entry.content, QPoint(2, 2)), PixelOf(entry.content, centre), 0};
  entry.content->SetBackgroundRole(true);
  look.hoverIcon = PixelOf(entry.content, centre);
  // Hover is taken off again, so the caller gets the entry back in its normal look.
  entry.content->SetBackgroundRole(false);
  return look;
}

TEST(ActionContentWidgetTest, IconsAndBackgroundFollowTheFlagAndThePaths) {
  const Pictures pictures;
  const QString normal = pictures.Path("normal"), hover = pictures.Path("hover"), third = pictures.Path("third");
  struct Case {
    int flag;
    int paths;
    const char* background;
    const char* hoverIcon;
  };
  // Flag 1 gives #000000 with two paths but #f0eeee with one or three, so the number of paths
  // picks the look together with the flag.
  const Case cases[] = {
      {1, 2, "#000000", "#00ff00"},  // dark: the hover picture on hover
      {2, 2, "#1C1E22", "#00ff00"},  // dark and compact
      {1, 1, "#f0eeee", "#ff0000"},  // light with one picture: no hover picture
      {1, 3, "#f0eeee", "#00ff00"},  // light with a hover picture; the third is not used
  };
  for (const Case& c : cases) {
    ShownEntry entry(c.flag);
    if (c.paths == 1) entry.content->SetItemIcon(normal);
    if (c.paths == 2) entry.content->SetItemIcon(normal, hover);
    if (c.paths == 3) entry.content->SetItemIcon(normal, hover, third);
    const Look look = LookOf(entry);
    EXPECT_EQ(look.background, Rgb(c.background)) << c.flag << "/" << c.paths;
    EXPECT_EQ(look.icon, Rgb("#ff0000")) << c.flag << "/" << c.paths;
    EXPECT_EQ(look.hoverIcon, Rgb(c.hoverIcon)) << c.flag << "/" << c.paths;
    auto* text = static_cast<QLabel*>(entry.Part("m_ActText"));
    // A style sheet's font reaches the label when it is polished; this makes sure of that before
    // font() is read.
    text->ensurePolished();
    EXPECT_EQ(text->font().family(), QString::fromUtf8("微软雅黑")) << c.flag << "/" << c.paths;
    EXPECT_EQ(text->font().pixelSize(), 12) << c.flag << "/" << c.paths;
  }
  // Two pictures on an entry of another flag leave its sheet as it was.
  CActionContentWidget other;
  other.SetItemFlag(3);
  other.setStyleSheet("QWidget{}");
  other.SetItemIcon(normal, hover);
  // The marker sheet would be gone if SetItemIcon had written any sheet of its own.
  EXPECT_EQ(other.styleSheet(), "QWidget{}");
}

TEST(ActionContentWidgetTest, BackgroundRoleSwitchesTheHoverColoursAndBack) {
  ShownEntry entry(1);
  // Two paths with flag 1 pick the dark look. Only the background and the text area are probed
  // here, not the pictures.
  entry.content->SetItemIcon(":/a.png", ":/b.png");
  QWidget* background = entry.Part("m_ContentWidget");
  QLabel* text = static_cast<QLabel*>(entry.Part("m_ActText"));
  // The probe sits near the label's lower edge to stay off the letters. For a label 36 high the
  // centre is row 17, and adding 18 - 2 gives row 33 of 0 to 35.
  const QPoint inText = text->geometry().center() + QPoint(0, text->height() / 2 - 2);
  const QPoint inIcon(2, 2);  // the icon button's margin shows the background
  EXPECT_EQ(PixelOf(entry.content, inIcon), Rgb("#000000"));
  EXPECT_EQ(PixelOf(entry.content, inText), Rgb("#23272d"));

  entry.content->SetBackgroundRole(true);
  // A dynamic property is not inherited by child widgets, so each part is asked for its own.
  for (const char* name : {"m_ContentWidget", "ActionIcon", "m_ActText"})
    EXPECT_TRUE(entry.Part(name)->property("MouseHover").toBool()) << name;
  EXPECT_EQ(PixelOf(entry.content, inIcon), Rgb("#112743"));
  EXPECT_EQ(PixelOf(entry.content, inText), Rgb("#112743"));  // the label turns transparent

  entry.content->SetBackgroundRole(false);
  EXPECT_FALSE(background->property("MouseHover").toBool());
  EXPECT_EQ(PixelOf(entry.content, inIcon), Rgb("#000000"));
  EXPECT_EQ(PixelOf(entry.content, inText), Rgb("#23272d"));
}

TEST(ActionItemTest, IconClickTriggersWithFalseAndHidesItsMenu) {
  QMenu menu;
  CActionItem* item = new CActionItem("Open", &menu, 1);
  menu.addAction(item);
  menu.show();
  // The click needs the menu laid out on screen, and the menu has to be up for the later check
  // that it was hidden to mean anything.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QSignalSpy triggered(item, &QAction::triggered);
  QPushButton* icon = item->contentWidget()->findChild<QPushButton*>("ActionIcon");
  ASSERT_NE(icon, nullptr);
  QTest::mouseClick(icon, Qt::LeftButton);
  ASSERT_EQ(triggered.count(), 1);
  // The first argument of triggered is the checked state.
  EXPECT_FALSE(triggered.at(0).at(0).toBool());
  EXPECT_FALSE(menu.isVisible());

  // Without a menu it only triggers.
  CActionItem loose("Loose");
  QSignalSpy looseTriggered(&loose, &QAction::triggered);
  QTest::mouseClick(loose.contentWidget()->findChild<QPushButton*>("ActionIcon"), Qt::LeftButton);
  EXPECT_EQ(looseTriggered.count(), 1);
}

TEST(ActionItemTest, ForwardsToItsEntryAndKeepsTheHoverFlag) {
  CActionItem item("Text", nullptr, 2);
  auto* content = static_cast<CActionContentWidget*>(item.contentWidget());
  EXPECT_EQ(content->GetContentText(), "Text");
  // A height of 22 belongs to flag 2, which shows that the constructor passed the flag on to the
  // entry.
  EXPECT_EQ(content->findChild<QWidget*>("m_ContentWidget")->height(), 22);
  item.SetContentText("Other");
  item.SetToolTip("tip");
  item.SetItemIcon(":/n.png", ":/h.png");
  EXPECT_EQ(content->GetContentText(), "Other");
  EXPECT_EQ(content->toolTip(), "tip");
  EXPECT_TRUE(content->styleSheet().contains("#1C1E22"));
  EXPECT_TRUE(item.isEnabled());
  EXPECT_FALSE(item.IsMHover());
  // setProperty returns true only for a property the class declares; for one made on the fly it
  // returns false. The line therefore checks the declaration as well as the write.
  EXPECT_TRUE(item.setProperty("m_Hover", true));
  EXPECT_TRUE(item.IsMHover());
  EXPECT_TRUE(item.property("m_Hover").toBool());
}

TEST(CustomActionTest, EachKindReportsThroughItsControl) {
  struct Case {
    int kind;
    const char* control;
  };
  const Case cases[] = {{0, "CustomLabelText"}, {1, "radio"}, {2, "ButtonText"}};
  for (const Case& c : cases) {
    CCustomAction action(c.kind, nullptr);
    EXPECT_EQ(action.objectName(), "CCustomAction");
    action.SetInfo("7", "2", "Name");
    // SetInfo takes the ids as text and the getters return numbers: "7" comes back as 7 and "2" as
    // 2.
    EXPECT_EQ(action.GetId(), 7);
    EXPECT_EQ(action.GetParentId(), 2);
    QMenu menu;
    menu.addAction(&action);
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // The control is looked for under the menu because a widget action's widget lives in the menu
    // it was added to.
    QWidget* holder = menu.findChild<QWidget*>("CustomActionWidget");
    ASSERT_NE(holder, nullptr) << c.kind;
    QSignalSpy clicked(&action, &CCustomAction::CustomClicked);
    if (c.kind == 1) {
      // The radio button is found by its type; the name "radio" in the table is not used for the
      // search.
      QRadioButton* radio = holder->findChild<QRadioButton*>();
      ASSERT_NE(radio, nullptr);
      EXPECT_EQ(radio->text(), "Name");
      radio->setChecked(true);
      // Clicking a checked radio button does not uncheck it, so the change back is made from code.
      // Each of the two changes must give one signal.
      radio->setChecked(false);
      EXPECT_EQ(clicked.count(), 2);  // either way
    } else {
      QWidget* control = holder->findChild<QWidget*>(c.control);
      ASSERT_NE(control, nullptr) << c.kind;
      // Reading the text as a property works for the label and the button alike, with no cast to
      // either type.
      EXPECT_EQ(control->property("text").toString(), "Name");
      QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(2, 2));
      EXPECT_EQ(clicked.count(), 1) << c.kind;
    }
    if (!clicked.isEmpty()) {
      // The signal carries the action itself, so one receiver can tell several entries apart.
      EXPECT_EQ(clicked.at(0).at(0).value<CCustomAction*>(), &action);
    }
    // The menu does not own the action, which lives on the stack, so the action is taken out
    // before either of them ends.
    menu.removeAction(&action);
  }
  // The plain kind is drawn by the menu from the action's own text.
  CCustomAction plain(3, nullptr);
  plain.setText("Plain");
  QMenu menu;
  menu.addAction(&plain);
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  // No holder widget exists for this kind, so the width checked next can only come from the menu's
  // own drawing.
  EXPECT_EQ(menu.findChild<QWidget*>("CustomActionWidget"), nullptr);
  EXPECT_GT(menu.actionGeometry(&plain).width(), 0);
}

TEST(CustomLabelTest, EveryPressIsReported) {
  CCustomLabel label("x");
  QSignalSpy clicked(&label, &CCustomLabel::Clicked);
  QTest::mousePress(&label, Qt::LeftButton);
  // The label reports on the press itself, with no release needed, and the right button counts
  // like the left: two presses, two signals.
  QTest::mousePress(&label, Qt::RightButton);
  EXPECT_EQ(clicked.count(), 2);
}

TEST(DotActionTest, SelectedDotAndOptionalText) {
  struct Case {
    bool selected;
    const char* text;
    int labels;
  };
  const Case cases[] = {{true, "", 1}, {false, "Forward", 2}};
  for (const Case& c : cases) {
    for (int which = 0; which < 2; ++which) {
      QMenu menu;
      // The casts give both branches one common type, so the two classes go through the same
      // checks.
      QWidgetAction* action = which == 0 ? static_cast<QWidgetAction*>(new SwitchAction(c.selected, &menu))
                                         : static_cast<QWidgetAction*>(new FuquanAction(c.selected, &menu));
      // The text is set before the action is added, because adding it is when the menu asks for
      // its widget.
      action->setText(c.text);
      menu.addAction(action);
      menu.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
      QList<QLabel*> labels = menu.findChildren<QLabel*>();
      // The checks below index into this list, so a wrong count has to stop the test here.
      ASSERT_EQ(labels.size(), c.labels) << c.text;
      const QImage dot = labels[0]->pixmap(Qt::ReturnByValue).toImage();
      const QImage expected(c.selected ? ":/MenuCombox/Resources/MenuCombox/point_select.png"
                                       : ":/MenuCombox/Resources/MenuCombox/point_unselect.png");
      // Without this, a missing resource could pass unnoticed: two null images compare as equal.
      EXPECT_FALSE(expected.isNull());
      // Images in different pixel formats do not compare as equal, and the pixmap may hold another
      // format than the file, so both are converted first.
      EXPECT_EQ(dot.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
      if (c.labels == 2) {
        EXPECT_EQ(labels[1]->text(), "Forward");
      }
      EXPECT_EQ(labels[0]->parentWidget()->styleSheet(), "QWidget::hover{background:#748caa;}");
    }
  }
}

}  // namespace
