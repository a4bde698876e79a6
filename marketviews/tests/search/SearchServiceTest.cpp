// The quick search pop-up and the F10 window over the local service's
// reference data, signed in (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QWebView>

#include <atomic>
#include <functional>
#include <memory>

#include "shell/ServiceFactories.h"
#include "base/ServiceRegistry.h"
#include "base/TaskManager.h"
#include "marketviews/search/QuickSearchStock.h"
#include "marketviews/search/StockF10Dialog.h"
#include "marketviews/search/StockSearch.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/HostileMarkup.h"
#include "testsupport/QtWait.h"
#include "testsupport/ScopedSkin.h"
#include "SearchFixture.h"
#include "testsupport/UserSession.h"
#include "widgets/web/WebWidget.h"

namespace {

using testsupport::QtWaitFor;

// Counts the Esc presses that reach a widget.
class EscCounter : public QObject {
 public:
  // Only key presses are counted, so one QTest::keyClick, which sends a press and a release, adds
  // at most 1.
  int count = 0;

 protected:
  // As an event filter this sees an event before the watched widget does; returning false lets it
  // travel on, so counting does not alter the behaviour under test.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) ++count;
    return false;
  }
};

// Each test gets a fresh pop-up over the reference data the environment loaded. Open() brings it
// up with handed text, and Containing() gives a count to hold against the filtered rows in
// Proxy().
class QuickSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // An inactive announcement closes the pop-up, so each test starts from the active state.
    SetApplicationState(Qt::ApplicationActive);
    box = std::make_unique<QuickSearchStock>(shell::DataServiceFactories());
    box->setWindowFlags(Qt::WindowStaysOnTopHint | Qt::Tool | Qt::FramelessWindowHint);
    box->setFixedSize(210, 256);
    box->move(300, 300);
  }
  // The rows of every list the pop-up searches that contain `text`.
  int Containing(const QString& text) const {
    // Counts on the unfiltered source model, so the result does not depend on the filter it is
    // compared with.
    int count = 0;
    // The casts are unchecked: the table's model has to be a sort/filter proxy directly over a
    // standard item model.
    const auto* source = static_cast<QStandardItemModel*>(static_cast<QSortFilterProxyModel*>(Proxy())->sourceModel());
    for (int row = 0; row < source->rowCount(); ++row) {
      // Column 2 is hidden in the table but counts here too. The break makes a row count once,
      // even if two of its columns contain the text. Every cell needs an item, as item() is
      // dereferenced unchecked.
      for (int column = 0; column < 3; ++column) {
        if (source->item(row, column)->text().contains(text, Qt::CaseInsensitive)) {
          ++count;
          break;
        }
      }
    }
    return count;
  }
  QAbstractItemModel* Proxy() const { return box->Table()->model(); }
  bool Open(const QString& content) {
    box->SetSearchContent(content);
    box->show();
    // The handed text is typed only once the event loop turns after the show, hence the wait.
    // False means the line never came to hold exactly `content`.
    return QtWaitFor([&] { return box->Content() == content; });
  }

  std::unique_ptr<QuickSearchStock> box;
};

TEST_F(QuickSearch, TypesTheHandedCharacterAndMarksTheFirstMatch) {
  const auto* source = static_cast<QStandardItemModel*>(static_cast<QSortFilterProxyModel*>(Proxy())->sourceModel());
  // The pop-up lists five groups one after another, and nothing is merged: the row count has to be
  // the plain sum of their sizes.
  const size_t expected = GetStockCommon()->GetStocks(stock::kAllAShares).size() +
                          GetStockCommon()->GetPlates(stock::kIndustryPlate).size() +
                          GetStockCommon()->GetPlates(stock::kConceptPlate).size() +
                          GetStockCommon()->GetIndexes(stock::kShanghaiIndex).size() +
                          GetStockCommon()->GetIndexes(stock::kShenzhenIndex).size();
  // Guards against empty reference data, with which the equalities below would hold while proving
  // nothing.
  ASSERT_GT(expected, 10u);
  EXPECT_EQ(static_cast<int>(expected), source->rowCount());
  EXPECT_EQ(static_cast<int>(expected), Proxy()->rowCount());
  EXPECT_TRUE(box->Table()->isColumnHidden(2));

  ASSERT_TRUE(Open("a"));
  ASSERT_GT(Containing("a"), 0);
  // The filter has to keep exactly the rows that an independent, case-insensitive search of all
  // three columns finds.
  EXPECT_EQ(Containing("a"), Proxy()->rowCount());
  EXPECT_EQ(0, box->Table()->MarkedRow());
  EXPECT_FALSE(box->NoResultLabel()->isVisible());

  QSignalSpy chosen(box.get(), &QuickSearchStock::RowDbClicked);
  // The keys go to the edit, yet move the mark in the table: row 0, down to 1, up to 0, and the
  // second Up has to stay at 0. Wrapping round would choose the last row instead.
  QTest::keyClick(box->Edit(), Qt::Key_Down);
  QTest::keyClick(box->Edit(), Qt::Key_Up);
  QTest::keyClick(box->Edit(), Qt::Key_Up);
  QTest::keyClick(box->Edit(), Qt::Key_Return);
  // Asserted, not expected, because takeFirst() below needs a recorded signal.
  ASSERT_EQ(1, chosen.count());
  const QString code = chosen.takeFirst().at(0).toString();
  EXPECT_EQ(Proxy()->index(0, 0).data().toString(), code);
  EXPECT_EQ(code.toUpper(), code);
  EXPECT_TRUE(box->isVisible()) << "a choice leaves the pop-up to the shell";

  // Not a letter or digit: nothing typed, the line cleared.
  box->hide();
  ASSERT_TRUE(Open(QString()));
  box->hide();
  // Leftover text makes the wait below meaningful: the line has to be cleared, not merely be empty
  // already. Open("#") would not do here, as it waits for the line to read "#".
  box->Edit()->setText("6");
  box->SetSearchContent("#");
  box->show();
  EXPECT_TRUE(QtWaitFor([&] { return box->Content().isEmpty(); }));
}

// Keys typed fast after the first one, before the pop-up typed that one
// (into the search line or handed by the shell again), follow it in order.
TEST_F(QuickSearch, KeysTypedBeforeTheHandedCharacterArrivesFollowIt) {
  const struct {
    const char* name;
    std::function<void()> next;
    QString expected;
  } cases[] = {
      {"into the line", [&] { QTest::keyClicks(box->Edit(), "0"); }, "60"},
      {"handed again", [&] { box->SetSearchContent("0"); }, "60"},
      {"handed, then into the line",
       [&] {
         // Traced: "6" is pending, "0" is handed after it, then "0" and "1" are typed and
         // Backspace takes the "1" away, which leaves "600".
         box->SetSearchContent("0");
         QTest::keyClicks(box->Edit(), "01");
         QTest::keyClick(box->Edit(), Qt::Key_Backspace);
       },
       "600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box->hide();
    // The old text has to be replaced by the handed character; if it survived, no expected value
    // would match.
    box->Edit()->setText("stale");
    box->SetSearchContent("6");
    box->show();
    c.next();  // no event loop turned since the show: the typing is still due
    EXPECT_TRUE(QtWaitFor([&] { return box->Content() == c.expected; })) << box->Content().toStdString();
    // Nothing is held back afterwards: a key now goes straight in.
    QTest::keyClicks(box->Edit(), "9");
    // Checked without a wait: "60" has to read "609" straight after the key.
    EXPECT_EQ(c.expected + "9", box->Content());
  }
}

// At the size the shell gives it, in the client's look, the pop-up's table
// ends on a whole row, scrolled or not: its last row is never a cut strip
// against what lies below the pop-up.
TEST_F(QuickSearch, TheTableEndsOnAWholeRow) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  // The pop-up from SetUp() was built before the skin was loaded, so a new one takes its place.
  box = std::make_unique<QuickSearchStock>(shell::DataServiceFactories());
  box->setWindowFlags(Qt::WindowStaysOnTopHint | Qt::Tool | Qt::FramelessWindowHint);
  box->setFixedSize(210, 256);
  box->move(300, 300);
  ASSERT_TRUE(Open("6"));
  // Row and viewport geometry is read below, so the window has to be laid out and exposed first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  StockTableView* table = box->Table();
  // Enough rows to overfill the table; otherwise the scroll steps below would not move it.
  ASSERT_GT(Proxy()->rowCount(), 20);
  const int height = table->viewport()->height();
  ASSERT_GT(height, 150);
  for (int scrolled : {0, 1, 5}) {
    table->verticalScrollBar()->setValue(scrolled);
    QCoreApplication::processEvents();
    // Looks up the row under the lowest visible pixel. A negative result means blank space there,
    // which is fine. Otherwise the row's end has to fit: a 24 px row at 168 ends at 192, which
    // suits a viewport of 192 px but not one of 190.
    const int last = table->rowAt(height - 1);
    EXPECT_TRUE(last < 0 || table->rowViewportPosition(last) + table->rowHeight(last) <= height)
        << scrolled << ": row " << last << " at " << table->rowViewportPosition(last) << ", " << table->rowHeight(last)
        << " px, in " << height;
  }
  // Rows still hold their line.
  EXPECT_GE(table->rowHeight(0), table->fontMetrics().height() + 4);
}

// In the client's look at the shell's size, the title and the edit's hint
// read whole.
TEST_F(QuickSearch, TheTitleAndTheHintReadWhole) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  box = std::make_unique<QuickSearchStock>(shell::DataServiceFactories());
  box->setFixedSize(210, 256);
  box->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  auto* title = box->findChild<QLabel*>("SearchTitleName");
  ASSERT_NE(nullptr, title);
  EXPECT_EQ("Quorvane键盘精灵", title->text());
  // A label cuts off text wider than its contents rectangle, so the measured width has to fit
  // inside it.
  EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
  QLineEdit* edit = box->Edit();
  EXPECT_EQ("股票代码/字母/名称", edit->placeholderText());
  // The edit draws its text slightly inside its contents rectangle, so 4 px are held back.
  EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->placeholderText()), edit->contentsRect().width() - 4);
}

TEST_F(QuickSearch, ShowsTheNoResultLabelUntilSomethingMatches) {
  ASSERT_TRUE(Open("9"));
  // The line now reads "9zq*[x". The characters "*[" would mean something in a pattern; here they
  // simply have to find nothing.
  QTest::keyClicks(box->Edit(), "zq*[x");
  EXPECT_EQ(0, Proxy()->rowCount());
  EXPECT_TRUE(box->NoResultLabel()->isVisible());
  EXPECT_EQ("未搜索到相关股票", box->NoResultLabel()->text());
  EXPECT_EQ(box->width(), box->NoResultLabel()->width());
  while (Proxy()->rowCount() == 0 && !box->Content().isEmpty()) QTest::keyClick(box->Edit(), Qt::Key_Backspace);
  // The loop above stops at the first shorter text that matches, at the latest with an empty line,
  // which lets every row through.
  EXPECT_GT(Proxy()->rowCount(), 0);
  EXPECT_FALSE(box->NoResultLabel()->isVisible());
  EXPECT_EQ(0, box->Table()->MarkedRow());
}

TEST_F(QuickSearch, EscapeOutsidePressesAndDeactivationClose) {
  QWidget other;
  // Clear of the pop-up, which spans x from 300 to 510, so a press here is outside it.
  other.setGeometry(700, 300, 200, 100);
  EscCounter escapes;
  other.installEventFilter(&escapes);
  other.show();

  // Hidden, the pop-up takes no Esc.
  QTest::keyClick(&other, Qt::Key_Escape);
  EXPECT_EQ(1, escapes.count);

  ASSERT_TRUE(Open("6"));
  QTest::mousePress(box->Edit(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(box->isVisible());
  // Sent to the other window on purpose: the pop-up has to catch the key before that window's own
  // filter counts it.
  QTest::keyClick(&other, Qt::Key_Escape);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(1, escapes.count) << "the Esc that closed it goes no further";

  // Each way of closing leaves the pop-up hidden, so it is shown again before the next one is
  // tried.
  box->show();
  QTest::mousePress(&other, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_FALSE(box->isVisible());

  box->show();
  SetApplicationState(Qt::ApplicationInactive);
  EXPECT_FALSE(box->isVisible());
  // The application object is shared by the whole test program, so the active state is announced
  // again.
  SetApplicationState(Qt::ApplicationActive);

  // The close button hides at once and empties the line.
  box->show();
  QTest::mouseClick(box->findChild<QWidget*>("SearchTitleClose"), Qt::LeftButton);
  EXPECT_FALSE(box->isVisible());
  EXPECT_TRUE(box->Content().isEmpty());
}

// The dialog comes from GetInstance() and is not owned here. Tests share it, so SetUp() hides it,
// while its title and page may still be those of an earlier test.
class F10Window : public ::testing::Test {
 protected:
  void SetUp() override {
    f10 = CStockF10Dialog::GetInstance(shell::DataServiceFactories());
    ASSERT_NE(nullptr, f10);
    f10->Hide();
  }
  // Waits for the page load that `action` starts.
  bool Loads(const std::function<void()>& action) {
    // The spy is in place before the action runs, so a load that starts inside the action is
    // counted too.
    QSignalSpy started(f10->Web()->findChild<QWebView*>(), &QWebView::loadStarted);
    action();
    return QtWaitFor([&] { return started.count() > 0; });
  }
  CStockF10Dialog* f10 = nullptr;
};

// The window waits hidden from the start; the web engine only comes with
// its first stock, so a client that never opens F10 carries none of it.
TEST_F(F10Window, HasNoBrowserUntilItsFirstStock) {
  // Turns null by itself when the dialog is destroyed, which is how the wait below notices the
  // deletion.
  QPointer<CStockF10Dialog> old = f10;
  f10->deleteLater();
  ASSERT_TRUE(QtWaitFor([&] {
    // Deferred deletions are not reliably run by merely processing events, so they are sent
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return old.isNull();
  }));
  // The old pointer dangles after the deletion; asking again yields a new dialog that has shown no
  // stock yet.
  f10 = CStockF10Dialog::GetInstance(shell::DataServiceFactories());
  ASSERT_NE(nullptr, f10);
  EXPECT_EQ(nullptr, f10->findChild<QWebView*>());
  EXPECT_TRUE(f10->PageUrl().isEmpty());
  f10->Show("sh000001", "上证指数", nullptr, false);  // an index has no F10
  EXPECT_EQ(nullptr, f10->findChild<QWebView*>());
  f10->Show("sh600000", "浦发银行", nullptr, false);
  // The browser has to exist as soon as Show() returns; only the page address is waited for.
  EXPECT_NE(nullptr, f10->findChild<QWebView*>());
  EXPECT_TRUE(QtWaitFor([&] { return f10->PageUrl().endsWith("symbol=sh600000"); }));
  f10->Hide();
}

TEST_F(F10Window, ShowsStocksOnlyAndTitlesThemWithTheUpperCaseSymbol) {
  const QString page = "qrc:///webpage/Resources/webpage/F10/index.html?symbol=";
  // No symbol, an index and a plate: each has to leave the hidden window hidden.
  for (const QString& symbol : {QString(), QString("sh000001"), QString("bk0475")}) {
    f10->Show(symbol, "name", nullptr, false);
    EXPECT_FALSE(f10->isVisible()) << symbol.toStdString();
  }
  EXPECT_EQ(QSize(380, 600), f10->size());

  ASSERT_TRUE(Loads([&] { f10->Show("sh600000", "浦发银行", nullptr, false); }));
  EXPECT_TRUE(f10->isVisible());
  // The title carries the symbol in upper case, SH600000, while the page address keeps it as
  // handed, sh600000.
  EXPECT_EQ("F10 - 浦发银行 (SH600000)", f10->Title());
  EXPECT_EQ(page + "sh600000", f10->PageUrl());
  // The same stock again reloads the page.
  EXPECT_TRUE(Loads([&] { f10->Show("sh600000", "浦发银行", nullptr, true); }));
  // The last argument of Show() sets the stay-on-top flag. Qt hides a window whose flags change,
  // so the visibility check that follows matters.
  EXPECT_TRUE(f10->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(f10->isVisible());
  ASSERT_TRUE(Loads([&] { f10->Show("sz000002", QString(), nullptr, false); }));
  // With an empty name the title falls back to the bare "F10", without the symbol.
  EXPECT_EQ("F10", f10->Title());
  EXPECT_FALSE(f10->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  // An index or plate shown on an open window changes nothing.
  f10->Show("sh000001", "上证指数", nullptr, false);
  EXPECT_EQ("F10", f10->Title());
  EXPECT_EQ(page + "sz000002", f10->PageUrl());

  const QImage grab = f10->grab().toImage();
  // The black title strip covers pixel rows 0 to 31; row 32 is the first below it.
  EXPECT_EQ(QColor("#000000"), grab.pixelColor(100, 5));
  EXPECT_EQ(QColor("#000000"), grab.pixelColor(100, 31));
  EXPECT_NE(QColor("#000000"), grab.pixelColor(100, 32));

  QTest::mouseClick(f10->findChild<QWidget*>("ButtonClose"), Qt::LeftButton);
  EXPECT_FALSE(f10->isVisible());
}

// The name comes from the stock list, the service's text.
TEST_F(F10Window, TheTitleShowsTheNameAsItReads) {
  testsupport::HostileMarkup hostile;
  for (const testsupport::HostileText& h : hostile.Texts()) {
    SCOPED_TRACE(h.what);
    f10->Show("sh600000", h.text, nullptr, false);
    // The name has to appear character for character, with any markup in it shown and not
    // interpreted.
    EXPECT_TRUE(testsupport::ShowsAsText(f10->findChild<QLabel*>("DialogTitle"),
                                         QString("F10 - %1 (SH600000)").arg(h.text)));
    EXPECT_TRUE(fuzz::WidgetsClean(f10, {}));
  }
  f10->Hide();
}

TEST_F(F10Window, FollowsTheCurrentStockWhileVisible) {
  ICurrentStock* current = GetCurrentStock();
  const std::vector<BaseInfoItem> stocks = GetStockCommon()->GetStocks(stock::kAllAShares);
  // Three different stocks are needed: the first is shown, the second is followed, the third has
  // to be ignored.
  ASSERT_GE(stocks.size(), 3u);
  // The made-up name "x" makes it plain below that the title was rebuilt from the current stock's
  // own name.
  ASSERT_TRUE(Loads([&] { f10->Show(QString::fromStdWString(stocks[0].code), "x", nullptr, false); }));

  ASSERT_TRUE(Loads([&] { current->SetCurrentStock(stocks[1].code, 0); }));
  // The two-argument arg() fills both places in one pass, so a percent sign in a name cannot
  // disturb the symbol.
  EXPECT_EQ(QString("F10 - %1 (%2)")
                .arg(QString::fromStdWString(current->GetCurrentItem().name),
                     QString::fromStdWString(stocks[1].code).toUpper()),
            f10->Title());
  const QString shown = f10->PageUrl();
  EXPECT_TRUE(shown.endsWith("symbol=" + QString::fromStdWString(stocks[1].code)));

  const QString title = f10->Title();
  // Making an index current has to leave the last stock's title and page in place.
  current->SetCurrentIndex(GetStockCommon()->GetIndexes(stock::kShanghaiIndex).at(0).code, 1);
  EXPECT_EQ(title, f10->Title());
  EXPECT_EQ(shown, f10->PageUrl());

  // Once hidden, the window stops following: the third stock must change neither title nor page.
  f10->Hide();
  current->SetCurrentStock(stocks[2].code, 0);
  EXPECT_EQ(title, f10->Title());
  EXPECT_EQ(shown, f10->PageUrl());
}

}  // namespace
