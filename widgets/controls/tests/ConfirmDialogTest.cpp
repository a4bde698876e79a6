// The confirm dialog: look, answers, the per-user "do not ask again",
// placement and the shake.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "common/SerializeManager.h"
#include "testsupport/QtWait.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "ControlsTestSupport.h"

namespace {

using namespace std::chrono_literals;

using controlstest::Rgb;

// Nobody is signed in during these tests: the choice lives in table "0".
std::wstring Stored(const std::wstring& key) {
  // The fallback "absent" keeps a name that was not stored apart from a stored "0" or "1", so a
  // test can tell "nothing written" from "written unticked".
  return common::SinglePersistentInstance().GetValue(L"0", key, L"absent");
}

// An empty key makes a question whose choice is not remembered. The box is offered unless
// showCheck is passed as false.
DeletePromptStruct Question(const QString& key, bool showCheck = true) {
  DeletePromptStruct prompt;
  prompt.title = "Remove";
  prompt.content = "Remove the stock from the list?";
  prompt.okText = "OK";
  prompt.cancelText = "Cancel";
  prompt.showCheck = showCheck;
  prompt.key = key;
  return prompt;
}

// Runs PromptExec; once the dialog shows, `act` answers it.  `shown` tells
// whether it showed at all.
int Ask(DeletePromptMessage& dialog, const std::function<void(DeletePromptMessage&)>& act, bool* shown) {
  *shown = false;
  // PromptExec does not return until the question is answered, so the answer has to come from a
  // timer that fires while it is still running. Code placed after the call would run too late.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The timer may fire before the dialog is up. That tick is skipped and the next one, 10 ms
    // later, looks again.
    if (!dialog.isVisible()) return;
    // Stopped before the answer is given, so act runs once per question even if it processes
    // events itself.
    poll.stop();
    *shown = true;
    act(dialog);
  });
  poll.start();
  // With a stored choice this returns without showing anything. The local timer then dies with the
  // function, act is not called, and shown stays false. The references the lambda holds remain
  // valid for as long as the timer can fire.
  return dialog.PromptExec();
}

// findChild gives null for an unknown name and the callers use the result unchecked, so renaming a
// button in the dialog crashes these tests rather than failing them politely.
QPushButton* Button(DeletePromptMessage& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }
// Looked up by type alone, which works while the dialog has a single check box.
QCheckBox* Box(DeletePromptMessage& dialog) { return dialog.findChild<QCheckBox*>(); }

TEST(ConfirmDialogTest, LooksAsDrawn) {
  DeletePromptMessage dialog;
  dialog.SetPromptMessage(Question(""));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.size(), QSize(270, 142));
  // The colours below are read at fixed positions in the 270 by 142 picture, so a changed layout
  // or a screen scale other than 1 shifts what each of them hits.
  const QImage image = dialog.grab().toImage();
  EXPECT_EQ(image.pixel(0, 0), Rgb("#2c4c6a"));
  EXPECT_EQ(image.pixel(200, 15), Rgb("#17191d"));
  EXPECT_EQ(image.pixel(200, 31), Rgb("#141617"));
  EXPECT_EQ(image.pixel(200, 60), Rgb("#1c1e22"));
  for (const char* name : {"BtnOk", "BtnCancel"}) EXPECT_EQ(Button(dialog, name)->size(), QSize(54, 20)) << name;
  EXPECT_EQ(Button(dialog, "BtnClose")->size(), QSize(18, 18));
  EXPECT_EQ(Box(dialog)->text(), "不再提示");
  EXPECT_FALSE(Box(dialog)->isChecked());
  EXPECT_EQ(dialog.findChild<QLabel*>("LabelTitle")->text(), "Remove");
  EXPECT_EQ(dialog.windowTitle(), "Remove");
  QLabel* content = dialog.findChild<QLabel*>("LabelContext");
  EXPECT_TRUE(content->wordWrap());
  EXPECT_EQ(content->text(), "Remove the stock from the list?");
  EXPECT_EQ(Button(dialog, "BtnOk")->text(), "OK");
  // The one sign of every question (a removal, an update, the installer's
  // notes): a yellow disc with a white exclamation mark.
  QLabel* icon = nullptr;
  // The sign is recognised by its 35 by 35 size, because no object name is used for it here. The
  // assertion after the loop stops the test before a null label is used.
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->size() == QSize(35, 35)) icon = label;
  ASSERT_TRUE(icon);
  // The icon's corner is converted to dialog coordinates because the grab covers the whole dialog.
  // Column 17 is the middle of a 35 pixel icon and hits the mark, while column 6 in the middle row
  // hits the disc beside it.
  const QPoint at = icon->mapTo(&dialog, QPoint(0, 0));
  EXPECT_EQ(image.pixel(at + QPoint(6, 17)), Rgb("#ffcc33"));
  EXPECT_EQ(image.pixel(at + QPoint(17, 13)), Rgb("#ffffff"));
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  dialog.hide();
}

TEST(ConfirmDialogTest, AnswersAndClosePrompt) {
  struct Case {
    const char* how;
    std::function<void(DeletePromptMessage&)> act;
    int result;
    int closePrompts;
  };
  // The result is 1 for OK and 0 for the other ways out. The signal separates the last row:
  // closing the window from code emits ClosePrompt once, while the close button and Escape give
  // the same 0 without it.
  const Case cases[] = {
      {"ok", [](DeletePromptMessage& d) { Button(d, "BtnOk")->click(); }, 1, 0},
      {"cancel", [](DeletePromptMessage& d) { Button(d, "BtnCancel")->click(); }, 0, 0},
      {"close button", [](DeletePromptMessage& d) { Button(d, "BtnClose")->click(); }, 0, 0},
      {"escape", [](DeletePromptMessage& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0, 0},
      {"close()", [](DeletePromptMessage& d) { d.close(); }, 0, 1},
  };
  for (const Case& c : cases) {
    // A new dialog and spy for each row keep the signal count from carrying over between cases.
    DeletePromptMessage dialog;
    dialog.SetPromptMessage(Question(""));
    QSignalSpy closed(&dialog, &DeletePromptMessage::ClosePrompt);
    bool shown = false;
    EXPECT_EQ(Ask(dialog, c.act, &shown), c.result) << c.how;
    EXPECT_TRUE(shown) << c.how;
    EXPECT_EQ(closed.count(), c.closePrompts) << c.how;
  }
}

TEST(ConfirmDialogTest, StoredChoiceSkipsTheQuestion) {
  // The stored name is "Pormpt" followed by the question's key, and the spelling has to match
  // exactly to be found. The value is saved before SetPromptMessage because the box is already
  // expected to be ticked right after that call.
  common::SinglePersistentInstance().SaveValue<bool>(L"0", L"PormptUserDeleteOptiaonalTag", true);
  DeletePromptMessage dialog;
  dialog.SetPromptMessage(Question("UserDeleteOptiaonalTag"));
  EXPECT_TRUE(Box(dialog)->isChecked());
  bool shown = false;
  // The action would reject and give 0, so a result of 1 can only come from the stored choice.
  EXPECT_EQ(Ask(dialog, [](DeletePromptMessage& d) { d.reject(); }, &shown), 1);
  EXPECT_FALSE(shown);
  // Hidden box, same key: still answered at once.
  dialog.SetPromptMessage(Question("UserDeleteOptiaonalTag", false));
  EXPECT_EQ(Ask(dialog, [](DeletePromptMessage& d) { d.reject(); }, &shown), 1);
  EXPECT_FALSE(shown);
}

TEST(ConfirmDialogTest, TickThenConfirmStoresTickThenCancelDoesNot) {
  DeletePromptMessage dialog;
  bool shown = false;
  dialog.SetPromptMessage(Question("Cancelled"));
  EXPECT_EQ(Ask(dialog, [](DeletePromptMessage& d) {
              Box(d)->setChecked(true);
              Button(d, "BtnCancel")->click();
            }, &shown), 0);
  // The tick was set before cancelling, so this shows that the tick by itself stores nothing and
  // that confirming is what writes.
  EXPECT_EQ(Stored(L"PormptCancelled"), L"absent");

  dialog.SetPromptMessage(Question("Confirmed"));
  EXPECT_FALSE(Box(dialog)->isChecked());  // read anew for the key
  EXPECT_EQ(Ask(dialog, [](DeletePromptMessage& d) {
              Box(d)->setChecked(true);
              Button(d, "BtnOk")->click();
            }, &shown), 1);
  EXPECT_EQ(Stored(L"PormptConfirmed"), L"1");
  // Confirming unticked writes "0".
  dialog.SetPromptMessage(Question("Plain"));
  EXPECT_EQ(Ask(dialog, [](DeletePromptMessage& d) { Button(d, "BtnOk")->click(); }, &shown), 1);
  EXPECT_EQ(Stored(L"PormptPlain"), L"0");
}

TEST(ConfirmDialogTest, KeylessQuestionAfterATickedCancelIsAsked) {
  DeletePromptMessage* shared = DeletePromptMessage::Instance(nullptr);
  bool shown = false;
  shared->SetPromptMessage(Question("Keyed"));
  EXPECT_EQ(Ask(*shared, [](DeletePromptMessage& d) {
              Box(d)->setChecked(true);
              Button(d, "BtnCancel")->click();
            }, &shown), 0);
  // The cancelled question left the shared box ticked. Setting the next question has to clear it,
  // or the leftover tick could be taken for a choice to skip a question that has no key.
  shared->SetPromptMessage(Question(""));
  EXPECT_FALSE(Box(*shared)->isChecked());
  EXPECT_EQ(Ask(*shared, [](DeletePromptMessage& d) { Button(d, "BtnCancel")->click(); }, &shown), 0);
  EXPECT_TRUE(shown);
  // Keyless confirm writes nothing.
  EXPECT_EQ(Ask(*shared, [](DeletePromptMessage& d) {
              Box(d)->setChecked(true);
              Button(d, "BtnOk")->click();
            }, &shown), 1);
  // With an empty key the stored name would shrink to the bare prefix, so that is the entry to
  // look for.
  EXPECT_EQ(Stored(L"Pormpt"), L"absent");
  EXPECT_EQ(DeletePromptMessage::Instance(nullptr), shared);
}

TEST(ConfirmDialogTest, HiddenBoxConfirmWritesNothing) {
  DeletePromptMessage dialog;
  dialog.SetPromptMessage(Question("Hidden", false));
  bool shown = false;
  EXPECT_EQ(Ask(dialog, [](DeletePromptMessage& d) {
              EXPECT_FALSE(Box(d)->isVisible());
              // A hidden check box can still be ticked from code, so the tick is really there when
              // OK is clicked and only the hidden state keeps it from being stored.
              Box(d)->setChecked(true);
              Button(d, "BtnOk")->click();
            }, &shown), 1);
  EXPECT_EQ(Stored(L"PormptHidden"), L"absent");
}

TEST(ConfirmDialogTest, PlacementByAnchorMainAnchorAndPoint) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QWidget main;
  main.setGeometry(100, 100, 600, 400);
  QWidget other;
  other.setGeometry(400, 300, 200, 200);
  DeletePromptMessage dialog;
  dialog.SetPromptMessage(Question(""));
  QPoint point(300, 300);
  dialog.SsetMovePoint(point);
  // The position is read while the dialog is up, after PromptExec has placed it, and the dialog is
  // then rejected so the call returns.
  auto placedAt = [&](QPoint* where) {
    bool shown = false;
    Ask(dialog, [&](DeletePromptMessage& d) {
      *where = d.pos();
      d.reject();
    }, &shown);
  };
  QPoint at;
  placedAt(&at);
  EXPECT_EQ(at, QPoint(300 - 134, 300 - 70));  // centred on the point
  dialog.SetMoveMainWidget(&main);
  placedAt(&at);
  // The point (300, 300) is still set, so this also shows that the main widget outranks it.
  // Integer halves give the centre: 599 / 2 is 299 and 399 / 2 is 199, less 134 and 70 for the
  // dialog, which makes (265, 229).
  EXPECT_EQ(at, QPoint(100 + 299 - 134, 100 + 199 - 70));
  QPoint none(0, 0);
  dialog.SsetMovePoint(none);
  EXPECT_TRUE(screen.contains(at));
}

TEST(ConfirmDialogTest, SharedDialogAnchorIsClearedByNull) {
  QWidget main;
  main.setGeometry(100, 100, 600, 400);
  QWidget other;
  other.setGeometry(500, 400, 200, 200);
  DeletePromptMessage* shared = DeletePromptMessage::Instance(&other);
  shared->SetMoveMainWidget(&main);
  shared->SetPromptMessage(Question(""));
  QPoint at;
  bool shown = false;
  Ask(*shared, [&](DeletePromptMessage& d) {
    at = d.pos();
    d.reject();
  }, &shown);
  // Both anchors are set and the one given to Instance wins: 500 + 99 - 134 is 465 and 400 + 99 -
  // 70 is 429.
  EXPECT_EQ(at, QPoint(500 + 99 - 134, 400 + 99 - 70));
  // Passing null drops only the anchor given through Instance. The main widget stays set, so the
  // next question moves to (265, 229).
  DeletePromptMessage::Instance(nullptr);
  Ask(*shared, [&](DeletePromptMessage& d) {
    at = d.pos();
    d.reject();
  }, &shown);
  EXPECT_EQ(at, QPoint(100 + 299 - 134, 100 + 199 - 70));
  // The shared dialog outlives this test while main is a local, so its pointer has to be taken
  // back before main is destroyed.
  shared->SetMoveMainWidget(nullptr);
}

TEST(ConfirmDialogTest, ShakeEndsWhereItStartedAndCleansUp) {
  DeletePromptMessage dialog;
  dialog.SetPromptMessage(Question(""));
  dialog.move(200, 150);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Read once the window is exposed, since the window system may have put it somewhere other than
  // the requested position.
  const QPoint start = dialog.pos();
  dialog.ShakeWindow();
  ASSERT_EQ(dialog.findChildren<QPropertyAnimation*>().size(), 1);
  bool moved = false;
  ASSERT_TRUE(testsupport::QtWaitFor([&] {
    moved = moved || dialog.pos() != start;
    // Objects released with deleteLater go only when their DeferredDelete event is handled, which
    // plain event processing does not do outside the loop that posted it. Sending those events
    // here lets a finished animation leave the child list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.findChildren<QPropertyAnimation*>().isEmpty();
  }, 5s));
  EXPECT_TRUE(moved);
  EXPECT_EQ(dialog.pos(), start);
  dialog.hide();
}

}  // namespace
