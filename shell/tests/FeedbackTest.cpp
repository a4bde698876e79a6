// The feedback dialog: its looks, the length limit, and the post to the
// local service with a signed-in account, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "ShellTestSupport.h"
#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "shell/FeedBackWidget.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestEnv.h"
#include "testsupport/UserSession.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/SendPromptMessage.h"
#include "base/ServiceRegistry.h"

using namespace shelltest;
using testsupport::ServiceEnvironment;

namespace {

// Works CFeedBackWidget from the outside and looks at both ends, what the dialog shows and what
// the local service received. Before a test the fixture empties the service's feedback store,
// signs a user in and shows a new dialog; the test then fills the text field and clicks buttons by
// their object names. A fault set for kPath before the click decides how the post ends. The dialog
// deletes itself when closed, so the fixture holds it in a QPointer and tests can wait for that to
// turn null.
QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);
constexpr uint32_t kFeedbackUser = 100003;
const char kPath[] = "/pc/feedback/create";

// With a member name the array is taken from a top-level object, without one the body itself must
// be the array. Text that does not parse, or has the other shape, gives an empty array, so the
// size checks of the callers fail cleanly.
QJsonArray Json(const std::string& body, const char* member = nullptr) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body));
  return member ? document.object().value(member).toArray() : document.array();
}

// The text of the dialog's prompt, empty while none shows.
QString DialogPromptText(QWidget* dialog) {
  SendPromptMessage* prompt = dialog->findChild<SendPromptMessage*>();
  if (!prompt || !prompt->isVisible()) return QString();
  return prompt->findChild<QLabel*>("LabelContext")->text();
}

class FeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    std::string ignored;
    // Drops what earlier tests posted, since a test below counts the kept entries and expects just
    // its own.
    ServiceEnvironment::Service().Http("POST", "/__control/feedback/clear", "", &ignored);
    ASSERT_TRUE(testsupport::SignIn(kFeedbackUser));
    // Created with new and no parent because WA_DeleteOnClose makes the dialog delete itself,
    // which an object on the stack or in a unique_ptr would not survive.
    dialog = new CFeedBackWidget(nullptr);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  }
  void TearDown() override {
    // A test may have closed the dialog already; the QPointer is then null, and deleting null does
    // nothing.
    delete dialog.data();
    base::TaskManagerInstance().RevokeAllTasks(false);
    // Deferred deletions wait for an event loop, and none runs between tests, so they are carried
    // out here while the user center still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
  }
  QTextEdit* Edit() { return dialog->TextEdit(); }
  QPushButton* Confirm() { return dialog->ConfirmButton(); }
  // The name must be that of a button in the dialog, as findChild gives null for an unknown one.
  void Click(const char* name) { QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton); }
  int Posts() { return ServiceEnvironment::Service().RequestCount(kPath); }

  QPointer<CFeedBackWidget> dialog;
};

}  // namespace

TEST_F(FeedbackTest, SmallDarkDialogWithTitleTextFieldAndTwoButtons) {
  EXPECT_EQ(dialog->size(), QSize(350, 240));
  // Equal minimum and maximum sizes keep the dialog from being resized.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("提交反馈意见"));
  EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_FALSE(dialog->testAttribute(Qt::WA_QuitOnClose));
  EXPECT_FALSE(dialog->windowIcon().isNull());

  QWidget* strip = dialog->findChild<QWidget*>("WidgetTitle");
  QLabel* title = dialog->findChild<QLabel*>("FeedbackTitleName");
  ASSERT_TRUE(strip && title);
  EXPECT_EQ(strip->geometry(), QRect(0, 0, 350, 26));
  EXPECT_EQ(title->text(), QString::fromUtf8("意见反馈"));
  EXPECT_EQ(title->x(), 14);
  // At least as wide as the text in its own font, so the title is not cut off.
  EXPECT_GE(title->width(), QFontMetrics(title->font()).horizontalAdvance(title->text()));
  EXPECT_EQ(title->font().pixelSize(), 12);
  QPushButton* close = dialog->findChild<QPushButton*>("FeedbackCloseButton");
  EXPECT_EQ(close->size(), QSize(20, 20));
  // QRect::right() is the last column inside, left + width - 1. A button that ends 5 px before the
  // edge of the 350 px dialog therefore has right() = 344.
  EXPECT_EQ(close->geometry().right(), 350 - 5 - 1);

  EXPECT_EQ(Edit()->objectName(), "FeedbackContent");
  EXPECT_EQ(Edit()->size(), QSize(320, 154));
  EXPECT_EQ(Edit()->placeholderText(), QString::fromUtf8("请输入您的宝贵意见..."));
  // Mapped to the dialog's coordinates, because geometry() would be relative to whatever parent
  // the field has. The two button rectangles below are built the same way.
  const QRect edit(Edit()->mapTo(dialog, QPoint(0, 0)), Edit()->size());
  EXPECT_EQ(edit.top(), 26 + 12);
  EXPECT_TRUE(dialog->rect().contains(edit));
  EXPECT_EQ(Confirm()->text(), QString::fromUtf8("确定"));
  QPushButton* cancel = dialog->findChild<QPushButton*>("FeedbackCancel");
  EXPECT_EQ(cancel->text(), QString::fromUtf8("取消"));
  for (QPushButton* button : {Confirm(), cancel}) {
    EXPECT_EQ(button->size(), QSize(52, 22));
    EXPECT_GE(button->width(), QFontMetrics(button->font()).horizontalAdvance(button->text()));
  }
  const QRect ok(Confirm()->mapTo(dialog, QPoint(0, 0)), Confirm()->size());
  const QRect no(cancel->mapTo(dialog, QPoint(0, 0)), cancel->size());
  // The - 1 makes this the count of free columns between the buttons: with no.right() at 333 and a
  // width of 52, no.left() is 282 and ok.right() has to be 263.
  EXPECT_EQ(no.left() - ok.right() - 1, 18);
  EXPECT_EQ(no.right(), 350 - 16 - 1);
  // The field covers rows 38 to 191, so the first row below it is 192 and the buttons start at
  // 204.
  EXPECT_EQ(ok.top(), edit.bottom() + 1 + 12);

  // Black strip, dark page, darker text field, blue confirm face.
  const QImage shot = dialog->grab().toImage();
  EXPECT_EQ(shot.pixelColor(200, 13), QColor("#000000"));
  EXPECT_EQ(shot.pixelColor(5, 120), QColor("#23272d"));
  EXPECT_EQ(shot.pixelColor(edit.center()), QColor("#1c1e22"));
  // Read 2 px inside the corner, clear of the caption in the middle of the button.
  EXPECT_EQ(shot.pixelColor(ok.left() + 2, ok.top() + 2), QColor("#1558c0"));
  EXPECT_EQ(shot.pixelColor(no.left() + 2, no.top() + 2), QColor("#3a3f47"));
  // The title's white text lies in the strip.
  bool white = false;
  // Smoothed glyph edges are grey, so a single pixel with a lightness above 200 of 255 is enough.
  for (int x = title->x(); x < title->x() + title->width(); ++x) {
    for (int y = 0; y < 26; ++y) white = white || shot.pixelColor(x, y).lightness() > 200;
  }
  EXPECT_TRUE(white);
}

TEST_F(FeedbackTest, LengthLimitKeepsWhatFitsOfTheLastInput) {
  // 9990 characters leave room for ten more under the limit of 10000. Of the fifty pasted, the ten
  // x fit and no y may appear.
  const QString base(9990, QChar('a'));
  const QString pasted = QString(10, QChar('x')) + QString(40, QChar('y'));
  // Lengths count UTF-16 units, and each emoji takes two. With 9999 units in place one is free,
  // which is half an emoji, so that case expects nothing to be inserted and the cursor to stay at
  // 9999.
  const struct {
    const char* name;
    QString text;
    int cursor;  // -1: the end
    QString input;
    QString expected;
    // The cursor ends behind the part that was kept: pasting at 100 with ten characters accepted
    // gives 110.
    int expectedCursor;
  } cases[] = {
      {"paste at the end", base, -1, pasted, base + QString(10, QChar('x')), 10000},
      {"paste in the middle", base, 100, pasted, base.left(100) + QString(10, QChar('x')) + base.mid(100), 110},
      {"exactly full", QString(9999, QChar('a')), -1, "b", QString(9999, QChar('a')) + "b", 10000},
      {"one past full", QString(10000, QChar('a')), -1, "b", QString(10000, QChar('a')), 10000},
      {"two-unit characters stay whole", QString(9999, QChar('a')), -1, QString::fromUtf8("😀😀"),
       QString(9999, QChar('a')), 9999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Edit()->setPlainText(c.text);
    QTextCursor cursor = Edit()->textCursor();
    cursor.setPosition(c.cursor < 0 ? c.text.length() : c.cursor);
    Edit()->setTextCursor(cursor);
    QApplication::clipboard()->setText(c.input);
    Edit()->paste();
    EXPECT_EQ(Edit()->toPlainText().length(), c.expected.length());
    // Compared inside EXPECT_TRUE, so a failure does not print both texts of some 10000
    // characters.
    EXPECT_TRUE(Edit()->toPlainText() == c.expected);
    EXPECT_EQ(Edit()->textCursor().position(), c.expectedCursor);
  }
  // Typed keys go the same way.
  Edit()->setPlainText(QString(10000, QChar('a')));
  Edit()->moveCursor(QTextCursor::End);
  QTest::keyClicks(Edit(), "zz");
  EXPECT_TRUE(Edit()->toPlainText() == QString(10000, QChar('a')));
  // A whole text put in at once keeps its start.
  Edit()->setPlainText(QString(9995, QChar('a')) + QString(10, QChar('b')));
  // 9995 + 10 is five too many, so five of the ten b remain.
  EXPECT_TRUE(Edit()->toPlainText() == QString(9995, QChar('a')) + QString(5, QChar('b')));
}

TEST_F(FeedbackTest, BlanksAreRefusedWithoutARequestAndATextIsPostedSignedThenTheDialogCloses) {
  // Spaces, line breaks and a tab alone count as empty. The prompt is checked without a wait, so
  // the refusal has to happen within the click.
  Edit()->setPlainText(" \n\t  \n ");
  Click("FeedbackOk");
  EXPECT_EQ(DialogPromptText(dialog), QString::fromUtf8("意见不能为空"));
  EXPECT_TRUE(Confirm()->isEnabled());
  EXPECT_TRUE(dialog->isVisible());

  // The blanks at both ends and the line break are part of the check: the text has to arrive
  // untrimmed.
  const QString text = QString::fromUtf8("  行情刷新太慢\n请改进 ");
  Edit()->setPlainText(text);
  QSignalSpy finished(dialog.data(), &QDialog::finished);
  Click("FeedbackOk");
  // A disabled button takes no clicks, so the same text cannot be sent twice while the post is
  // under way.
  EXPECT_FALSE(Confirm()->isEnabled());
  ASSERT_TRUE(WaitGui([&] { return !finished.isEmpty(); }));
  // The spy keeps copies of the signal's arguments, so they can be read even if the dialog is
  // already gone.
  EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
  // Closed and deleted.
  ASSERT_TRUE(WaitGui([&] { return dialog.isNull(); }));

  // One signed POST (the blanks sent nothing), the text whole as its one field.
  const QJsonArray requests = Json(ServiceEnvironment::Service().Requests(kPath));
  ASSERT_EQ(requests.size(), 1);
  const QJsonObject post = requests[0].toObject();
  EXPECT_EQ(post.value("method").toString(), "POST");
  EXPECT_TRUE(post.value("sign_ok").toBool());
  const QString token = QString::fromStdWString(GetUserCenter()->GetToken());
  // With an empty token the next check would be content with a bare "token=".
  ASSERT_FALSE(token.isEmpty());
  // The token travels in the request's address, so an address logged unchanged would reveal it;
  // the failure tests below look for that.
  EXPECT_TRUE(post.value("target").toString().contains("token=" + token));
  const QJsonArray form = post.value("form").toArray();
  ASSERT_EQ(form.size(), 1);
  EXPECT_EQ(form[0].toObject().value("name").toString(), "content");
  EXPECT_EQ(form[0].toObject().value("value").toString(), text);

  // Looks at what the service stored, not just at the request it saw.
  std::string body;
  ServiceEnvironment::Service().Http("GET", "/__control/feedback", "", &body);
  const QJsonArray kept = Json(body, "data");
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept[0].toObject().value("content").toString(), text);
}

TEST_F(FeedbackTest, RefusedPostKeepsTheDialogForAnotherTryAndLogsNoToken) {
  OpenLog();
  // With a count of 1 the fault is used up by the first post, so the second try below gets the
  // normal answer.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault(kPath, R"("errno":1,"errmsg":"busy","count":1)"));
  const QString text = QString::fromUtf8("图表很好用");
  Edit()->setPlainText(text);
  Click("FeedbackOk");
  EXPECT_FALSE(Confirm()->isEnabled());
  // The click has already disabled the button, so its return to enabled marks the end of the
  // failed post.
  ASSERT_TRUE(WaitGui([&] { return Confirm()->isEnabled(); }));
  EXPECT_EQ(DialogPromptText(dialog), QString::fromUtf8("反馈失败，请重试"));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(Edit()->toPlainText() == text);

  ASSERT_TRUE(LogHas(L"report fail: strUrl = "));
  ASSERT_TRUE(LogHas(L"\"errno\":1"));
  const std::wstring token = GetUserCenter()->GetToken();
  // An empty string is found at position 0 of any text, so the search below needs a token that is
  // not empty.
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(Log().find(token), std::wstring::npos);
  // Shows that the address was logged at all; without this, the missing token would prove little.
  EXPECT_NE(Log().find(L"/pc/feedback/create"), std::wstring::npos);
  CloseLog();

  // The next try goes through.
  QSignalSpy finished(dialog.data(), &QDialog::finished);
  Click("FeedbackOk");
  ASSERT_TRUE(WaitGui([&] { return !finished.isEmpty(); }));
  EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
  EXPECT_EQ(Posts(), 2);
}

// A successful answer whose text holds a raw tab and a newline, which every
// other reply reader takes as JSON, is a success here too.
TEST_F(FeedbackTest, AnAnswerWithRawControlCharactersInATextSucceeds) {
  // The backslashes survive the raw literal and are resolved when the service reads the fault, so
  // the reply carries a real tab and a real line break inside errmsg, which strict JSON forbids.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault(
      kPath, R"("raw":"{\"errno\":0,\"errmsg\":\"收到\t谢谢\n\",\"data\":{}}","count":1)"));
  Edit()->setPlainText(QString::fromUtf8("很好"));
  QSignalSpy finished(dialog.data(), &QDialog::finished);
  Click("FeedbackOk");
  ASSERT_TRUE(WaitGui([&] { return !finished.isEmpty(); }));
  EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
}

TEST_F(FeedbackTest, ClosedWhileSendingShowsNothingWhenTheAnswerComes) {
  // The delay of 600 ms leaves time to cancel before the answer, and errno 1 makes it an answer
  // that would raise the prompt if the dialog were still there.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault(kPath, R"("delay_ms":600,"errno":1,"count":1)"));
  Edit()->setPlainText("slow");
  Click("FeedbackOk");
  // The request must have arrived before the cancel, or the test would close a dialog with nothing
  // under way.
  ASSERT_TRUE(ServiceEnvironment::Service().WaitForRequests(kPath, 1));
  Click("FeedbackCancel");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(dialog.isNull());
  // The request ends and its result reaches the GUI thread, which drops it.
  base::TaskManagerInstance().RevokeAllTasks(false);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  // allWidgets() lists child widgets and top-level windows alike, so a stray prompt is found
  // wherever it hangs.
  for (QWidget* widget : QApplication::allWidgets()) EXPECT_EQ(qobject_cast<SendPromptMessage*>(widget), nullptr);
}

// Shown, the dialog types into its text field; its texts take the
// application's font (the client's default font), only their sizes are its own.
TEST_F(FeedbackTest, ShownItFocusesTheTextFieldInTheApplicationsFont) {
  // The dialog's own focusWidget() is asked, which holds even when the offscreen window is not the
  // active one.
  EXPECT_EQ(dialog->focusWidget(), Edit());
  const QString family = QApplication::font().family();
  for (QWidget* widget : {static_cast<QWidget*>(dialog->findChild<QLabel*>("FeedbackTitleName")),
                          static_cast<QWidget*>(Edit()), static_cast<QWidget*>(Confirm())}) {
    SCOPED_TRACE(widget->objectName().toStdString());
    EXPECT_EQ(widget->font().family(), family);
  }
}

// A field like any other: pasted markup keeps its looks there, and the post
// carries the plain text.
TEST_F(FeedbackTest, PastedMarkupShowsAsItCameAndGoesOutAsPlainText) {
  // setMimeData() takes ownership of the object, so it is not deleted here.
  QMimeData* data = new QMimeData;
  data->setHtml(QString::fromUtf8("<b>行情</b>很好"));
  data->setText(QString::fromUtf8("行情很好"));
  QApplication::clipboard()->setMimeData(data);
  Edit()->paste();
  ASSERT_TRUE(Edit()->toPlainText() == QString::fromUtf8("行情很好"));
  // charFormat() describes the character before the cursor: position 1 asks about the first bold
  // character, position 3 about the first one after the bold pair.
  QTextCursor cursor(Edit()->document());
  cursor.setPosition(1);
  EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
  cursor.setPosition(3);
  EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);

  QSignalSpy finished(dialog.data(), &QDialog::finished);
  Click("FeedbackOk");
  ASSERT_TRUE(WaitGui([&] { return !finished.isEmpty(); }));
  const QJsonArray requests = Json(ServiceEnvironment::Service().Requests(kPath));
  ASSERT_EQ(requests.size(), 1);
  const QJsonArray form = requests[0].toObject().value("form").toArray();
  ASSERT_EQ(form.size(), 1);
  EXPECT_EQ(form[0].toObject().value("value").toString(), QString::fromUtf8("行情很好"));
}

// Every way a post fails ends the same for the user: the prompt, the text
// kept, the button back; the log tells a failed transfer from a refusal and
// writes the reply as text, never as a format.
TEST_F(FeedbackTest, EveryFailureKeepsTheTextAndLogsItsKind) {
  OpenLog();
  // The fault decides how the post ends, and line is the log text that proves it. In the first
  // case the reply is full of format specifiers, which must turn up in the log unchanged.
  const struct {
    const char* name;
    const char* fault;
    const wchar_t* line;
  } cases[] = {
      {"refused", R"("raw":"{\"errno\":7,\"errmsg\":\"100% %s %n %d\"}","count":1)",
       LR"(, ret = {"errno":7,"errmsg":"100% %s %n %d"})"},
      {"server error", R"("status":500,"count":1)", L"user feedback report fail"},
      {"dropped", R"("body":"drop","count":1)", L"user feedback report fail"},
      {"not json", R"("raw":"<html>busy</html>","count":1)", L", ret = <html>busy</html>"},
  };
  const QString text = QString::fromUtf8("K线图很清楚");
  Edit()->setPlainText(text);
  const std::wstring token = GetUserCenter()->GetToken();
  ASSERT_FALSE(token.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A prompt left by the previous case has the same text and would satisfy the check below, so
    // it is deleted first.
    qDeleteAll(dialog->findChildren<SendPromptMessage*>());
    // Two cases expect the same log line, so what counts is the increase by exactly one, not mere
    // presence.
    const int before = testsupport::CountOf(Log(), c.line);
    ASSERT_TRUE(ServiceEnvironment::Service().SetFault(kPath, c.fault));
    Click("FeedbackOk");
    ASSERT_TRUE(WaitGui([&] { return Confirm()->isEnabled(); }));
    EXPECT_EQ(DialogPromptText(dialog), QString::fromUtf8("反馈失败，请重试"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(Edit()->toPlainText() == text);
    // The log line may come later than the button's return, so it is polled for every 20 ms.
    EXPECT_TRUE(testsupport::WaitFor([&] { return testsupport::CountOf(Log(), c.line) == before + 1; },
                                     testsupport::WaitLimit(), std::chrono::milliseconds(20)));
  }
  EXPECT_EQ(Log().find(token), std::wstring::npos);
  CloseLog();
  // Four cases, one post each: no failure, not even the dropped connection, leads to a retry by
  // itself.
  EXPECT_EQ(Posts(), 4);
}
