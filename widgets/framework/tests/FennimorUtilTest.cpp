/*
 * Tests the FennimorUtil helpers for dates and trading minutes, escaping of outside text, web
 * links, style sheets, paths, screen placement, input methods and Qt's translations. Many of the
 * tests run a table of inputs against expected results and print the failing input. Expected
 * positions are worked out from the primary screen, so the tests need a GUI application, and some
 * also assume a single screen with no strip reserved. The translation test changes state of the
 * whole application and undoes it at its end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QScreen>
#include <QTranslator>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QWidget>

#include "testsupport/TestEnv.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

using namespace FennimorUtil;

// The full geometry, including any area reserved from windows; the work area is
// availableGeometry() instead.
QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }

TEST(DateTest, DaysOfMonth) {
  // 2000 is divisible by 400 and so a leap year, while 1900 is divisible by 100 but not by 400.
  // Months outside 1 to 12 are expected to give 31.
  struct {
    int year, month;
    unsigned short days;
  } cases[] = {{2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2023, 4, 30},
               {2023, 11, 30}, {2023, 12, 31}, {2023, 13, 31}, {2023, 0, 31}};
  for (const auto& c : cases) EXPECT_EQ(DayofMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(DateTest, DayOfWeekMondayToSundayAndZeroForDatesThatDoNotExist) {
  // Monday is 1 and Sunday 7, which leaves 0 free to mean an impossible date: 29 February in a
  // common year, month 13, 31 April or day 0.
  struct {
    int year, month, day, weekday;
  } cases[] = {{2026, 12, 14, 1}, {2026, 12, 16, 3}, {2026, 12, 20, 7}, {2024, 2, 29, 4},
               {2023, 2, 29, 0},  {2024, 13, 1, 0},  {2024, 4, 31, 0},  {2024, 1, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(CalDayofWeek(c.year, c.month, c.day), c.weekday) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DateTest, TimeStampHasSeventeenDigitsWithTheHour) {
  const QDateTime before = QDateTime::currentDateTime();
  const QString stamp = ConstructDataString();
  const QDateTime after = QDateTime::currentDateTime();
  // Four digits for the year, two each for month, day, hour, minute and second, and three for
  // milliseconds make 17.
  ASSERT_TRUE(QRegularExpression("^\\d{17}$").match(stamp).hasMatch()) << stamp.toStdString();
  const QDateTime read = QDateTime::fromString(stamp, "yyyyMMddhhmmsszzz");
  ASSERT_TRUE(read.isValid());
  // The stamp must lie between the two clock readings, with one millisecond of slack at the lower
  // end.
  EXPECT_GE(read, before.addMSecs(-1));
  EXPECT_LE(read, after);
}

TEST(TradingMinuteTest, IndexOfTheTradingDay) {
  // Times are hours times 100 plus minutes, and the index counts minutes from 9:30. The morning
  // takes 0 to 120 with 11:30 included, so 13:00 continues at 121 and 15:00 is 121 + 120 = 241.
  // The minute part is not range checked: 1060 counts as 10 hours and 60 minutes, 630 - 570 = 90,
  // the same as 11:00. Times outside both sessions give -1.
  struct {
    unsigned time;
    int index;
  } cases[] = {{929, -1}, {930, 0},    {959, 29},   {1000, 30},  {1060, 90}, {1130, 120}, {1131, -1},
               {1259, -1}, {1300, 121}, {1400, 181}, {1459, 240}, {1500, 241}, {1501, -1}, {0, -1}};
  for (const auto& c : cases) EXPECT_EQ(CalcIndexVarTime(c.time), c.index) << c.time;
}

// Outside text: every character that means something to the markup parser
// is escaped; only a plain link to a web address gets its markup back.
TEST(TranslationContentTest, EverythingIsEscapedButPlainWebLinks) {
  // A link that is kept is rebuilt rather than copied: the tag and attribute become lower case,
  // single quotes become double, and an ampersand in the address becomes an entity. The scheme
  // keeps its case, and tags inside the link text are escaped.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"1<2", "1&lt;2"},
      {"no tags", "no tags"},
      {"<a href=\"https://x.example/a?b=1\">link</a>", "<a href=\"https://x.example/a?b=1\">link</a>"},
      {"<a href=\"http://x.example/?a=1&b=2\">q</a>", "<a href=\"http://x.example/?a=1&amp;b=2\">q</a>"},
      {"<A HREF=\"HTTP://x.example/\">X</A>", "<a href=\"HTTP://x.example/\">X</a>"},
      {"<a href='http://x.example/'>s</a>", "<a href=\"http://x.example/\">s</a>"},
      {"<a href=\"http://x.example/\"><b>t</b></a>", "<a href=\"http://x.example/\">&lt;b&gt;t&lt;/b&gt;</a>"},
      {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
      {"<p>text</p> and 3<4", "&lt;p&gt;text&lt;/p&gt; and 3&lt;4"},
      // A second "<" no longer lets the markup through.
      {"<<img src=\"/usr/share/pixmaps/x.png\">", "&lt;&lt;img src=&quot;/usr/share/pixmaps/x.png&quot;&gt;"},
      {"<a <table><tr><td>x</td></tr></table>",
       "&lt;a &lt;table&gt;&lt;tr&gt;&lt;td&gt;x&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;"},
      {"<^", "&lt;^"},
      {"text <a", "text &lt;a"},
      {"at the end<", "at the end&lt;"},
      {"<a title=\"t\">x</a>", "&lt;a title=&quot;t&quot;&gt;x&lt;/a&gt;"},
      // Entities stay text, never become markup.
      {"&lt;b&gt;", "&amp;lt;b&amp;gt;"},
      {"&#60;img src=x&#62;", "&amp;#60;img src=x&amp;#62;"},
      // Links to anything but a web address, or with more than the address.
      {"<a href=\"file:///etc/passwd\">f</a>", "&lt;a href=&quot;file:///etc/passwd&quot;&gt;f&lt;/a&gt;"},
      {"<a href=\"javascript:alert(1)\">j</a>", "&lt;a href=&quot;javascript:alert(1)&quot;&gt;j&lt;/a&gt;"},
      {"<a href=\"http://\">e</a>", "&lt;a href=&quot;http://&quot;&gt;e&lt;/a&gt;"},
      {"<a href=\"http:///etc/passwd\">e</a>", "&lt;a href=&quot;http:///etc/passwd&quot;&gt;e&lt;/a&gt;"},
      {"<a href=\"http://x.example/\" onclick=\"f()\">z</a>",
       "&lt;a href=&quot;http://x.example/&quot; onclick=&quot;f()&quot;&gt;z&lt;/a&gt;"},
      {"<a href=\"http://x.example/\"style=\"x\">z</a>",
       "&lt;a href=&quot;http://x.example/&quot;style=&quot;x&quot;&gt;z&lt;/a&gt;"},
      {"<a href=\"http://x.example/'><img src=x>\">z</a>",
       "&lt;a href=&quot;http://x.example/'&gt;&lt;img src=x&gt;&quot;&gt;z&lt;/a&gt;"},
      {"中文<标签>", "中文&lt;标签&gt;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TranslationContent(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
  }
}

// What a rich-text label makes of the result: no picture, table or list,
// and no link but to a web address.
TEST(TranslationContentTest, ALabelShowsHostileMarkupAsText) {
  const char* cases[] = {
      "<<img src=\"/usr/share/pixmaps/x.png\">",
      "<a <table><tr><td>x</td></tr></table>",
      "<^<ul><li>a</li></ul>",
      "<A HREF=\"file:///etc/passwd\">f</A>",
      "<a href=\"javascript:alert(1)\">j</a> <a href=\"http://x.example/\">w</a>",
      "&lt;img src=x&gt;<a href>b</a><a href =\"file:///x\">c</a>",
  };
  for (const char* in : cases) {
    SCOPED_TRACE(in);
    QLabel label;
    label.setTextFormat(Qt::RichText);
    label.setText(TranslationContent(QString::fromUtf8(in)));
    QTextDocument document;
    // A separate document parses the label's text, because its frames, lists and character formats
    // can be inspected and those of the label cannot.
    document.setHtml(label.text());
    // Tables show up as child frames of the root frame, so an empty list rules them out; lists and
    // images are looked for block by block and fragment by fragment below.
    EXPECT_TRUE(document.rootFrame()->childFrames().isEmpty());
    QStringList links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      EXPECT_EQ(block.textList(), nullptr);
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        EXPECT_FALSE(format.isImageFormat());
        if (format.isAnchor()) links << format.anchorHref();
      }
    }
    for (const QString& link : links) EXPECT_TRUE(link.startsWith("http://x.example/")) << link.toStdString();
    // Apart from the link's markup, the label shows the text as it came.
    if (links.isEmpty()) {
      EXPECT_EQ(document.toPlainText(), QString::fromUtf8(in));
    }
  }
}

TEST(OpenWebLinkTest, OnlyWebAddressesReachTheOpener) {
  struct {
    const char* link;
    bool opened;
  } cases[] = {
      {"http://x.example/a?b=1", true},
      {"https://x.example", true},
      {"HTTPS://X.example/p", true},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:a@x.example", false},
      {"smb://x.example/share", false},
      {"http:///etc/passwd", false},
      {"", false},
      {"x.example", false},
  };
  for (const auto& c : cases) {
    // A fresh list for each case, filled by the callback in place of a real browser. The return
    // value must agree with whether the callback ran.
    std::vector<QUrl> opened;
    EXPECT_EQ(OpenWebLink(QString::fromUtf8(c.link), [&opened](const QUrl& url) { opened.push_back(url); }), c.opened)
        << c.link;
    // This has to be an assertion that ends the test, since opened[0] is read below.
    ASSERT_EQ(opened.size(), c.opened ? 1u : 0u) << c.link;
    if (c.opened) {
      EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(c.link))) << c.link;
    }
  }
}

TEST(ResetStyleSheetTest, SelectorsOnADynamicPropertyApplyAfterTheReset) {
  QLabel label("x");
  label.setStyleSheet("QLabel{color:#000000;} QLabel[state=\"h\"]{color:#ff0000;}");
  // Applies the style sheet to a label that has not been shown, so that its palette already holds
  // the first colour.
  label.ensurePolished();
  EXPECT_EQ(label.palette().color(label.foregroundRole()), QColor("#000000"));
  label.setProperty("state", "h");
  // Setting a dynamic property does not by itself make Qt match the selectors again, so the red
  // rule takes effect through this call.
  ResetStyleSheet(&label);
  EXPECT_EQ(label.palette().color(label.foregroundRole()), QColor("#ff0000"));
  ResetStyleSheet(nullptr);
}

TEST(PathTest, SubFolderIsCreatedOrTheFolderItselfWhenThatFails) {
  const QString root = QString::fromStdString(testsupport::TestHome());
  const QString sub = PathAppend(root, "cache");
  EXPECT_EQ(sub, QDir(root).absoluteFilePath("cache"));
  EXPECT_TRUE(QDir(sub).exists());
  EXPECT_EQ(PathAppend(root, "cache"), sub);

  // A plain file that already has the name keeps the folder from being created, which forces the
  // fallback to the parent folder.
  QFile blocker(QDir(root).filePath("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_EQ(PathAppend(root, "blocked"), QDir(root).absolutePath());

  // The expected path is built from the application's folder and the second argument; the first
  // has no part in it.
  EXPECT_EQ(FilePath("ignored", "sounds/new.wav"), QCoreApplication::applicationDirPath() + "/sounds/new.wav");
}

TEST(ScreenTest, CentresOfScreenNumbers) {
  const QPoint centre = Screen().center();
  for (int number : {1, 0, -1, 2, 9}) EXPECT_EQ(MoveToCenter(number), centre) << number;  // one screen here
  // Numbers below -1 name no screen and give the point (0, 0) instead of a centre.
  EXPECT_EQ(MoveToCenter(-2), QPoint(0, 0));

  QWidget widget;
  widget.resize(200, 100);
  MoveWidgetToCenter(&widget, 1);
  EXPECT_EQ(widget.geometry().center(), centre);
  // Moved away first, so that the next check cannot pass on the position left by the earlier call.
  widget.move(0, 0);
  MoveWidgetToCenter(&widget, 7);  // above the screen count: the first screen
  EXPECT_EQ(widget.geometry().center(), centre);
  MoveWidgetToCenter(nullptr, 1);

  MoveWidget(&widget, 1, TopRightOfScreen);
  EXPECT_EQ(widget.geometry().topRight(), Screen().topRight());
  MoveWidget(&widget, 0, CenterOfScreen);
  EXPECT_EQ(widget.geometry().center(), Screen().center());
  MoveWidget(nullptr, 1, CenterOfScreen);
  EXPECT_EQ(ScreentIndex(3), 0);
}

struct AppointCase {
  const char* name;
  QRect reference;  // relative to the screen
  QPoint expected;  // relative to the screen; INT_MIN: centred over the reference
};

TEST(ScreenTest, PlacedWidgetIsCentredOverTheReferenceAndStaysWhollyOnItsScreen) {
  const QRect s = Screen();
  QWidget placed;
  placed.resize(300, 100);
  // The placed widget is 300 by 100. In the first case the reference's centre is (400, 300), so
  // the widget's corner goes to (400 - 150, 300 - 50) = (250, 250). In the second the centre lies
  // at the screen width, which would put the corner at width - 150 and let 150 pixels stick out,
  // so it is pushed back to width - 300. The remaining cases do the same at the bottom and top
  // edges.
  const AppointCase cases[] = {
      {"middle", QRect(300, 200, 200, 200), QPoint(250, 250)},
      {"right", QRect(s.width() - 100, 200, 200, 200), QPoint(s.width() - 300, 250)},
      {"bottom", QRect(200, s.height() - 60, 200, 200), QPoint(150, s.height() - 100)},
      {"top_left", QRect(-150, -150, 200, 200), QPoint(0, 0)},
      {"top", QRect(300, -180, 200, 200), QPoint(250, 0)},
  };
  for (const AppointCase& c : cases) {
    QWidget reference;
    reference.setGeometry(c.reference.translated(s.topLeft()));
    reference.show();
    FennimorUtil::MoveAppointWidget(&reference, &placed);
    EXPECT_EQ(placed.pos(), c.expected + s.topLeft()) << c.name;
    EXPECT_TRUE(s.contains(placed.geometry())) << c.name;
  }
  // A null reference or a null widget to place must be accepted without a crash.
  FennimorUtil::MoveAppointWidget(nullptr, &placed);
  FennimorUtil::MoveAppointWidget(&placed, nullptr);
}

TEST(ScreenTest, KeepOnScreenMovesARectangleIntoTheWorkAreaAsLittleAsItCan) {
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* name;
    QRect rect;
    QPoint expected;
  };
  // QRect::right() is the last column inside, hence the + 1: with right() at 1919 a rectangle 100
  // wide goes to 1820 and ends exactly at 1919. A rectangle larger than the work area is aligned
  // to its top left corner and sticks out to the right and below.
  const Case cases[] = {
      {"inside", QRect(a.x() + 10, a.y() + 20, 100, 50), QPoint(a.x() + 10, a.y() + 20)},
      {"below", QRect(a.x() + 10, a.bottom() + 400, 100, 50), QPoint(a.x() + 10, a.bottom() + 1 - 50)},
      {"past_right", QRect(a.right() - 30, a.y() + 20, 100, 50), QPoint(a.right() + 1 - 100, a.y() + 20)},
      {"above_left", QRect(a.x() - 70, a.y() - 5, 100, 50), a.topLeft()},
      {"far_off", QRect(a.right() + 5000, a.bottom() + 5000, 100, 50), QPoint(a.right() + 1 - 100, a.bottom() + 1 - 50)},
      {"larger", QRect(a.x() - 10, a.y() - 10, a.width() + 50, a.height() + 50), a.topLeft()},
  };
  for (const Case& c : cases) EXPECT_EQ(KeepOnScreen(c.rect), c.expected) << c.name;
}

TEST(ScreenTest, ScreenOfAWidgetAndTheTaskbarWithoutOne) {
  QWidget widget;
  widget.setGeometry(10, 10, 100, 100);
  EXPECT_EQ(CheckWidgetScreen(&widget), 0);
  widget.move(-50, -50);  // partly on the screen
  EXPECT_EQ(CheckWidgetScreen(&widget), 0);
  // Wholly outside the screen the result is -1, as for a null widget, while a partial overlap
  // still counts as being on it.
  widget.move(Screen().right() + 500, Screen().bottom() + 500);
  EXPECT_EQ(CheckWidgetScreen(&widget), -1);
  EXPECT_EQ(CheckWidgetScreen(nullptr), -1);

  // This screen keeps no strip from windows.
  ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), Screen());
  // The values below hold for a screen without a reserved strip, which the assertion has just
  // established; they match the defaults of the Taskbar struct, edge 4 and an empty rectangle.
  EXPECT_EQ(MissionToolBar(), 4);
  EXPECT_EQ(MissionToolHeight(), 0);
  EXPECT_EQ(MissionToolWidth(), 0);
}

TEST(EndowInputTest, TurnsInputMethodsOnForTheWidgetAndAllDescendants) {
  QWidget root;
  // Declared after their parents, the children are destroyed first and detach themselves, so no
  // parent tries to delete an object on the stack.
  QWidget panel(&root);
  QLabel label(&panel);
  QLineEdit edit(&panel);
  // The attribute is cleared beforehand, so finding it set later shows that EndowInput reached
  // these widgets at each level.
  for (QWidget* w : {&root, &panel, static_cast<QWidget*>(&label)}) w->setAttribute(Qt::WA_InputMethodEnabled, false);
  EndowInput(&root);
  for (QWidget* w : {&root, &panel, static_cast<QWidget*>(&label), static_cast<QWidget*>(&edit)}) {
    EXPECT_TRUE(w->testAttribute(Qt::WA_InputMethodEnabled)) << w->metaObject()->className();
  }
  EndowInput(nullptr);
}

}  // namespace

namespace {

// True as soon as one character lies in the basic block of CJK ideographs, U+4E00 to U+9FFF, so
// punctuation or Latin letters beside it do not matter. Empty text gives false.
bool HasChinese(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff) return true;
  return false;
}

}  // namespace

TEST(QtTranslationsTest, QtsOwnFileDialogSpeaksChinese) {
  // The translators must be installed before the dialog is built, because it fetches its texts
  // during construction.
  ASSERT_TRUE(InstallQtTranslations());
  QFileDialog dialog(nullptr, QString::fromUtf8("选择照片"));
  // A native dialog would not provide the Qt labels and buttons that are looked up by name and
  // type below.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
    const QLabel* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_TRUE(label) << name;
    EXPECT_TRUE(HasChinese(label->text())) << name << " " << label->text().toStdString();
  }
  const QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_TRUE(buttons);
  for (QAbstractButton* button : buttons->buttons())
    EXPECT_TRUE(HasChinese(button->text())) << button->text().toStdString();
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("选择照片"));

  // Installed translators affect the whole application, so they are removed here to keep later
  // tests from seeing translated texts. findChildren returns a separate list, which makes it
  // possible to delete the objects while looping.
  for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}
