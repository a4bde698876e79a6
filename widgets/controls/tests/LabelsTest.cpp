// The eliding label, the label-like text browser, the link label and the
// line edit with its tip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "testsupport/QtWait.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/controls/ElidedLabel.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/controls/LineEditPrompt.h"
#include "widgets/controls/RichTextLabel.h"

namespace {

using namespace std::chrono_literals;

// A size in pixels rather than points keeps the measured widths independent of the screen's
// resolution.
QFont TestFont() {
  QFont font;
  font.setPixelSize(12);
  return font;
}

// A text at least `width` pixels wide in the font, and no more than a
// few pixels beyond.
QString TextOfWidth(const QFontMetrics& metrics, int width) {
  // Adds one letter at a time and stops at the first width that reaches the target, so the excess
  // is less than one letter. A target of 0 gives an empty text.
  QString text;
  while (metrics.horizontalAdvance(text) < width) text += QChar('n');
  return text;
}

// Lets a test compare what a reader would see: tags disappear and entities turn back into
// characters.
QString PlainOf(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}

TEST(ElidedLabelTest, ElidesToTheLabelWidthTimesItsLines) {
  ElidedLabel label;
  label.setFont(TestFont());
  const QFontMetrics metrics(label.font());
  const QString full = TextOfWidth(metrics, 150);
  // Guards the numbers in the table: the text must be too wide for one 100 pixel line yet fit the
  // room that two lines give, whatever font the machine has.
  ASSERT_LE(metrics.horizontalAdvance(full), 160);
  label.resize(100, 40);
  label.SetFullText(full);

  // The last row returns to one line after the whole text was shown, so the room is worked out
  // anew on each change. The width column is compared only in the rows that are cut.
  struct Case {
    int lines;
    bool whole;
    int available;
  } cases[] = {{1, false, 100}, {2, true, 180}, {1, false, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    label.SetLineNum(c.lines);
    if (c.whole) {
      EXPECT_EQ(label.text(), full);
    } else {
      EXPECT_EQ(label.text(), metrics.elidedText(full, Qt::ElideRight, c.available));
      // U+2026 is the single ellipsis character, not three dots.
      EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
      EXPECT_LE(metrics.horizontalAdvance(label.text()), c.available);
    }
  }
  EXPECT_EQ(label.FullText(), full);
}

TEST(ElidedLabelTest, ATextExactlyAsWideAsTheRoomIsWhole) {
  ElidedLabel label;
  label.setFont(TestFont());
  const QFontMetrics metrics(label.font());
  const QString full = TextOfWidth(metrics, 90);
  // The label is exactly as wide as the text, which checks the boundary: equal widths count as
  // fitting, and only a wider text is cut.
  label.resize(metrics.horizontalAdvance(full), 20);
  label.SetFullText(full);
  EXPECT_EQ(label.text(), full);
}

TEST(ElidedLabelTest, ResizingElidesAgainWithoutAPaint) {
  ElidedLabel label;
  label.setFont(TestFont());
  const QFontMetrics metrics(label.font());
  const QString full = TextOfWidth(metrics, 150);
  label.resize(400, 20);
  label.show();
  label.SetFullText(full);
  EXPECT_EQ(label.text(), full);
  label.resize(100, 20);
  // Delivers posted events so that the resize has taken effect before the text is read. The new
  // text must come from the resize and not from a later paint.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(label.text(), metrics.elidedText(full, Qt::ElideRight, 100));
  // Painting shows the text; it does not change it.
  const QString shown = label.text();
  label.grab();
  EXPECT_EQ(label.text(), shown);
}

TEST(ElidedLabelTest, LineSpacingShowsTheTextEscapedInAParagraph) {
  ElidedLabel label;
  label.setFont(TestFont());
  const QFontMetrics metrics(label.font());
  label.resize(600, 20);
  label.SetLineSpacing("6px");
  // Contains a bare less-than sign, an ampersand and a real tag. If the label did not escape them,
  // the tag would vanish from the plain text and the comparison below would fail.
  const QString markup = "1<2 & <b>bold</b>";
  label.SetFullText(markup);
  EXPECT_EQ(label.textFormat(), Qt::RichText);
  EXPECT_TRUE(label.text().startsWith("<p style='margin:6px'>"));
  EXPECT_EQ(PlainOf(label.text()), markup);

  // Elided: the paragraph carries the line height and the cut text.
  const QString longText = "<i>" + TextOfWidth(metrics, 300);
  label.resize(100, 20);
  label.SetFullText(longText);
  EXPECT_TRUE(label.text().startsWith("<p style='line-height:6px'>"));
  // The expected cut is measured on the raw text, so eliding has to come before escaping. The
  // other way round, an entity such as &lt; would count as four letters and could be cut in the
  // middle.
  EXPECT_EQ(PlainOf(label.text()), metrics.elidedText(longText, Qt::ElideRight, 100));

  // Without spacing it is plain text again.
  label.SetLineSpacing(QString());
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  EXPECT_EQ(label.text(), metrics.elidedText(longText, Qt::ElideRight, 100));
}

TEST(ElidedLabelTest, TextLimitsFollowTheTextWidth) {
  ElidedLabel label;
  label.setFont(TestFont());
  const QFontMetrics metrics(label.font());
  const QString wide = TextOfWidth(metrics, 120);
  const QString narrow = TextOfWidth(metrics, 50);
  // These two checks make sure the texts lie on either side of the limit of 80, or the cases below
  // would not test different branches.
  ASSERT_GT(metrics.horizontalAdvance(wide), 80);
  ASSERT_LT(metrics.horizontalAdvance(narrow), 80);

  // The minimum width becomes the smaller of the limit and the text's width: 80 for the wide text,
  // and the text's own width for the narrow one.
  label.SetTextLimitShrink(wide, 80);
  EXPECT_EQ(label.minimumWidth(), 80);
  EXPECT_EQ(label.FullText(), wide);
  label.SetTextLimitShrink(narrow, 80);
  EXPECT_EQ(label.minimumWidth(), metrics.horizontalAdvance(narrow));
  label.SetTextLimitExpand(wide);
  EXPECT_EQ(label.maximumWidth(), metrics.horizontalAdvance(wide));

  label.SetUrl("https://example.invalid/a");
  EXPECT_EQ(label.GetUrl(), QString("https://example.invalid/a"));
}

// Counts the mouse releases that reach it.
class ReleaseCounter : public QWidget {
 public:
  int releases = 0;

 protected:
  // Qt offers a mouse event that a child ignores to its parent, so a count here means that the
  // child let the release through.
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

TEST(CLabelBrowserTest, AutoHeightFollowsTheDocument) {
  CLabelBrowser browser(nullptr, true);
  browser.SetAutoHeight(true);
  browser.resize(200, 10);
  browser.show();
  browser.setPlainText("one");
  const int oneLine = browser.height();
  // The frame counts twice, for top and bottom, and the document's fractional height is cut to
  // whole pixels by the cast. The same sum must hold after growing to three lines, and going back
  // to one line must shrink the browser again.
  EXPECT_EQ(oneLine, int(browser.frameWidth() * 2 + browser.document()->size().height()));
  browser.setPlainText("one\ntwo\nthree");
  EXPECT_GT(browser.height(), oneLine);
  EXPECT_EQ(browser.height(), int(browser.frameWidth() * 2 + browser.document()->size().height()));
  browser.setPlainText("one");
  EXPECT_EQ(browser.height(), oneLine);
  EXPECT_EQ(browser.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(CLabelBrowserTest, CtrlCLeavesTheClipboardAloneOtherCopyKeysDoNot) {
  CLabelBrowser browser;
  browser.show();
  browser.setPlainText("copy me");
  browser.selectAll();
  // A known text goes in first, so an untouched clipboard can be told from one that was
  // overwritten.
  QApplication::clipboard()->setText("keep");
  QTest::keyClick(&browser, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("keep"));
  // The other copy shortcut works on the same selection, which proves that there was something to
  // copy when Ctrl+C left the clipboard alone.
  QTest::keyClick(&browser, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("copy me"));
}

TEST(CLabelBrowserTest, LinkClicksStayOtherClicksReachTheParent) {
  ReleaseCounter parent;
  // The layout and the browser are created with the stack widget as parent, which deletes them, so
  // the test does not.
  auto* layout = new QVBoxLayout(&parent);
  auto* browser = new CLabelBrowser(&parent);
  layout->addWidget(browser);
  browser->setHtml("<p><a href='https://example.invalid/x'>LINKLINKLINK</a></p><p>plain words below</p>");
  parent.resize(300, 200);
  parent.show();
  QSignalSpy anchors(browser, &QTextBrowser::anchorClicked);

  QTextCursor onLink(browser->document());
  // Position 3 lies inside the twelve letters of the link.
  onLink.setPosition(3);
  // A scroll area takes its mouse events on the viewport, and cursorRect answers in viewport
  // coordinates, so the click has to be sent there and not to the browser itself.
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, browser->cursorRect(onLink).center());
  EXPECT_EQ(anchors.count(), 1);
  EXPECT_EQ(parent.releases, 0);

  QTextCursor onPlain(browser->document());
  // The last block is the plain paragraph, and four characters in is inside its first word.
  onPlain.setPosition(browser->document()->lastBlock().position() + 4);
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, browser->cursorRect(onPlain).center());
  EXPECT_EQ(anchors.count(), 1);
  EXPECT_EQ(parent.releases, 1);
}

TEST(LabelLinkTest, EveryReleaseClicksOnlyNonLinkReleasesReachTheParent) {
  ReleaseCounter parent;
  auto* label = new LabelLink(&parent);
  label->setFont(TestFont());
  label->setText("<a href='https://example.invalid/x'>LINKLINK</a> and some more words");
  label->move(0, 0);
  // At its hinted size the label ends where its text ends, so a click 4 pixels from the right edge
  // lands on the plain words.
  label->resize(label->sizeHint());
  parent.resize(400, 50);
  parent.show();
  QSignalSpy clicks(label, &LabelLink::ClickLabel);
  QSignalSpy links(label, &QLabel::linkActivated);

  const QFontMetrics metrics(label->font());
  const int y = label->height() / 2;
  // The width of three letters falls well inside the eight-letter link. Here ClickLabel is emitted
  // along with linkActivated, but the parent sees nothing.
  QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(metrics.horizontalAdvance("LIN"), y));
  EXPECT_EQ(links.count(), 1);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(parent.releases, 0);

  QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(label->width() - 4, y));
  EXPECT_EQ(links.count(), 1);
  EXPECT_EQ(clicks.count(), 2);
  EXPECT_EQ(parent.releases, 1);

  // The signal is not tied to the left button: a right click also raises the count, from 2 to 3.
  QTest::mouseClick(label, Qt::RightButton, Qt::NoModifier, QPoint(label->width() - 4, y));
  EXPECT_EQ(clicks.count(), 3);
}

// A wrapped label's links answer the mouse where they are painted: on the
// lines an address takes by wrapping inside its word too.  A click on a link
// opens it, one beside it or a press that ends off the link opens nothing,
// and the pointing hand shows over a link only.
TEST(RichTextLabelTest, LinksAnswerTheMouseWhereTheyArePainted) {
  QWidget parent;
  auto* label = new RichTextLabel(&parent);
  label->setFont(TestFont());
  label->setWordWrap(true);
  // The run of 80 equal letters has no place to break, so the label must wrap inside the word,
  // which is the case under test.
  const QString address = "https://example.invalid/" + QString(80, 'a');
  label->setText("<a href='" + address + "'>" + address + "</a><br>plain words");
  // The height is exactly what the wrapped text needs at 150 pixels, which lets the click
  // positions be counted up from the bottom edge.
  label->setGeometry(0, 0, 150, label->heightForWidth(150));
  parent.resize(200, 400);
  parent.show();
  const QFontMetrics metrics(label->font());
  ASSERT_GT(metrics.horizontalAdvance(address), 3 * label->width());
  QSignalSpy links(label, &QLabel::linkActivated);
  // The address's last line, above the plain one.
  const QPoint onLink(4, label->height() - metrics.lineSpacing() * 3 / 2);
  // Half a line up from the bottom is the middle of the last line, and one and a half is the
  // middle of the line above. With a spacing of 16 these are 8 and 24 pixels.
  const QPoint beside(4, label->height() - metrics.lineSpacing() / 2);
  // The move is sent directly with no button held, as a hovering pointer would, so the cursor
  // shape can be checked without moving the real pointer.
  auto move = [&](QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, label->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &event);
  };

  move(onLink);
  EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, onLink);
  ASSERT_EQ(links.count(), 1);
  EXPECT_EQ(links.at(0).at(0).toString(), address);

  move(beside);
  EXPECT_NE(label->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, beside);
  EXPECT_EQ(links.count(), 1);

  // Pressing on the link and letting go beside it must not open it, so the count stays at the 1
  // from the first click.
  QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, onLink);
  QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, beside);
  EXPECT_EQ(links.count(), 1);
}

QList<QWidget*> Tips() {
  QList<QWidget*> tips;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // A tip is a window of its own and not a child of the field, so it is searched for among the
    // top-level widgets by class name. Hidden tips are listed too, which is why the tests check
    // visibility separately.
    if (window->inherits("Prompt")) tips.append(window);
  }
  return tips;
}

TEST(LineEditPromptTest, ASecondPromptReusesTheTipBelowTheFieldWithItsTextAndTime) {
  QWidget form;
  form.setGeometry(100, 100, 300, 100);
  auto* edit = new LineEditPrompt(&form);
  edit->setGeometry(20, 30, 200, 28);
  form.show();

  // A minute is far longer than the test runs, so if the second call did not replace this
  // interval, the wait for the tip to hide would fail.
  edit->ShowPrompt("first", "one", 60000);
  ASSERT_EQ(Tips().size(), 1);
  // A QPointer turns null when its widget is deleted, which the end of the test relies on.
  QPointer<QWidget> tip = Tips().first();
  QElapsedTimer clock;
  clock.start();
  edit->ShowPrompt("first", "two", 200);
  ASSERT_EQ(Tips().size(), 1);
  EXPECT_EQ(Tips().first(), tip.data());
  EXPECT_TRUE(tip->isVisible());
  // The tip starts 5 pixels in from the field's left edge and overlaps its bottom by 2: for a
  // height of 28 that is the point (5, 26), converted to screen coordinates.
  EXPECT_EQ(tip->pos(), edit->mapToGlobal(QPoint(5, edit->height() - 2)));
  EXPECT_EQ(tip->findChild<QLabel*>("LabelText")->text(), QString("two"));

  // The second interval times it.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !tip->isVisible(); }));
  // The bound is loose for slow machines, yet far below the first interval of 60000, so it still
  // tells which of the two was used.
  EXPECT_LT(clock.elapsed(), 5000);

  // The tip goes with its field.
  delete edit;
  // The tip may be released with deleteLater, so the pending deletions are carried out before the
  // pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(tip.isNull());
}

TEST(LineEditPromptTest, TypingKeepsTheTipAClickIntoTheFieldHidesIt) {
  LineEditPrompt edit;
  edit.resize(200, 28);
  edit.show();
  edit.ShowPrompt("first", "wrong", 60000);
  // value(0) gives null for an empty list, where first() would not be allowed, so a missing tip
  // fails at the assertion.
  QWidget* tip = Tips().value(0);
  ASSERT_TRUE(tip);
  QTest::keyClicks(&edit, "abc");
  EXPECT_TRUE(tip->isVisible());
  QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_FALSE(tip->isVisible());
  // The pointer taken earlier is used again here, so hiding must keep the tip alive and the next
  // prompt must show that same widget.
  edit.ShowPrompt("first", "again", 60000);
  EXPECT_TRUE(tip->isVisible());
  edit.HidePrompt();
  EXPECT_FALSE(tip->isVisible());
}

}  // namespace
