// The global-search hook runs inside the application object's notify, so
// this program runs under SingleApplication itself.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "testsupport/GuiApp.h"
#include "widgets/framework/SingleApplication.h"

// The environment is set before the constructor runs, so the application sees the private folder
// from the start. The process id in the key keeps parallel runs apart.
QApplication* testsupport::MakeTestApplication(int& argc, char** argv) {
  // A private runtime folder and key: this process claims the key for its life.
  static std::string runtime = "/tmp/quorvane-search-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer. If it fails,
  // the environment stays as it was.
  if (mkdtemp(runtime.data())) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  return new SingleApplication(argc, argv, QStringLiteral("QuorvaneSearchTest%1").arg(getpid()));
}

namespace {

// A line edit with a class of its own.
class SearchEdit : public QLineEdit {
  Q_OBJECT
};

// Counts the key presses that reach it.
template <typename Base>
class Counting : public Base {
 public:
  // Counts presses that were delivered; one that the hook consumes does not show up here.
  int presses = 0;

 protected:
  // Counts first and then hands the event to Base, so it is accepted or ignored just as in the
  // plain widget.
  void keyPressEvent(QKeyEvent* event) override {
    ++presses;
    Base::keyPressEvent(event);
  }
};

// What kind of widget holds the focus. The read-only kinds take no typed text, so the table
// expects them to ask for a search like a plain widget.
enum class Focus { kPlain, kLineEdit, kLineEditSubclass, kTextEdit, kPlainTextEdit, kSpinBox, kReadOnlyText, kReadOnlyLine };

// Makes a fresh widget without a parent. Tests cast the kPlain one back to Counting<QWidget>, so
// that case must keep its type.
std::unique_ptr<QWidget> MakeFocus(Focus kind) {
  switch (kind) {
    case Focus::kPlain: return std::make_unique<Counting<QWidget>>();
    case Focus::kLineEdit: return std::make_unique<QLineEdit>();
    case Focus::kLineEditSubclass: return std::make_unique<SearchEdit>();
    case Focus::kTextEdit: return std::make_unique<QTextEdit>();
    case Focus::kPlainTextEdit: return std::make_unique<QPlainTextEdit>();
    case Focus::kSpinBox: return std::make_unique<QSpinBox>();
    case Focus::kReadOnlyText: return std::make_unique<QTextBrowser>();  // a flash's text
    case Focus::kReadOnlyLine: {
      auto line = std::make_unique<QLineEdit>();
      line->setReadOnly(true);
      return line;
    }
  }
  return nullptr;
}

// The cast holds because MakeTestApplication creates the application object as a
// SingleApplication.
SingleApplication* App() { return static_cast<SingleApplication*>(qApp); }

class GlobalSearch : public ::testing::Test {
 protected:
  // Puts a widget of the wanted kind into an active window and gives it the keyboard focus. Call
  // it at most once in a test: window_ is replaced first, and deleting a window deletes its
  // children, which focus_ owns as well. It returns void because the ASSERT macros need that.
  void Focus(Focus kind) {
    window_ = std::make_unique<QWidget>();
    focus_ = MakeFocus(kind);
    focus_->setParent(window_.get());
    focus_->setFocusPolicy(Qt::StrongFocus);
    window_->show();
    window_->activateWindow();
    // Until the window is active, focusWidget() would not return its child, so wait before setting
    // the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    focus_->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focus_.get());
  }

  // Listens to the hook; `consume` is what the receiver answers.
  void Listen(bool consume) {
    // A lambda connected without a context object runs directly inside the emit, so `success` is
    // written before the emitting code goes on. connection_ keeps just the latest connection, so
    // disconnect before listening again.
    connection_ = QObject::connect(App(), &SingleApplication::globalSearch, [this, consume](const QString& text, bool& success) {
      searches_.append(text);
      success = consume;
    });
  }

  // The application outlives the fixture and the lambda holds `this`; left connected, it would
  // write into a destroyed object. Disconnecting an empty or already closed connection does
  // nothing.
  void TearDown() override { QObject::disconnect(connection_); }

  std::unique_ptr<QWidget> window_;
  // Also a child of window_. Declared after it, so it is destroyed first and leaves the window,
  // which would otherwise delete it a second time.
  std::unique_ptr<QWidget> focus_;
  QStringList searches_;
  QMetaObject::Connection connection_;
};

// `text` serves twice: it goes into the key event, and it is the search expected when `searches`
// is true.
struct KeyCase {
  const char* name;
  enum Focus focus;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* text;
  bool searches;
};

class GlobalSearchKeys : public GlobalSearch, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(GlobalSearchKeys, AsksForASearchOnlyForPlainKeysOutsideTextInputs) {
  const KeyCase& c = GetParam();
  Focus(c.focus);
  Listen(false);
  QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
  QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, QString::fromUtf8(c.text));
  QApplication::sendEvent(focus_.get(), &press);
  QApplication::sendEvent(focus_.get(), &release);
  if (c.searches) {
    // Exactly one entry, so the release that follows the press must not ask again.
    EXPECT_EQ(searches_, QStringList{QString::fromUtf8(c.text)});
  } else {
    EXPECT_TRUE(searches_.isEmpty()) << searches_.join(',').toStdString();
  }
}

// The keypad flag alone still counts as a plain key, but not together with Control. Shift is
// enough to rule a letter out, and space is ruled out although it carries text. The subclass case
// shows that a text input need not be exactly QLineEdit.
INSTANTIATE_TEST_SUITE_P(
    Table, GlobalSearchKeys,
    ::testing::Values(
        KeyCase{"letter", Focus::kPlain, Qt::Key_A, Qt::NoModifier, "a", true},
        KeyCase{"digit", Focus::kPlain, Qt::Key_5, Qt::NoModifier, "5", true},
        KeyCase{"keypad_digit", Focus::kPlain, Qt::Key_5, Qt::KeypadModifier, "5", true},
        KeyCase{"shift_letter", Focus::kPlain, Qt::Key_A, Qt::ShiftModifier, "A", false},
        KeyCase{"ctrl_letter", Focus::kPlain, Qt::Key_A, Qt::ControlModifier, "\x01", false},
        KeyCase{"ctrl_digit", Focus::kPlain, Qt::Key_5, Qt::ControlModifier, "5", false},
        KeyCase{"ctrl_keypad_digit", Focus::kPlain, Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier, "5", false},
        KeyCase{"function_key", Focus::kPlain, Qt::Key_F5, Qt::NoModifier, "", false},
        KeyCase{"space", Focus::kPlain, Qt::Key_Space, Qt::NoModifier, " ", false},
        KeyCase{"line_edit", Focus::kLineEdit, Qt::Key_A, Qt::NoModifier, "a", false},
        KeyCase{"line_edit_subclass", Focus::kLineEditSubclass, Qt::Key_A, Qt::NoModifier, "a", false},
        KeyCase{"text_edit", Focus::kTextEdit, Qt::Key_5, Qt::NoModifier, "5", false},
        KeyCase{"plain_text_edit", Focus::kPlainTextEdit, Qt::Key_A, Qt::NoModifier, "a", false},
        KeyCase{"spin_box", Focus::kSpinBox, Qt::Key_5, Qt::NoModifier, "5", false},
        KeyCase{"read_only_text", Focus::kReadOnlyText, Qt::Key_6, Qt::NoModifier, "6", true},
        KeyCase{"read_only_line", Focus::kReadOnlyLine, Qt::Key_A, Qt::NoModifier, "a", true}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(GlobalSearch, AHandledSearchConsumesTheKeyAnUnhandledOneDeliversIt) {
  Focus(Focus::kPlain);
  auto* plain = static_cast<Counting<QWidget>*>(focus_.get());

  Listen(false);
  QTest::keyClick(focus_.get(), Qt::Key_B);
  EXPECT_EQ(searches_, QStringList{"b"});
  // The receiver answered false, so the key went on to the widget.
  EXPECT_EQ(plain->presses, 1);
  // Otherwise both receivers would log the next key, and each would write its own answer.
  QObject::disconnect(connection_);

  searches_.clear();
  Listen(true);
  QTest::keyClick(focus_.get(), Qt::Key_C);
  EXPECT_EQ(searches_, QStringList{"c"});
  EXPECT_EQ(plain->presses, 1);  // consumed
}

TEST_F(GlobalSearch, WithoutReceiverTheKeyIsDeliveredNormally) {
  Focus(Focus::kPlain);
  auto* plain = static_cast<Counting<QWidget>*>(focus_.get());
  QTest::keyClick(focus_.get(), Qt::Key_7);
  EXPECT_EQ(plain->presses, 1);
}

TEST_F(GlobalSearch, AKeyPressThatTravelsThroughTheWindowAsksOnce) {
  Focus(Focus::kPlain);
  Listen(false);
  // Through the top-level window, as the platform delivers keys: the window
  // hands the same event on to the focus widget.
  QTest::keyClick(window_->windowHandle(), Qt::Key_D);
  // The hook meets this press at the window and again at the widget; a second entry would mean it
  // asked at both.
  EXPECT_EQ(searches_, QStringList{"d"});
  EXPECT_EQ(static_cast<Counting<QWidget>*>(focus_.get())->presses, 1);
}

// A window shown but not yet active types into its own line: those keys are
// text, though the focus is still at a plain widget of another window.
TEST_F(GlobalSearch, AKeyHandedStraightToATextInputIsText) {
  Focus(Focus::kPlain);
  // The receiver consumes what it is asked about. If the hook went by the focus widget, which is
  // plain here, the 6 would be swallowed and the line would stay empty.
  Listen(true);
  QWidget other;
  // Owned by `other` once the parent is set, so it needs no delete.
  auto* line = new SearchEdit;
  line->setParent(&other);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, "6");
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_6, Qt::NoModifier, "6");
  QApplication::sendEvent(line, &press);
  QApplication::sendEvent(line, &release);
  EXPECT_TRUE(searches_.isEmpty()) << searches_.join(',').toStdString();
  EXPECT_EQ("6", line->text());
  // The same receiver still hears a key sent to the plain widget, so the empty list above does not
  // come from a lost connection.
  QTest::keyClick(focus_.get(), Qt::Key_7);
  EXPECT_EQ(searches_, QStringList{"7"});
}

TEST_F(GlobalSearch, NonKeyEventsNeverAsk) {
  Focus(Focus::kPlain);
  Listen(true);
  QTest::mouseClick(focus_.get(), Qt::LeftButton);
  QEvent update(QEvent::UpdateRequest);
  QApplication::sendEvent(focus_.get(), &update);
  EXPECT_TRUE(searches_.isEmpty());
}

TEST(SingleApplicationObject, FirstInstanceExitCodeAndSendOnFirstInstance) {
  SingleApplication* app = App();
  EXPECT_FALSE(app->isRunning());
  EXPECT_EQ(app->GetExitCode(), 0);
  app->SetExitCode(773);
  EXPECT_EQ(app->GetExitCode(), 773);
  // The application object is shared by the whole program, so the exit code goes back to 0.
  app->SetExitCode(0);
  // This process is the first instance under its key, so there is no other one to take the
  // message.
  EXPECT_FALSE(app->sendMessage(QStringLiteral("hello")));
  EXPECT_TRUE(app->inherits("SingleApplication"));
}

}  // namespace

#include "GlobalSearchTest.moc"
