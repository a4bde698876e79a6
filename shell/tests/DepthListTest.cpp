// The depth entries (text block, related articles) and the depth list, offscreen.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "DepthTestSupport.h"
#include "ShellTestSupport.h"
#include "common/SerializeManager.h"
#include "common/TimeUtils.h"
#include "news/depth/DepthNormalText.h"
#include "news/depth/DepthNormalWidget.h"
#include "widgets/controls/ElidedLabel.h"

using namespace depthtest;
using namespace shelltest;

namespace {

// Checks the text block, the related block and the list that holds the entries, with a publisher
// object that counts requests for older articles and answers when a test calls AnswerEarlier().
// `services` connects the list to that publisher and to a fixed user id. Tests add articles with
// an id, a score and an optional top flag, then read the order through Ids() and the size of the
// leading top region through TopCount(). Layout and answers take effect through the event loop, so
// scroll ranges and loading states are awaited. The two format tests need no widget.
class DepthListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    services.depthArticles = [this] { return &publisher; };
    // The read marks are stored under a name that begins with this id, as "4242ReadCatch" in the
    // read mark test.
    services.uid = [] { return 4242u; };
  }
  // Destroys the list while the publisher that its services point to still exists.
  void TearDown() override { list.reset(); }
  // The height decides whether a scroll bar appears: ten entries overflow 300 pixels, one entry
  // does not fill 600. A second call would replace the list and leave earlier pointers to it
  // dangling.
  DepthNormalWidget* MakeList(int height = 600) {
    list.reset(new DepthNormalWidget(services, nullptr));
    list->resize(450, height);
    list->show();
    return list.get();
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (DepthNormaItem* item : list->Items()) ids.push_back(item->Id());
    return ids;
  }

  FakeDepthPublisher publisher;
  shell::Services services;
  std::unique_ptr<DepthNormalWidget> list;
};

TEST(DepthFormat, ReadNumbers) {
  // Below a million the number is shown whole. From there it is divided by 10000 and cut, not
  // rounded: 12345678 gives 1234w+. The result stops at 9999w+, which 99999999 reaches by division
  // and larger numbers by the cap.
  const std::pair<unsigned int, const char*> cases[] = {
      {0, "0"},           {1, "1"},           {999999, "999999"},     {1000000, "100w+"},
      {12345678, "1234w+"}, {99999999, "9999w+"}, {100000000, "9999w+"}, {300000000, "9999w+"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatReadNum(c.first), QString(c.second)) << c.first;
}

TEST(DepthFormat, TimeShowsTheYearOnlyForEarlierYears) {
  const int offset = static_cast<int>(common::kChinaUtcOffsetSeconds);
  // The year is the server clock's in China time: already 2017 there, still
  // 2016 in UTC and New York, and far from the machine's own clock.
  const ServerClockAt clock(China(2017, 1, 1, 0, 30));
  // The same moment as the clock above, kept as a date so that the expected years are derived from
  // it: last year is 2016 and two years back is 2015.
  const QDateTime now(QDate(2017, 1, 1), QTime(0, 30), Qt::OffsetFromUTC, offset);
  const QDateTime lastYear(QDate(now.date().year() - 1, 3, 7), QTime(9, 5), Qt::OffsetFromUTC, offset);
  const QDateTime thisYear(QDate(now.date().year(), 1, 1), QTime(0, 1), Qt::OffsetFromUTC, offset);
  EXPECT_EQ(FormatTime(lastYear), QString("%1-03-07  09:05").arg(now.date().year() - 1));
  EXPECT_EQ(FormatTime(thisYear), QString("01-01  00:01"));
  // Shown in China time whatever the machine's zone: 16:30 UTC is 00:30 next day.
  const QDateTime utc(QDate(now.date().year() - 2, 12, 31), QTime(16, 30), Qt::UTC);
  // The time is moved to China time before the years are compared: 2015-12-31 16:30 UTC becomes
  // 2016-01-01 00:30. Since 2016 is before the clock's 2017, the year is printed.
  EXPECT_EQ(FormatTime(utc), QString("%1-01-01  00:30").arg(now.date().year() - 1));
}

TEST_F(DepthListTest, TextBlockShowsTheArticle) {
  InitGuiThread();
  DepthNormalText text(services, nullptr);
  text.show();
  EXPECT_EQ(text.size(), QSize(440, 112));
  EXPECT_EQ(text.Picture()->size(), QSize(120, 80));
  EXPECT_TRUE(text.GetUrl().isEmpty()) << "no article yet: no address to load";

  DepthArticleItem article = DepthArticle(7, 100);
  article.reading_num = 1234567;
  text.SetData(article);
  // Mode 1 is an article without a short title, with its summary in the Summary label. With a
  // short title the mode becomes 2 and the same label carries that text instead.
  EXPECT_EQ(text.LayoutMode(), 1);
  EXPECT_EQ(text.Title()->FullText(), QString("Article 7"));
  EXPECT_EQ(text.Summary()->FullText(), QString("Summary of article 7"));
  EXPECT_EQ(text.GetUrl(), QString("http://127.0.0.1:9/article/7"));
  // 1234567 / 10000 is 123 after cutting.
  EXPECT_EQ(text.ReadNum()->text(), QString("123w+"));
  EXPECT_EQ(text.ReadTime()->text(), FormatTime(QDateTime::fromSecsSinceEpoch(1700000000)));
  EXPECT_FALSE(text.Picture()->isVisible()) << "no image: no picture";
  EXPECT_EQ(text.GetSortScore(), 100u);

  // A short title goes above the title on one line; the read row stays.
  QLabel* readNum = text.ReadNum();
  article.short_title = L"Short";
  text.SetData(article);
  EXPECT_EQ(text.LayoutMode(), 2);
  EXPECT_EQ(text.Summary()->FullText(), QString("Short"));
  // The labels change places only when the layout is applied by the event loop, hence the wait.
  ASSERT_TRUE(WaitGui([&] { return text.Summary()->y() < text.Title()->y(); }));
  // The same label object must survive the change of layout, since a rebuilt row would leave
  // pointers such as this one dangling.
  EXPECT_EQ(text.ReadNum(), readNum);

  article.img = L"http://127.0.0.1:9/none.png";
  text.SetData(article);
  // Whether the picture is shown follows from the article having an image address, not from a
  // finished download; its space is there at once.
  EXPECT_TRUE(text.Picture()->isVisible());
  EXPECT_EQ(text.Picture()->size(), QSize(120, 80));
}

TEST_F(DepthListTest, ReadMarkOfTheUserDimsTheText) {
  // The mark is written before SetData(), which looks it up under the user's name and the
  // article's id. Article 32 has no mark and serves as the counterexample.
  common::SinglePersistentInstance().SaveValue<bool>(L"4242ReadCatch", L"31", true);
  DepthNormalText read(services, nullptr);
  read.SetData(DepthArticle(31, 1));
  EXPECT_EQ(read.Title()->property("ReadingState").toString(), QString("true"));
  DepthNormalText unread(services, nullptr);
  unread.SetData(DepthArticle(32, 1));
  // An unread title carries no such property at all, which is not the same as one set to "false".
  EXPECT_FALSE(unread.Title()->property("ReadingState").isValid());
}

TEST_F(DepthListTest, RelatedBlockShowsAtMostTwoLines) {
  DepthNormalRelevant block(nullptr);
  block.show();
  std::vector<DepthArticleRec> records(1);
  records[0].name = L"one";
  records[0].showurl = L"http://127.0.0.1:9/r1";
  block.SetData(records);
  ASSERT_NE(block.Tag(), nullptr);
  // Beside a single line the tag lies flat, 40 x 19. With two lines it stands upright, 19 x 40,
  // with its two characters one below the other.
  EXPECT_EQ(block.Tag()->size(), QSize(40, 19));
  EXPECT_EQ(block.Tag()->text(), QString::fromUtf8("相关"));
  EXPECT_EQ(block.SecondLine(), nullptr);

  records.resize(3);
  records[1].name = L"two";
  records[1].showurl = L"http://127.0.0.1:9/r2";
  records[2].name = L"three";
  block.SetData(records);
  EXPECT_EQ(block.Tag()->size(), QSize(19, 40));
  EXPECT_EQ(block.Tag()->text(), QString::fromUtf8("相\n关"));
  ASSERT_NE(block.SecondLine(), nullptr);
  EXPECT_EQ(block.FirstLine()->FullText(), QString("one"));
  EXPECT_EQ(block.SecondLine()->FullText(), QString("two"));
  // Counted directly after the update with no event processing between, so the line of the first
  // SetData() must already be gone or in use again. The third record gets no label.
  EXPECT_EQ(block.findChildren<ElidedLabel*>().size(), 2);

  // Picking the second line lights it, emits its address; an update then empties the view.
  QSignalSpy clicked(&block, &DepthNormalRelevant::Clicked);
  QTest::mousePress(block.SecondLine(), Qt::LeftButton);
  ASSERT_EQ(clicked.size(), 1);
  EXPECT_EQ(clicked[0][0].toString(), QString("http://127.0.0.1:9/r2"));
  EXPECT_EQ(block.SecondLine()->property("WidgetState").toString(), QString("click"));
  EXPECT_EQ(block.FirstLine()->property("WidgetState").toString(), QString("unclick"));
  EXPECT_TRUE(block.IsSelected());
  // The records are the same as before, yet the update still drops the pick and reports an empty
  // address.
  block.SetData(records);
  ASSERT_EQ(clicked.size(), 2);
  EXPECT_TRUE(clicked[1][0].toString().isEmpty());
}

TEST_F(DepthListTest, TopArticlesStayFirstAndEqualScoresGoAfter) {
  MakeList();
  // The order grows as 1, then 2 1, then 3 2 1, then 3 2 1 4, then 5 3 2 1 4 and finally 5 3 2 1 4
  // 6. Scores are compared within the top region and within the rest, not across them, so 3 with
  // score 10 stands before 2 with score 80.
  list->AddItem(DepthArticle(1, 50), true);
  list->AddItem(DepthArticle(2, 80), true);
  list->AddItem(DepthArticle(3, 10, true), true);  // top, below every other score
  list->AddItem(DepthArticle(4, 50), true);        // equal to 1: after it
  list->AddItem(DepthArticle(5, 20, true), true);  // top above 3
  list->AddItem(DepthArticle(6, 5), true);         // oldest: the end
  EXPECT_EQ(Ids(), (std::vector<int>{5, 3, 2, 1, 4, 6}));
  EXPECT_EQ(list->TopCount(), 2);
  EXPECT_EQ(list->Items()[0]->State(), QString("top"));
  // The "top" state belongs to the first entry of the list alone; the second top article already
  // has the ordinary state.
  EXPECT_EQ(list->Items()[1]->State(), QString("unclick"));

  // A modified entry keeps its place.
  DepthArticleItem changed = DepthArticle(1, 999);
  changed.title = L"changed";
  list->ModifyItem(changed);
  EXPECT_EQ(Ids(), (std::vector<int>{5, 3, 2, 1, 4, 6}));
  EXPECT_EQ(list->Items()[3]->Text()->Title()->FullText(), QString("changed"));

  // Removing a top entry shrinks the top region; an older article still goes last.
  list->RemoveItem(5);
  list->RemoveItem(6);
  list->AddItem(DepthArticle(7, 1), true);
  EXPECT_EQ(Ids(), (std::vector<int>{3, 2, 1, 4, 7}));
  EXPECT_EQ(list->TopCount(), 1);
  // Article 3 has moved up to the first place and must take over the state that the removed
  // article 5 had.
  EXPECT_EQ(list->Items()[0]->State(), QString("top"));

  std::map<unsigned long, CountInfo> counts;
  // Counts are keyed by article id, not by row. Article 2 is in row 1 by now, and 2000000 / 10000
  // gives 200w+.
  counts[2].reading_num = 2000000;
  list->UpdateReadCounts(counts);
  EXPECT_EQ(list->Items()[1]->Text()->ReadNum()->text(), QString("200w+"));
}

TEST_F(DepthListTest, RemovingTheOpenEntryClearsTheSelection) {
  MakeList();
  list->AddItem(DepthArticle(1, 50), true);
  list->AddItem(DepthArticle(2, 40), true);
  QSignalSpy clicked(list.get(), &DepthNormalWidget::Clicked);
  // No real click is made, so both halves of a selection are set by hand: the list's pointer to
  // the open entry and the entry's own click state. Row 1 is article 2, which has the lower score.
  list->SetSelectedItem(list->Items()[1]);
  list->Items()[1]->SetClickState();
  list->RemoveItem(1);  // not the open one
  EXPECT_EQ(clicked.size(), 0);
  list->RemoveItem(2);
  // The pointer must be cleared along with the entry, or the list would keep the address of a
  // removed widget. The empty address tells the listener that nothing is open any more.
  EXPECT_EQ(list->SelectedItem(), nullptr);
  ASSERT_EQ(clicked.size(), 1);
  EXPECT_TRUE(clicked[0][0].toString().isEmpty());
  list->RemoveItem(99);  // not shown: nothing
  EXPECT_EQ(clicked.size(), 1);
}

TEST_F(DepthListTest, ScrollingToTheEndAsksOnceForOlderArticles) {
  MakeList(300);
  // Scores fall from 1000 to 991, so each article joins the end of its region. The first two, 100
  // and 101, are top articles.
  for (int i = 0; i < 10; ++i) list->AddItem(DepthArticle(100 + i, 1000 - i, i < 2), true);
  QScrollBar* bar = list->ScrollArea()->verticalScrollBar();
  // The scroll range exists only after the entries are laid out. It must exceed 10 so that the
  // positions just before the end are real ones.
  ASSERT_TRUE(WaitGui([&] { return bar->isVisible() && bar->maximum() > 10; }))
      << bar->isVisible() << " " << bar->maximum() << " " << list->ScrollArea()->widget()->height();
  // The request goes out within 5 pixels of the end: 6 away is still too far, and 5 away, set
  // next, is enough.
  bar->setValue(bar->maximum() - 6);
  QCoreApplication::processEvents();
  EXPECT_EQ(publisher.requests, 0);
  bar->setValue(bar->maximum() - 5);
  ASSERT_TRUE(WaitGui([&] { return publisher.requests == 1; }));
  // The first request is unanswered, so the list is still loading and reaching the very end must
  // not ask again.
  bar->setValue(bar->maximum());
  QCoreApplication::processEvents();
  EXPECT_EQ(publisher.requests, 1) << "one request at a time";

  // An empty page clears loading and keeps the order and the top count.
  publisher.AnswerEarlier({});
  ASSERT_TRUE(WaitGui([&] { return !list->IsLoading(); }));
  EXPECT_EQ(list->TopCount(), 2);
  const int oldMaximum = bar->maximum();
  // Score 2000 puts this top article before 100 and 101 and raises the top count to 3, so the
  // ordinary article 201 lands in row 3.
  list->AddItem(DepthArticle(200, 2000, true), true);
  EXPECT_EQ(Ids()[0], 200);
  list->AddItem(DepthArticle(201, 1500), true);
  EXPECT_EQ(Ids()[3], 201) << "after the three top entries";

  // An older page is appended in the order received, top articles too.
  ASSERT_TRUE(WaitGui([&] { return bar->maximum() > oldMaximum; }));
  // Leaves the end and comes back once the range has grown, which counts as a new arrival there
  // and asks for the next page now that loading is over.
  bar->setValue(0);
  QCoreApplication::processEvents();
  bar->setValue(bar->maximum());
  ASSERT_TRUE(WaitGui([&] { return publisher.requests == 2; }));
  // Article 50 would come first by its score of 5000 and its top flag, but a page of older
  // articles is not sorted in. It stays next to last, before 51.
  publisher.AnswerEarlier({DepthArticle(50, 5000, true), DepthArticle(51, 1)});
  ASSERT_TRUE(WaitGui([&] { return !list->IsLoading(); }));
  EXPECT_EQ(Ids().back(), 51);
  EXPECT_EQ(Ids()[Ids().size() - 2], 50);
  // Still 200, 100 and 101. Counting the appended top article as well would shift the place where
  // later ordinary articles are inserted.
  EXPECT_EQ(list->TopCount(), 3);
}

TEST_F(DepthListTest, WheelDownWithoutScrollBarAsksForOlderArticles) {
  MakeList(600);
  list->AddItem(DepthArticle(1, 5), true);
  QCoreApplication::processEvents();
  // Without a scroll bar no scroll position can reach the end, so the wheel is the way to ask for
  // more.
  ASSERT_FALSE(list->ScrollArea()->verticalScrollBar()->isVisible());
  QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(list.get(), &down);
  // The second notch down arrives while the first request is unanswered and must not send another.
  QApplication::sendEvent(list.get(), &down);
  EXPECT_EQ(publisher.requests, 1);
}

}  // namespace
