// The search result table, its filter, the row delegate and the search line,
// over a small model of their own (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <memory>

#include "marketviews/search/StockSearch.h"
#include "testsupport/QtWait.h"

namespace {

// Runs the stock table over eight made-up rows, and the search line's context menu on its own. The
// fixture chains a source model, the filter proxy and the view, so row numbers in the tests are
// proxy rows and can mean another stock after a refilter. Highlights are read back as cell
// backgrounds and compared with the two colours here. In mark mode a choice is reported by
// RowDbClicked, in hover mode a click or the keyboard's choice comes as RowClicked.
const QColor kNormal(28, 30, 34);
const QColor kMarked(16, 40, 72);

struct Row {
  const char* code;
  const char* name;
  const char* letters;
};

// Code, name and letters, as the search boxes fill them.
const Row kRows[] = {
    {"SH600000", "浦发银行", "PFYH"}, {"SZ000060", "中金岭南", "ZJLN"}, {"SH601398", "工商银行", "GSYH"},
    {"SZ300059", "东方财富", "DFCF"}, {"SH000001", "上证指数", "SZZS"}, {"BK0475", "银行", "AB"},
    {"SZ000002", "万科A*", "WKA"},    {"SH688001", "华兴[源]", "HXY"},
};

// Members are destroyed in reverse order, so the view goes before the proxy and the proxy before
// the source it reads from. Keep the declarations in this order.
class SearchTable : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Row& row : kRows) {
      QList<QStandardItem*> items;
      for (const char* text : {row.code, row.name, row.letters}) {
        auto* item = new QStandardItem(QString::fromUtf8(text));
        // Without a background of its own an untouched cell would read back as the default brush's
        // black, and the checks against kNormal would fail.
        item->setBackground(kNormal);
        items << item;
      }
      source.appendRow(items);
    }
    proxy.setSourceModel(&source);
    view = std::make_unique<StockTableView>(&source);
    view->setModel(&proxy);
    // The letters are hidden from the user but stay in the model, so the filter still finds them:
    // "pf" leaves SH600000 through PFYH.
    view->setColumnHidden(2, true);
    view->resize(300, 400);
  }

  QStringList Codes() const {
    QStringList codes;
    for (int row = 0; row < proxy.rowCount(); ++row) codes << proxy.index(row, 0).data().toString();
    // Sorted because the filter cases compare which rows are left, not their order in the table.
    codes.sort();
    return codes;
  }
  QColor Background(int row, int column = 0) const {
    return proxy.index(row, column).data(Qt::BackgroundRole).value<QBrush>().color();
  }
  QPoint RowCentre(int row) const { return view->visualRect(proxy.index(row, 0)).center(); }

  QStandardItemModel source;
  StockSortFilterProxyModel proxy;
  std::unique_ptr<StockTableView> view;
};

TEST_F(SearchTable, FiltersCodeNameAndLettersLiterallyWithoutRegardToCase) {
  const struct {
    const char* content;
    QStringList codes;
  } cases[] = {
      {"", {"BK0475", "SH000001", "SH600000", "SH601398", "SH688001", "SZ000002", "SZ000060", "SZ300059"}},
      {"60", {"SH600000", "SH601398", "SZ000060"}},
      {"ab", {"BK0475"}},
      {"pf", {"SH600000"}},
      {"银行", {"BK0475", "SH600000", "SH601398"}},
      {"sz3", {"SZ300059"}},
      // Typed wildcard characters are plain characters.
      {"*", {"SZ000002"}},
      {"[", {"SH688001"}},
      {"[源]", {"SH688001"}},
      {"?", {}},
      {"6*0", {}},
      {"nothing", {}},
  };
  // The cases share one proxy with no reset between them, so new content has to replace the old
  // filter rather than narrow it further.
  for (const auto& c : cases) {
    proxy.SetFilterContent(QString::fromUtf8(c.content));
    EXPECT_EQ(c.codes, Codes()) << c.content;
  }
}

TEST_F(SearchTable, MarkModeMovesStayInsideTheRowsAndAPressEmitsNothing) {
  view->SetMarkMode(true);
  view->show();
  QSignalSpy clicked(view.get(), &StockTableView::RowClicked);
  QSignalSpy doubled(view.get(), &StockTableView::RowDbClicked);
  // No row is marked yet, so there is nothing to report.
  view->ActivateCurrentRow();
  EXPECT_EQ(0, doubled.count());

  view->MoveDownRow();
  EXPECT_EQ(0, view->MarkedRow());
  EXPECT_EQ(kMarked, Background(0));
  EXPECT_EQ(kMarked, Background(0, 1));
  view->MoveUpRow();
  EXPECT_EQ(0, view->MarkedRow());
  const int last = proxy.rowCount() - 1;
  // Ten moves from row 0 in a table whose last row is 7: the three extra ones must neither wrap
  // round nor drop the mark.
  for (int i = 0; i < last + 3; ++i) view->MoveDownRow();
  EXPECT_EQ(last, view->MarkedRow());
  EXPECT_EQ(kMarked, Background(last));
  EXPECT_EQ(kNormal, Background(0));

  view->ActivateCurrentRow();
  ASSERT_EQ(1, doubled.count());
  EXPECT_EQ(proxy.index(last, 0).data().toString(), doubled.takeFirst().at(0).toString());

  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(1));
  EXPECT_EQ(0, clicked.count());
  EXPECT_EQ(1, view->MarkedRow());
  EXPECT_EQ(kMarked, Background(1));
  EXPECT_EQ(kNormal, Background(last));
  // A double click brings ordinary presses with it, so the check below also shows that these emit
  // no RowClicked in mark mode.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(2));
  ASSERT_EQ(1, doubled.count());
  EXPECT_EQ(proxy.index(2, 0).data().toString(), doubled.takeFirst().at(0).toString());
  EXPECT_EQ(0, clicked.count());

  // -1 takes the highlight away but the next move goes on from the row.
  const int marked = view->MarkedRow();
  view->SetMarkedRow(-1);
  EXPECT_EQ(kNormal, Background(marked));
  view->MoveDownRow();
  EXPECT_EQ(marked + 1, view->MarkedRow());
}

TEST_F(SearchTable, HoverModeReportsClicksAndTheKeyboardsRow) {
  view->show();
  QSignalSpy clicked(view.get(), &StockTableView::RowClicked);
  QSignalSpy doubled(view.get(), &StockTableView::RowDbClicked);
  view->ActivateCurrentRow();
  EXPECT_EQ(0, clicked.count());

  // The forced call puts the hover on row 0 without a pointer, so the keyboard has a row to start
  // from.
  view->SetHoverRow(0, true);
  view->MoveDownRow();
  EXPECT_EQ(1, view->HoverRow());
  EXPECT_EQ(kMarked, Background(1));
  EXPECT_EQ(kNormal, Background(0));
  view->ActivateCurrentRow();
  ASSERT_EQ(1, clicked.count());
  EXPECT_EQ(proxy.index(1, 0).data().toString(), clicked.takeFirst().at(0).toString());

  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(3));
  ASSERT_EQ(1, clicked.count());
  EXPECT_EQ(proxy.index(3, 0).data().toString(), clicked.takeFirst().at(0).toString());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(4));
  EXPECT_EQ(1, doubled.count());

  // A delegate's unforced call leaves a keyboard-moved hover alone until the
  // pointer moves.
  view->SetHoverRow(0, true);
  view->SetHoverRow(5, false);
  EXPECT_EQ(0, view->HoverRow());
}

TEST_F(SearchTable, HighlightsSurviveRefilteringAndGoOnHide) {
  view->SetMarkMode(true);
  view->show();
  view->SetMarkedRow(0);
  const QString marked = proxy.index(0, 0).data().toString();
  // Leaves four rows: the three SZ codes and SH000001, whose letters are SZZS. Row numbers shift
  // on the way, so the highlight is looked for by code afterwards.
  proxy.SetFilterContent("SZ");
  proxy.SetFilterContent("");
  for (int row = 0; row < proxy.rowCount(); ++row)
    EXPECT_EQ(proxy.index(row, 0).data().toString() == marked ? kMarked : kNormal, Background(row)) << row;
  view->hide();
  EXPECT_EQ(-1, view->MarkedRow());
  for (int row = 0; row < proxy.rowCount(); ++row) EXPECT_EQ(kNormal, Background(row)) << row;
}

TEST(SearchEditMenu, OffersCopyPasteCutAndSelectAll) {
  QWidget parent;
  SearchEdit edit(&parent);
  edit.setText("600000");
  parent.show();
  // The second round shows that opening the menu again does not add its actions twice.
  for (int i = 0; i < 2; ++i) {
    // Runs modally: closed from the loop once shown.
    QTimer::singleShot(0, &edit, [&] {
      testsupport::QtWaitFor([&] { return edit.Menu() && edit.Menu()->isVisible(); });
      if (edit.Menu()) edit.Menu()->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
    // Returns after the timer above has closed the menu. Menu() still gives the closed menu, so
    // its actions can be read.
    QApplication::sendEvent(&edit, &event);
    ASSERT_NE(nullptr, edit.Menu());
    QStringList texts;
    for (QAction* action : edit.Menu()->actions()) texts << action->text();
    EXPECT_EQ(QStringList({"复制", "粘贴", "剪贴", "全选"}), texts);
    EXPECT_EQ(72, edit.Menu()->width());
  }
  // Index 3 is the select-all entry, last in the list checked above.
  edit.Menu()->actions().at(3)->trigger();
  EXPECT_EQ("600000", edit.selectedText());
}

}  // namespace
