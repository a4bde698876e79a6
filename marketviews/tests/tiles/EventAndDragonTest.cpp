// The unusual-event and dragon-tiger tabs, offscreen, on fake services.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "TileFakes.h"
#include "marketviews/tiles/StockUnusualEventTab.h"
#include "marketviews/tiles/StockUnusualTradingTab.h"
#include "../MarkupPicture.h"
#include "testsupport/HostileMarkup.h"

using namespace tiletest;

namespace {

using charvellatest::RedPictureMarkup;
using charvellatest::ShowsRed;

// Drives two tabs offscreen with fake services in place of a server. Each fixture builds its tab
// over a Fakes object, the tests push data in through that object, and the results are read back
// from labels, row visibility and grabbed pixels. Event data comes in two ways, as periodic
// updates for today or as the answer for a picked day, and much of the testing is about which of
// the two may fill the list. The dragon-tiger tests first set the current stock, which makes the
// tab fetch, and only then deliver an answer.
StockUnusualEventItems Events(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> list) {
  StockUnusualEventItems events;
  for (const auto& e : list) events.push_back({L"SH000001", e.first, e.second});
  return events;
}

// Hidden rows are skipped because the list keeps rows it no longer needs, so ItemCount() alone
// does not tell what a reader sees.
std::vector<QString> Texts(CStockUnusualEventDetailList* list) {
  std::vector<QString> texts;
  for (int i = 0; i < list->ItemCount(); ++i)
    if (list->ItemAt(i)->isVisibleTo(list)) texts.push_back(list->ItemAt(i)->ContentLabel()->text());
  return texts;
}

class EventTab : public ::testing::Test {
 protected:
  void SetUp() override {
    tab.reset(new CStockUnusualEventDetailWidget(nullptr, fakes.Services()));
    tab->resize(400, 300);
    tab->show();
    list = tab->List();
  }
  // Declared before the tab so that it is destroyed after it: the tab holds services taken from
  // here.
  Fakes fakes;
  std::unique_ptr<CStockUnusualEventDetailWidget> tab;
  // Borrowed from the tab, so it is good only while the tab lives.
  CStockUnusualEventDetailList* list = nullptr;
};

}  // namespace

TEST_F(EventTab, TimesShowHourAndMinuteAndHoverAnnouncesTheWholeTime) {
  QSignalSpy spy(tab.get(), &CStockUnusualEventDetailWidget::EnterEventDetail);
  // The second time has no date part, so its label stays empty, yet hovering that row still
  // announces the raw "09:40".
  fakes.events.Periodic(list, Events({{L"2026-12-17 09:35:12", L"快速拉升"}, {L"09:40", L"short"}}));
  ASSERT_EQ(Texts(list).size(), 2u);
  EXPECT_EQ(list->ItemAt(0)->TimeLabel()->text(), "09:35");
  EXPECT_EQ(list->ItemAt(1)->TimeLabel()->text(), "");
  for (QLabel* label : {list->ItemAt(0)->TimeLabel(), list->ItemAt(0)->ContentLabel()})
    EXPECT_EQ(label->property("status").toString(), "normal");

  // Enter and leave are sent by hand, in an awkward order: row 0's leave comes after row 1's
  // enter, and must not take the highlight from row 1.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(list->ItemAt(0), &enter);
  QApplication::sendEvent(list->ItemAt(1), &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(list->ItemAt(0), &leave);
  EXPECT_TRUE(list->ItemAt(1)->Hovered());
  EXPECT_FALSE(list->ItemAt(0)->Hovered());
  EXPECT_EQ(list->ItemAt(1)->ContentLabel()->property("status").toString(), "highlight");
  EXPECT_EQ(list->ItemAt(0)->ContentLabel()->property("status").toString(), "normal");
  QApplication::sendEvent(tab.get(), &leave);
  // One signal for each of the two entered rows, and a single empty one from the two leaves
  // together.
  ASSERT_EQ(spy.count(), 3);
  EXPECT_EQ(spy[0][0].toString(), "2026-12-17 09:35:12");
  EXPECT_EQ(spy[1][0].toString(), "09:40");
  EXPECT_EQ(spy[2][0].toString(), "");

  // The hovered row's dot is yellow, the others grey.
  const QImage image = list->ItemAt(1)->grab().toImage();
  EXPECT_EQ(image.pixelColor(53, 20), QColor("#ffcc33"));
  EXPECT_EQ(list->ItemAt(0)->grab().toImage().pixelColor(53, 20), QColor("#23272d"));
}

// An event's content is the server's text: markup in it shows as it is, never
// as a picture from the disk.
TEST_F(EventTab, ContentsShowAsTheyAreNeverAsMarkup) {
  // Has to live to the end of the test: QTemporaryDir deletes its folder when destroyed, and with
  // no picture to load the red check would prove nothing.
  QTemporaryDir dir;
  const std::wstring markup = RedPictureMarkup(dir).toStdWString();
  fakes.events.Periodic(list, Events({{L"2026-12-17 09:35:12", markup.c_str()}}));
  ASSERT_EQ(Texts(list).size(), 1u);
  EXPECT_EQ(list->ItemAt(0)->ContentLabel()->text(), QString::fromStdWString(markup));
  // text() returns the string as set even when a label renders it as rich text, so the drawn row
  // has to be checked too.
  EXPECT_FALSE(ShowsRed(list->ItemAt(0)));
}

TEST_F(EventTab, FewerEventsRefillTheFirstRowsAndHideTheRest) {
  fakes.events.Periodic(list, Events({{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}, {L"d", L"4"}, {L"e", L"5"}}));
  fakes.events.Periodic(list, Events({{L"x", L"6"}, {L"y", L"7"}, {L"z", L"8"}}));
  // Rows are reused, not deleted: five remain after an update of three, the last two hidden.
  EXPECT_EQ(list->ItemCount(), 5);
  // The outer parentheses keep the macro from taking the commas inside the braces as argument
  // separators.
  EXPECT_EQ(Texts(list), (std::vector<QString>{"6", "7", "8"}));
  // An empty update of today brings the notice back.
  fakes.events.Periodic(list, {});
  EXPECT_TRUE(list->NoticeShown());
}

TEST_F(EventTab, ThePickedDayWinsWhicheverAnswersLast) {
  // Zero is no day, so nothing is requested for it.
  tab->SetDate(0);
  EXPECT_TRUE(fakes.events.asked.empty());
  tab->SetDate(20261215);
  unsigned long key = 0;
  EXPECT_FALSE(fakes.events.GetKey(list, &key));  // off the periodic updates
  tab->SetDate(20261216);
  EXPECT_TRUE(list->NoticeShown());
  // The answers arrive in reverse order of the requests. The later one is for the 15th, which is
  // no longer picked, so "B" must stay.
  fakes.events.Answer(20261216, Events({{L"2026-12-16 10:00:00", L"B"}}));
  fakes.events.Answer(20261215, Events({{L"2026-12-15 10:00:00", L"A"}}));
  EXPECT_EQ(Texts(list), std::vector<QString>{"B"});
  // Today's periodic updates do not reach an earlier day.
  fakes.events.Periodic(list, Events({{L"2026-12-17 10:00:00", L"today"}}));
  EXPECT_EQ(Texts(list), std::vector<QString>{"B"});

  // Back on today: on the periodic updates again, and they show.
  tab->SetDate(fakes.today);
  // Starts at zero so that a failed GetKey cannot pass the comparison with today's date below.
  unsigned long today = 0;
  EXPECT_TRUE(fakes.events.GetKey(list, &today));
  EXPECT_EQ(today, static_cast<unsigned long>(fakes.today));
  EXPECT_TRUE(list->NoticeShown());
  // An answer for the day just left must not replace the notice while today's first periodic
  // update is awaited.
  fakes.events.Answer(20261216, Events({{L"2026-12-16 10:00:00", L"late"}}));
  EXPECT_TRUE(list->NoticeShown());
  fakes.events.Periodic(list, Events({{L"2026-12-17 10:00:00", L"today"}}));
  EXPECT_EQ(Texts(list), std::vector<QString>{"today"});
}

TEST_F(EventTab, PausedWhileHidden) {
  EXPECT_FALSE(fakes.events.IsPaused(list));
  tab->hide();
  EXPECT_TRUE(fakes.events.IsPaused(list));
}

// ---- dragon-tiger ----

TEST(DragonTiger, AmountsAndShares) {
  // Amounts are divided by 10000 and rounded to two decimals: 98765432.1 gives 9876.54, and 99999
  // rounds up to 10.00. The share is amount over total in percent, so 5000000 of 40000000 is
  // 12.50%. A zero total gives "--" instead of a division, while a zero amount of a real total is
  // still "0.00%".
  struct Case {
    double amount, total;
    const char* wan;
    const char* share;
  } cases[] = {
      {98765432.1, 1e9, "9876.54", "9.88%"},
      {5000000, 40000000, "500.00", "12.50%"},
      {1234, 0, "0.12", "--"},
      {0, 100, "0.00", "0.00%"},
      {99999, 1e7, "10.00", "1.00%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(CStockUnusualTradingWidget::FormatWan(c.amount), c.wan);
    EXPECT_EQ(CStockUnusualTradingWidget::FormatShare(c.amount, c.total), c.share);
  }
}

namespace {

UnusualTradingRecord Record(const wchar_t* msg, std::vector<UnusualTradingSeat> buyer,
                            std::vector<UnusualTradingSeat> seller) {
  UnusualTradingRecord r;
  r.msg = msg;
  r.buyer = std::move(buyer);
  r.seller = std::move(seller);
  return r;
}

// The amount is the day's total, which the seats' shares are measured against.
UnusualTradingGroup Day(const wchar_t* date, double amt, std::vector<UnusualTradingRecord> records) {
  UnusualTradingGroup g;
  g.key = date;
  g.amt = amt;
  g.list = std::move(records);
  return g;
}

QString Cell(QGridLayout* grid, int row, int column) {
  QLayoutItem* item = grid->itemAtPosition(row, column);
  return item && item->widget() ? static_cast<QLabel*>(item->widget())->text() : QString("<none>");
}

// Has no check for an empty position, so call it only for cells known to exist.
QLabel* CellLabel(QGridLayout* grid, int row, int column) {
  return static_cast<QLabel*>(grid->itemAtPosition(row, column)->widget());
}

class DragonTab : public ::testing::Test {
 protected:
  void SetUp() override {
    tab.reset(new CStockUnusualTradingWidget(nullptr, fakes.Services()));
    tab->resize(500, 700);
    tab->show();
  }
  // A seat is its name, its buying figure and its selling figure. The first day covers a filled
  // record and one without seats; the older day has a total of zero, which leaves its share
  // without a divisor.
  StockUnusualTradingInfo Info() {
    StockUnusualTradingInfo info;
    info.stock = L"sz000001";
    info.list.push_back(Day(L"2026-12-17", 40000000,
                            {Record(L"first", {{L"甲营业部", 5000000, 0}}, {{L"乙营业部", 0, 98765432.1}}),
                             Record(L"second", {}, {})}));
    info.list.push_back(Day(L"2026-12-10", 0, {Record(L"older", {{L"丙营业部", 1000, 0}}, {})}));
    return info;
  }
  Fakes fakes;
  std::unique_ptr<CStockUnusualTradingWidget> tab;
};

}  // namespace

TEST_F(DragonTab, OneBlockPerRecordNewestOnTopWithColouredSeats) {
  fakes.current.Set(L"sz000001");
  ASSERT_EQ(fakes.trading.fetches, std::vector<std::wstring>{L"sz000001"});
  EXPECT_TRUE(tab->NoticeShown());
  fakes.trading.Deliver(Info());
  EXPECT_FALSE(tab->NoticeShown());
  ASSERT_EQ(tab->DateSelector()->count(), 2);
  EXPECT_EQ(tab->DateSelector()->currentText(), "2026-12-17");
  ASSERT_EQ(tab->Blocks().size(), 2u);
  StockUnusualTradingItemWidget* first = tab->Blocks()[0];
  StockUnusualTradingItemWidget* second = tab->Blocks()[1];
  EXPECT_EQ(first->TitleLabel()->text(), "first");
  EXPECT_EQ(second->TitleLabel()->text(), "second");
  // Blocks() follows the order of the records, but the layout runs the other way: the last record
  // sits highest.
  EXPECT_LT(second->y(), first->y());

  EXPECT_EQ(Cell(first->BuyerGrid(), 1, 0), QString::fromUtf8("甲营业部"));
  EXPECT_EQ(Cell(first->BuyerGrid(), 1, 1), "500.00");
  EXPECT_EQ(Cell(first->BuyerGrid(), 1, 2), "12.50%");
  EXPECT_EQ(Cell(first->SellerGrid(), 1, 1), "9876.54");
  // A side without seats gets a single row of placeholders, and no second row after it.
  for (int column : {0, 1, 2}) {
    EXPECT_EQ(Cell(second->BuyerGrid(), 1, column), "--");
    EXPECT_EQ(Cell(second->SellerGrid(), 1, column), "--");
  }
  EXPECT_EQ(Cell(second->BuyerGrid(), 2, 0), "<none>");

  // Buying figures red, selling green, as drawn.
  QLabel* buy = CellLabel(first->BuyerGrid(), 1, 1);
  QLabel* sell = CellLabel(first->SellerGrid(), 1, 1);
  // Looks for an exact match, so the blended pixels at a glyph's edges do not count; one fully
  // covered pixel is enough.
  const auto hasColour = [](QLabel* label, const QColor& colour) {
    const QImage image = label->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(hasColour(buy, QColor("#ff3758")));
  EXPECT_FALSE(hasColour(buy, QColor("#08f3b3")));
  EXPECT_TRUE(hasColour(sell, QColor("#08f3b3")));
  EXPECT_FALSE(hasColour(sell, QColor("#ff3758")));

  // The older day: one block, its share without a day total "--".
  tab->DateSelector()->setCurrentIndex(1);
  // Setting the index from code does not emit activated(), which Qt keeps for the user's own
  // choice, so the day is also selected directly.
  tab->SelectDate(1);
  // The blocks are reused across days, so the pointers taken earlier still hold: the first now
  // shows the older record and the second is hidden.
  EXPECT_TRUE(first->isVisibleTo(tab.get()));
  EXPECT_FALSE(second->isVisibleTo(tab.get()));
  EXPECT_EQ(first->TitleLabel()->text(), "older");
  EXPECT_EQ(Cell(first->BuyerGrid(), 1, 2), "--");
  EXPECT_EQ(Cell(first->BuyerGrid(), 2, 0), "<none>");
  EXPECT_EQ(tab->DateSelector()->currentText(), "2026-12-10");
}

// A record's title and its seats' names are the server's text.
TEST_F(DragonTab, TitlesAndSeatNamesShowAsTheyReadAndReadNoFile) {
  testsupport::HostileMarkup hostile;
  fakes.current.Set(L"sz000001");
  for (const testsupport::HostileText& h : hostile.Texts()) {
    SCOPED_TRACE(h.what);
    const std::wstring text = h.text.toStdWString();
    StockUnusualTradingInfo info;
    info.stock = L"sz000001";
    // The same text goes in as title, buyer and seller, since each has its own label that could
    // render it.
    info.list.push_back(Day(L"2026-12-17", 40000000, {Record(text.c_str(), {{text, 5000000, 0}}, {{text, 0, 1000}})}));
    fakes.trading.Deliver(info);
    ASSERT_FALSE(tab->Blocks().empty());
    StockUnusualTradingItemWidget* block = tab->Blocks()[0];
    EXPECT_TRUE(testsupport::ShowsAsText(block->TitleLabel(), h.text));
    EXPECT_TRUE(testsupport::ShowsAsText(CellLabel(block->BuyerGrid(), 1, 0), h.text));
    EXPECT_TRUE(testsupport::ShowsAsText(CellLabel(block->SellerGrid(), 1, 0), h.text));
    EXPECT_TRUE(fuzz::WidgetsClean(tab.get(), {}));
    EXPECT_FALSE(testsupport::ShowsRed(tab.get()));
  }
}

TEST_F(DragonTab, AnotherStocksAnswerIsIgnored) {
  fakes.current.Set(L"sz000001");
  fakes.current.Set(L"sz000002");
  // This answer names sz000001 while sz000002 is current, so it is dropped and the notice stays.
  fakes.trading.Deliver(Info());
  EXPECT_TRUE(tab->NoticeShown());
  EXPECT_EQ(tab->findChild<QLabel*>("CStockUnusualTradingWidget_Notice")->text(), QString::fromUtf8("暂无信息"));
}
