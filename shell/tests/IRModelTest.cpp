// The internal-reference model against stand-in publishers.
#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>

#include "ReferenceFakes.h"
#include "ShellTestSupport.h"
#include "news/reference/IRModel.h"

using namespace shelltest;

namespace {

class IRModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    // The selection is one object for the whole process and decides which column a new list loads,
    // so it goes back to column 0, row 0 before the model exists and again in TearDown.
    IRSelectionModel::Instance()->setCurrent(0, 0);
    model.reset(new IRModel);
    model->SetServices(services.Over(shell::Services()));
    QObject::connect(model.get(), &IRModel::signalViewUpdate, [this] { ++updates; });
    QObject::connect(model.get(), &IRModel::signalViewUpdateAndResetPosition, [this] { ++resets; });
  }
  void TearDown() override { IRSelectionModel::Instance()->setCurrent(0, 0); }

  // Columns answered and delivered.
  void Columns(std::list<ExclusiveColumn> columns) {
    // The second argument picks what is asked for: 1 with 2 or 3 asks for the column list, and 2
    // with 0 or 1 asks for a column's articles, where 1 means an older page.
    model->Request(0, 1, 3);
    services.exclusive.AnswerColumns(columns);
    const size_t first = columns.size();
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(WaitGui([&] { return model->columnCount() == static_cast<int>(first); }));
  }
  void FirstPage(std::list<ExclusiveColumnArticle> page, int column = 0) {
    // The counter is read before the answer is given, so the wait ends only on an update that this
    // page caused.
    int before = updates;
    ASSERT_FALSE(services.exclusive.pages.back().older);
    services.exclusive.AnswerPage(page);
    ASSERT_TRUE(WaitGui([&] { return updates > before; }));
    (void)column;
  }
  // Reads the ids back from the URL role in row order, taking the part after the last slash: a URL
  // ending in /105 gives 105. Text that is no number would give 0.
  std::vector<unsigned int> Ids(int column) {
    std::vector<unsigned int> ids;
    for (int row = 0; row < model->rowCount(column); ++row) {
      ids.push_back(static_cast<unsigned int>(
          model->data(column, row, IRRoleUrl).toString().section('/', -1).toUInt()));
    }
    return ids;
  }

  // Declared before the model, so it is destroyed after it: the publishers are still there while
  // the model goes.
  ReferenceServices services;
  std::unique_ptr<IRModel> model;
  int updates = 0;
  int resets = 0;
};

// Delivering the list makes the model ask for the first page of column 7 by itself, with no second
// Request. Indexes outside the list, 2 and -1 here, give the id 0 and an invalid header instead of
// an error.
TEST_F(IRModelTest, ColumnsLoadTheFirstColumnAndAskForBanners) {
  Columns({Column(7, L"早报", L"http://127.0.0.1:1/b7.png"), Column(8, L"复盘")});
  EXPECT_EQ(2, model->columnCount());
  EXPECT_EQ("早报", model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString());
  EXPECT_FALSE(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
  EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
  EXPECT_EQ(8u, model->columnId(1));
  EXPECT_EQ(0u, model->columnId(2));
  EXPECT_EQ(0u, model->columnId(-1));
  // One banner (the second column has no picture), 281 x 136.
  ASSERT_EQ(1u, services.images.size());
  EXPECT_EQ(281, services.images[0].width);
  EXPECT_EQ(136, services.images[0].height);
  ASSERT_EQ(1u, services.exclusive.pages.size());
  EXPECT_EQ(7u, services.exclusive.pages[0].column);
  EXPECT_EQ(0, updates);  // the list alone redraws nothing
}

// Index 1 stands for id 2 in the first list. In the second list, 3, 1, 2, that id is at index 2,
// so the selected column moves from 1 to 2, the row falls from 4 to 0 and the page asked for is
// that of id 2.
TEST_F(IRModelTest, ReorderedColumnsKeepTheSelectedIdAndBannersFindTheirColumn) {
  Columns({Column(1, L"a", L"http://p/1"), Column(2, L"b", L"http://p/2"), Column(3, L"c", L"http://p/3")});
  IRSelectionModel::Instance()->setCurrent(1, 4);
  // Same ids, another order; the banner of column 2 (asked at index 1) arrives late.
  Columns({Column(3, L"c", L"http://p/3"), Column(1, L"a", L"http://p/1"), Column(2, L"b", L"http://p/2")});
  EXPECT_EQ(2, IRSelectionModel::Instance()->currentColumn());
  EXPECT_EQ(0, IRSelectionModel::Instance()->currentRow());
  EXPECT_EQ(2u, services.exclusive.pages.back().column);
  services.exclusive.AnswerPage({Article(1, 100)});
  ASSERT_TRUE(WaitGui([&] { return model->rowCount(2) == 1; }));
  // The request's own info goes back with the file, and the picture must land at index 2, where id
  // 2 is now, not at index 1, where it was when the banner was asked for.
  services.images[1].callback(true, "/tmp/banner2.png", services.images[1].info);
  ASSERT_TRUE(WaitGui([&] { return !model->data(2, 0, IRRoleColumnImage).toString().isEmpty(); }));
  EXPECT_EQ("/tmp/banner2.png", model->data(2, 0, IRRoleColumnImage).toString());
  // A failed download changes nothing.
  int before = updates;
  services.images[0].callback(false, "error", services.images[0].info);
  // Running the event loop gives an unwanted update the chance to arrive; without it the unchanged
  // counter would prove nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(before, updates);
  // Without the old id: index 0.
  Columns({Column(9, L"x")});
  EXPECT_EQ(0, IRSelectionModel::Instance()->currentColumn());
  // An empty list changes nothing.
  model->Request(0, 1, 2);
  services.exclusive.AnswerColumns({});
  QCoreApplication::processEvents();
  EXPECT_EQ(1, model->columnCount());
}

// Checks the merge alone, without requests. The held articles go through the same MergeArticles
// call into an empty vector first, so both steps follow the same rules.
TEST_F(IRModelTest, MergeKeepsNewestFirstAndEachIdOnce) {
  struct Case {
    const char* name;
    std::list<ExclusiveColumnArticle> held;
    std::list<ExclusiveColumnArticle> page;
    std::vector<unsigned int> ids;
  };
  // New articles are placed by falling score, but a known id keeps its place: in the fourth case
  // id 2 arrives with 40 and still stays below id 1 with 30. In the last case the scores 5 and 6
  // are both under 30, so the page is sorted to 4, 5 behind id 1.
  const Case cases[] = {
      {"ordered by score", {}, {Article(1, 10), Article(2, 30), Article(3, 20)}, {2, 3, 1}},
      {"twice in one page keeps the first", {}, {Article(1, 10, 5), Article(1, 10, 9)}, {1}},
      {"equal scores keep arrival order", {Article(1, 10)}, {Article(2, 10), Article(3, 10)}, {1, 2, 3}},
      {"a known id whose score rose appears once", {Article(1, 30), Article(2, 10)}, {Article(2, 40)}, {1, 2}},
      {"older page goes to the end", {Article(1, 30)}, {Article(5, 5), Article(4, 6)}, {1, 4, 5}},
  };
  for (const Case& c : cases) {
    QVector<IRArticle> held;
    IRModel::MergeArticles(held, c.held);
    IRModel::MergeArticles(held, c.page);
    std::vector<unsigned int> ids;
    for (const IRArticle& a : held) ids.push_back(a.id);
    EXPECT_EQ(c.ids, ids) << c.name;
    for (const IRArticle& a : held) EXPECT_EQ(a.time, a.sortScore) << c.name;
  }
}

// A missing row, an unknown role and a missing column each give an invalid value, and rowCount of
// a missing column is 0. The column colour belongs to the column, so it is answered even for row 5
// of a column with one article.
TEST_F(IRModelTest, RolesAndOutOfRange) {
  Columns({Column(1, L"own pictures"), Column(2, L"banner")});
  services.exclusive.AnswerPage({Article(11, 100, 23)});
  ASSERT_TRUE(WaitGui([&] { return model->rowCount(0) == 1; }));
  EXPECT_EQ("article 11", model->data(0, 0, IRRoleTitle).toString());
  EXPECT_EQ("#ff0000", model->data(0, 5, IRRoleColumnColor).toString());  // row ignored
  EXPECT_EQ(23u, model->data(0, 0, IRRoleReadCount).toUInt());
  EXPECT_EQ(100u, model->data(0, 0, IRRoleTime).toULongLong());
  EXPECT_EQ("http://127.0.0.1:1/img/11.png", model->data(0, 0, IRRoleArticleImage).toString());
  EXPECT_FALSE(model->data(0, 1, IRRoleTitle).isValid());
  EXPECT_FALSE(model->data(0, 0, 7).isValid());
  EXPECT_FALSE(model->data(2, 0, IRRoleTitle).isValid());
  EXPECT_EQ(0, model->rowCount(5));
  // Column 2 (id 2): the article picture role is "" for every row.
  model->Request(1, 2, 0);
  services.exclusive.AnswerPage({Article(21, 50), Article(22, 40)});
  ASSERT_TRUE(WaitGui([&] { return model->rowCount(1) == 2; }));
  for (int row = 0; row < 2; ++row) {
    // Validity is checked apart from the text, because an invalid QVariant also turns into an
    // empty string.
    QVariant image = model->data(1, row, IRRoleArticleImage);
    EXPECT_TRUE(image.isValid());
    EXPECT_EQ("", image.toString());
  }
  // Requests outside the columns and unknown kinds send nothing.
  size_t pages = services.exclusive.pages.size();
  model->Request(5, 2, 0);
  model->Request(-1, 2, 1);
  model->Request(0, 3, 0);
  model->Request(0, 1, 1);
  EXPECT_EQ(pages, services.exclusive.pages.size());
  EXPECT_EQ(1u, services.exclusive.columnRequests.size());
}

// An empty first page does not count as loaded. The next request is therefore a first page again
// and not a request for changes, which is why operations stays empty.
TEST_F(IRModelTest, EmptyFirstPageLeavesTheColumnUnloadedAndASecondPageMerges) {
  Columns({Column(4, L"c")});
  services.exclusive.AnswerPage({});
  QCoreApplication::processEvents();
  EXPECT_EQ(0, model->rowCount(0));
  model->Request(0, 2, 0);  // still not loaded: a first page again
  ASSERT_EQ(2u, services.exclusive.pages.size());
  EXPECT_TRUE(services.exclusive.operations.empty());
  // Two first pages in flight, an older page between them: nothing is lost.
  model->Request(0, 2, 0);
  FirstPage({Article(1, 30), Article(2, 20)});
  model->Request(0, 2, 1);
  // An older page is asked for from the lowest score held: the column has 30 and 20, so the
  // request carries 20.
  EXPECT_EQ(20u, services.exclusive.pages.back().lastTime);
  services.exclusive.AnswerPage({Article(3, 10)});
  ASSERT_TRUE(WaitGui([&] { return model->rowCount(0) == 3; }));
  std::list<ExclusiveColumnArticle> late{Article(1, 30), Article(4, 25)};
  // Entry 1 is the first page still unanswered since before the older one. Its id 1 is already
  // held, and id 4 with 25 goes between 30 and 20, giving 1, 4, 2, 3.
  services.exclusive.pages[1].callback(4, &late);
  ASSERT_TRUE(WaitGui([&] { return model->rowCount(0) == 4; }));
  EXPECT_EQ((std::vector<unsigned int>{1, 4, 2, 3}), Ids(0));
}

// While an older page is on its way, further requests for older pages of that column are dropped.
// The turn is kept per column, so the other column can still ask.
TEST_F(IRModelTest, OlderPagesOneAtATimePerColumn) {
  Columns({Column(5, L"a"), Column(6, L"b")});
  model->Request(1, 2, 1);  // no articles yet: last time 0
  ASSERT_EQ(2u, services.exclusive.pages.size());
  EXPECT_TRUE(services.exclusive.pages[1].older);
  EXPECT_EQ(0u, services.exclusive.pages[1].lastTime);
  model->Request(1, 2, 1);
  model->Request(1, 2, 1);
  EXPECT_EQ(2u, services.exclusive.pages.size());
  model->Request(0, 2, 1);  // another column has its own turn
  EXPECT_EQ(3u, services.exclusive.pages.size());
  // An empty (failed) answer frees the column again.
  std::list<ExclusiveColumnArticle> none;
  services.exclusive.pages[1].callback(6, &none);
  // The request is repeated inside the wait because the empty answer frees the column only once it
  // has been delivered. Tries before that send nothing, and the first one after it brings the
  // pages from three to four.
  ASSERT_TRUE(WaitGui([&] {
    model->Request(1, 2, 1);
    return services.exclusive.pages.size() == 4u;
  }));
  // A first older page creates the column's articles.
  services.exclusive.AnswerPage({Article(60, 9)});
  ASSERT_TRUE(WaitGui([&] { return model->rowCount(1) == 1; }));
}

// After the news service's teardown its publishers are null: the model asks
// nothing, and an older page asked meanwhile does not hold the column's turn.
TEST_F(IRModelTest, PublishersGoneAskNothingAndHoldNoTurn) {
  Columns({Column(5, L"a"), Column(6, L"b")});
  const size_t pages = services.exclusive.pages.size();
  const size_t columnRequests = services.exclusive.columnRequests.size();
  model->SetServices(shell::Services());
  // Mode 0 asks for a first page and mode 1 for an older one; with no publisher neither may leave
  // a trace.
  for (int mode : {0, 1}) model->Request(1, 2, mode);
  model->Request(0, 1, 3);
  EXPECT_EQ(pages, services.exclusive.pages.size());
  EXPECT_EQ(columnRequests, services.exclusive.columnRequests.size());
  model->SetServices(services.Over(shell::Services()));
  // Had the older request made without publishers taken the column's turn, this one would be
  // dropped and the page count would not rise.
  model->Request(1, 2, 1);
  ASSERT_EQ(pages + 1, services.exclusive.pages.size());
  EXPECT_TRUE(services.exclusive.pages.back().older);
}

// Once a column has articles, a request for its first page turns into two others: one for the
// changes to the column and one for the read counts of its ten newest articles, here 100 to 109
// out of twelve.
TEST_F(IRModelTest, ALoadedColumnAsksForChangesAndTheNewestCounts) {
  Columns({Column(7, L"a"), Column(8, L"b")});
  std::list<ExclusiveColumnArticle> page;
  // Ids rise from 100 to 111 while scores fall from 1000 to 989, so the expected order is simply
  // the order of the ids.
  for (int i = 0; i < 12; ++i) page.push_back(Article(100 + i, 1000 - i, 1));
  FirstPage(page);
  model->Request(1, 2, 0);
  FirstPage({Article(105, 5000, 1)});  // one article also in column 8
  model->Request(0, 2, 0);
  ASSERT_EQ(1u, services.exclusive.operations.size());
  EXPECT_EQ(7u, services.exclusive.operations[0].first);
  ASSERT_EQ(1u, services.counts.requests.size());
  EXPECT_EQ((std::vector<unsigned long>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}),
            services.counts.requests[0]);
  ExclusiveArticleListOperation operation;
  // Id 200 is new and goes to the top with 2000. Id 101 is already held, so its 9999 does not move
  // it. With 103 removed, the column has 12 + 1 - 1 = 12 rows.
  operation.added = {Article(200, 2000), Article(101, 9999)};
  ExclusiveColumnArticle modified = Article(102, 1);
  modified.title = L"new title";
  operation.modified = {modified};
  operation.removed = {103};
  services.exclusive.AnswerOperation(operation);
  // A change set raises the signal that also resets the position, while pages and counts raise the
  // plain update.
  ASSERT_TRUE(WaitGui([&] { return resets == 1; }));
  EXPECT_EQ(12, model->rowCount(0));
  const std::vector<unsigned int> ids = Ids(0);
  EXPECT_EQ((std::vector<unsigned int>{200, 100, 101, 102, 104}), std::vector<unsigned int>(ids.begin(), ids.begin() + 5));
  EXPECT_EQ("new title", model->data(0, 3, IRRoleTitle).toString());
  EXPECT_EQ(998u, model->data(0, 3, IRRoleTime).toULongLong());  // the score stays
  // Counts reach every column holding the id.
  int before = updates;
  CountInfoMap counts;
  // Id 105 is in both columns: at row 0 of column 8, and at row 5 of column 7 behind 200, 100,
  // 101, 102 and 104.
  counts[105].reading_num = 23456789;
  services.counts.Answer(counts);
  ASSERT_TRUE(WaitGui([&] { return updates > before; }));
  EXPECT_EQ(23456789u, model->data(1, 0, IRRoleReadCount).toUInt());
  EXPECT_EQ(23456789u, model->data(0, 5, IRRoleReadCount).toUInt());
  // An empty change set still resets.
  services.exclusive.AnswerOperation({});
  ASSERT_TRUE(WaitGui([&] { return resets == 2; }));
}

}  // namespace
