// Typing a code at a window of the client opens the quick search with every
// key typed, in order, under the application object the client runs
// (offscreen, against the local service's reference data).
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "SearchFixture.h"
#include "base/TaskManager.h"
#include "marketviews/search/QuickSearchStock.h"
#include "marketviews/search/StockSearch.h"
#include "testsupport/GuiApp.h"
#include "widgets/framework/SingleApplication.h"

QApplication* testsupport::MakeTestApplication(int& argc, char** argv) {
  // A private runtime folder and key: this process claims the key for its life.
  static std::string runtime = "/tmp/quorvane-typing-XXXXXX";
  if (mkdtemp(runtime.data())) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  return new SingleApplication(argc, argv, QStringLiteral("QuorvaneTypingTest%1").arg(getpid()));
}

namespace {

using testsupport::QtWaitFor;

// A window of the client with a focus that is no text input; the search
// request makes the pop-up on first use and shows it, as the main window does.
class TypingAtTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApplicationState(Qt::ApplicationActive);
    window_.setGeometry(100, 100, 600, 400);
    focus_ = new QWidget(&window_);
    focus_->setFocusPolicy(Qt::StrongFocus);
    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    focus_->setFocus();
    connection_ = QObject::connect(static_cast<SingleApplication*>(qApp), &SingleApplication::globalSearch,
                                   [this](const QString& text, bool& handled) {
                                     handled = true;
                                     Show(text);
                                   });
  }
  void TearDown() override { QObject::disconnect(connection_); }

  void Show(const QString& text) {
    if (!box_) {
      box_ = std::make_unique<QuickSearchStock>(shell::DataServiceFactories());
      box_->setWindowFlags(Qt::WindowStaysOnTopHint | Qt::Tool | Qt::FramelessWindowHint);
      box_->setFixedSize(210, 256);
      chosen_ = std::make_unique<QSignalSpy>(box_.get(), &QuickSearchStock::RowDbClicked);
    }
    box_->SetSearchContent(text);
    box_->move(480, 220);
    box_->show();
  }

  // Back at the window, as after a search closed with Esc.
  void Refocus() {
    box_->hide();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    focus_->setFocus();
  }

  QWidget window_;
  QWidget* focus_ = nullptr;
  std::unique_ptr<QuickSearchStock> box_;
  std::unique_ptr<QSignalSpy> chosen_;
  QMetaObject::Connection connection_;
};

TEST_F(TypingAtTheWindow, EveryKeyTypedBeforeThePopUpIsActiveReachesItInOrder) {
  const struct {
    const char* search;
    std::string typed;
    QString opens;
  } cases[] = {{"first", "600010", "SH600010"}, {"later", "300010", "SZ300010"}, {"later, the same", "300010", "SZ300010"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    // Typed faster than the pop-up comes up: every key reaches the window.
    for (const char key : c.typed) QTest::keyClick(focus_, key);
    ASSERT_TRUE(box_);
    // Return, once the pop-up is active, goes to its line.
    ASSERT_TRUE(QtWaitFor([&] { return box_->isActiveWindow(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QtWaitFor([&] { return chosen_->count() == 1; }));
    EXPECT_EQ(QString::fromStdString(c.typed), box_->Content());
    EXPECT_EQ(c.opens, chosen_->takeFirst().at(0).toString());
    Refocus();
  }
}

// A window manager slow to hand the new pop-up the focus: the typing falls
// due while the keys still reach the window, one by one; they all join it.
TEST_F(TypingAtTheWindow, KeysTypedWhileThePopUpWaitsForTheFocusFollowTheFirst) {
  QTest::keyClick(focus_, '6');
  ASSERT_TRUE(box_);
  ASSERT_TRUE(QtWaitFor([&] { return box_->isActiveWindow(); }));
  // The focus stays at the window for now.
  QApplication::setActiveWindow(&window_);
  focus_->setFocus();
  ASSERT_FALSE(box_->isActiveWindow());
  ASSERT_TRUE(box_->Content().isEmpty()) << "typed before its time";
  bool due = false;  // after the pop-up's own delay
  QTimer::singleShot(static_cast<int>(base::ScaledMs(60).count()), [&due] { due = true; });
  ASSERT_TRUE(QtWaitFor([&] { return due; }));
  for (const char key : std::string("00010")) QTest::keyClick(focus_, key);
  ASSERT_TRUE(QtWaitFor([&] { return box_->isActiveWindow(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QtWaitFor([&] { return chosen_->count() == 1; })) << box_->Content().toStdString();
  EXPECT_EQ("600010", box_->Content());
  EXPECT_EQ("SH600010", chosen_->takeFirst().at(0).toString());
}

}  // namespace
