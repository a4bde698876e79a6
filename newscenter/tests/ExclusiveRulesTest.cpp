/*
 * Checks the rules that keep the cached article lists of exclusive columns in order, and the
 * readers that turn JSON replies into those lists. Most tests build small lists by hand, run one
 * rule on them and compare the result as a single line of text. The lists run from the highest
 * score to the lowest, and the rules rely on that order. Each test holds its own data, so the
 * tests can run in any order.
 */
#include <gtest/gtest.h>

#include "newscenter/ExclusiveRules.h"
#include "newscenter/NewsListRules.h"

namespace {

// The title is left empty except where a test must tell two versions of the same article apart.
ExclusiveColumnArticle ColumnArticle(unsigned long id, uint64_t score, const wchar_t* title = L"") {
  ExclusiveColumnArticle a;
  a.id = id;
  a.sort_score = score;
  a.title = title;
  return a;
}

// Writes a list as id@score pairs in list order, so one string comparison checks membership, order
// and scores together. An empty list gives an empty string.
std::string Layout(const std::list<ExclusiveColumnArticle>& list) {
  std::string out;
  for (const ExclusiveColumnArticle& a : list) {
    if (!out.empty()) out += ",";
    out += std::to_string(a.id) + "@" + std::to_string(a.sort_score);
  }
  return out;
}

TEST(ExclusiveRulesTest, ColumnCacheMerge) {
  struct Case {
    const char* name;
    std::list<ExclusiveColumnArticle> cache;
    std::list<ExclusiveColumnArticle> page;
    const char* expected;
  };
  // An article is known by its id, its place by its score. When id 1 comes back with 45 instead of
  // 10, its old entry goes and the new one lands between 50 and 30.
  const std::vector<Case> cases = {
      {"empty cache takes the page", {}, {ColumnArticle(2, 20), ColumnArticle(1, 10)}, "2@20,1@10"},
      {"empty page changes nothing", {ColumnArticle(2, 20)}, {}, "2@20"},
      {"newer page goes in front", {ColumnArticle(2, 20), ColumnArticle(1, 10)}, {ColumnArticle(4, 40), ColumnArticle(3, 30)},
       "4@40,3@30,2@20,1@10"},
      {"equal score, other id goes in front", {ColumnArticle(2, 20)}, {ColumnArticle(3, 20)}, "3@20,2@20"},
      {"older page is appended", {ColumnArticle(4, 40), ColumnArticle(3, 30)}, {ColumnArticle(2, 20), ColumnArticle(1, 10)},
       "4@40,3@30,2@20,1@10"},
      {"overlap merges without doubles", {ColumnArticle(5, 50), ColumnArticle(3, 30), ColumnArticle(1, 10)},
       {ColumnArticle(4, 40), ColumnArticle(3, 30), ColumnArticle(2, 20)}, "5@50,4@40,3@30,2@20,1@10"},
      {"an article back with another score is kept once, at its new place",
       {ColumnArticle(5, 50), ColumnArticle(3, 30), ColumnArticle(1, 10)}, {ColumnArticle(6, 60), ColumnArticle(1, 45)}, "6@60,5@50,1@45,3@30"},
      {"a raised article in a newer page replaces the cached one", {ColumnArticle(2, 20), ColumnArticle(1, 10)},
       {ColumnArticle(1, 30)}, "1@30,2@20"},
      {"a page repeating an id keeps it once", {ColumnArticle(9, 90)}, {ColumnArticle(1, 10), ColumnArticle(1, 10)}, "9@90,1@10"},
  };
  for (const Case& c : cases) {
    // The merge changes its first argument in place, so it works on a copy of the const case.
    std::list<ExclusiveColumnArticle> cache = c.cache;
    newsrules::MergeColumnCache(cache, c.page);
    EXPECT_EQ(Layout(cache), c.expected) << c.name;
  }
}

TEST(ExclusiveRulesTest, TheCachedVersionStaysForAnUnchangedScore) {
  std::list<ExclusiveColumnArticle> cache = {ColumnArticle(3, 30, L"cached"), ColumnArticle(1, 10)};
  // Article 3 comes again with the same score. Layout cannot show which copy stayed, so the title
  // tells.
  newsrules::MergeColumnCache(cache, {ColumnArticle(3, 30, L"again"), ColumnArticle(2, 20)});
  EXPECT_EQ(Layout(cache), "3@30,2@20,1@10");
  EXPECT_EQ(cache.front().title, L"cached");
}

TEST(ExclusiveRulesTest, TruncateBelowKeepsTheLeadingNewerArticles) {
  struct Case {
    uint64_t threshold;
    const char* expected;
  };
  // The limit itself is dropped: 30 removes 3@30 and leaves only 4@40. With 25 the walk stops at
  // 2@20, so 5@35 goes too although 35 is above the limit.
  const Case cases[] = {{25, "4@40,3@30"}, {30, "4@40"}, {0, "4@40,3@30,2@20,5@35"}, {50, ""}};
  for (const Case& c : cases) {
    // The walk stops at the first article that is not newer, whatever follows it.
    std::list<ExclusiveColumnArticle> list = {ColumnArticle(4, 40), ColumnArticle(3, 30), ColumnArticle(2, 20), ColumnArticle(5, 35)};
    newsrules::TruncateBelow(list, c.threshold);
    EXPECT_EQ(Layout(list), c.expected) << c.threshold;
  }
}

TEST(ExclusiveRulesTest, OldestScoreOnlyMovesDown) {
  std::map<unsigned int, uint64_t> oldest;
  // An empty page gives column 4 no score. The next page's 10 must still replace kNoScore, so the
  // marker must not be taken for an older score.
  newsrules::UpdateOldest(oldest, 4, {});
  EXPECT_EQ(oldest[4], newsrules::kNoScore);
  newsrules::UpdateOldest(oldest, 4, {ColumnArticle(2, 20), ColumnArticle(1, 10)});
  EXPECT_EQ(oldest[4], 10u);
  // The lowest score here is 20, newer than the stored 10, so nothing moves.
  newsrules::UpdateOldest(oldest, 4, {ColumnArticle(2, 20)});
  EXPECT_EQ(oldest[4], 10u);
  newsrules::UpdateOldest(oldest, 4, {ColumnArticle(2, 20), ColumnArticle(0, 5)});
  EXPECT_EQ(oldest[4], 5u);
}

TEST(ExclusiveRulesTest, RepliesAreRead) {
  const QJsonObject list = QJsonDocument::fromJson(R"({"errno":0,"data":{"list":[
      {"type":1,"id":1},{"type":2,"id":2,"title":"二","sort_score":20.5,"comment_num":3.9,"status":1},
      {"type":3,"id":3,"neican_img":"n"}]}})")
                               .object();
  const std::list<ExclusiveColumnArticle> articles = newsrules::ParseColumnArticleList(list);
  // The entry of type 1 is left out, and article 3, which has no sort_score, stays with score 0.
  EXPECT_EQ(Layout(articles), "2@20,3@0");
  EXPECT_EQ(articles.front().title, L"二");
  // The fraction is cut off, not rounded: 3.9 becomes 3.
  EXPECT_EQ(articles.front().comment_num, 3);
  EXPECT_EQ(articles.back().neican_img, L"n");

  const QJsonObject columns = QJsonDocument::fromJson(R"({"errno":0,"data":{"column_list":[
      {"column_id":4,"title":"内参","calendar_color":"#fff"},{"title":"no id"}]}})")
                                  .object();
  const std::list<ExclusiveColumn> parsed = newsrules::ParseColumnList(columns);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed.front().column_id, 4u);
  EXPECT_EQ(parsed.front().title, L"内参");
  EXPECT_EQ(parsed.front().calendar_color, L"#fff");
  // A column without an id is kept with id 0, so callers can meet that value.
  EXPECT_EQ(parsed.back().column_id, 0u);
  EXPECT_TRUE(newsrules::ParseColumnList(QJsonDocument::fromJson(R"({"errno":3})").object()).empty());

  // A field missing from the reply leaves the target as it was, so a reused detail object keeps
  // its earlier content.
  ExclusiveArticleDetail detail;
  detail.content = L"kept";
  ParseExclusiveDetail(QJsonDocument::fromJson(R"({"data":{"article_id":9,"title":"t","column_name":"c"}})"),
                       &detail);
  EXPECT_EQ(detail.article_id, 9);
  EXPECT_EQ(detail.title, L"t");
  EXPECT_EQ(detail.column_name, L"c");
  EXPECT_EQ(detail.content, L"kept");
  // A null target must be accepted; the check is that the call returns.
  ParseExclusiveDetail(QJsonDocument::fromJson(R"({"data":{"title":"x"}})"), nullptr);
}

}  // namespace
