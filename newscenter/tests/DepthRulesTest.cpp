/*
 * Tests the rules that turn inform-modify replies and fetched depth articles into changes of the
 * article cache, with no network: replies are built as strings and FakePages stands in for the
 * transport. The cases follow the data: entries are filtered, reduced by id, applied to a
 * ResponseDepthData record and then, through ApplyModifyList, to a DepthArticleCache and the
 * response. Between them come the page reader and the merge loop, which carry modify_time and
 * server_time from one request to the next.
 */
#include <chrono>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "NewsRulesTestUtil.h"
#include "newscenter/DepthRules.h"
#include "newscenter/ExclusiveRules.h"
#include "newscenter/NewsListRules.h"

using newstest::Op;
using newstest::Summary;

namespace {

// QJsonObject::value returns a copy, so the changed info has to be put back into entry, itself a
// copy of the caller's object.
QJsonObject WithColumn(QJsonObject entry, int column_id) {
  QJsonObject info = entry.value("info").toObject();
  info.insert("column_id", column_id);
  entry.insert("info", info);
  return entry;
}

// Entries 1 to 5 each break one condition of the default filter, so an extra id in the summary
// points at the condition that failed.
TEST(InformModifyRulesTest, DepthFilterKeepsOnlyApplicableEntries) {
  std::vector<QJsonObject> list = {
      Op("show", 1, 2, 2),                   // show of a status other than 1
      Op("del", 2, 2, 1),                    // del of a live article
      WithColumn(Op("show", 3, 2, 1), 5),    // an article of an exclusive column
      Op("show", 4, 1, 1),                   // type 1
      Op("del", 5, 2, 0, 0, "", 0, false),   // no "info"
      Op("show", 6, 2, 1),                   // kept
      Op("modify", 7, 2, 1),                 // kept
      Op("hidden", 8, 2, 0),                 // kept
      WithColumn(Op("modify", 9, 2, 1), 0),  // column 0 is no column: kept
  };
  newsrules::FilterInformModifyList(list, newsrules::InformModifyFilter());
  EXPECT_EQ(Summary(list), "show 6,modify 7,hidden 8,modify 9");
}

// With exclusive set, an entry that carries contents must name column 4: 1 has column 5 and 7 has
// none, so both go. A del with no info stays here, though the default filter above drops it.
TEST(InformModifyRulesTest, ColumnFilterKeepsTheColumnsEntries) {
  newsrules::InformModifyFilter filter;
  filter.exclusive = true;
  filter.column_id = 4;
  std::vector<QJsonObject> list = {
      WithColumn(Op("show", 1, 2, 1), 5),   // another column
      WithColumn(Op("show", 2, 1, 1), 4),   // type 1
      Op("show", 3, 2, 1, 0, "", 0, false), // show without info
      WithColumn(Op("show", 4, 3, 1), 4),   // type 3: kept
      Op("del", 5, 3, 0, 0, "", 0, false),  // del without info: kept, it needs only its id
      WithColumn(Op("modify", 6, 2, 1), 4), // kept
      Op("modify", 7, 2, 1),                // no column in info
  };
  newsrules::FilterInformModifyList(list, filter);
  EXPECT_EQ(Summary(list), "show 4,del 5,modify 6");
}

TEST(InformModifyRulesTest, DedupeKeepsOneEntryPerId) {
  struct Case {
    std::vector<QJsonObject> list;
    const char* expected;
  };
  // The mixed case shows the walk: del 1 meets the later modify 1 and stays, then modify 2 meets
  // show 2 and gives way. In the last case the fold gives show 7:b+modify, and the later show
  // replaces that whole entry, mark included.
  const Case cases[] = {
      {{Op("del", 7, 2, 0), Op("modify", 7, 2, 1)}, "del 7"},
      {{Op("del", 7, 2, 0), Op("show", 7, 2, 1)}, "show 7"},
      {{Op("modify", 7, 2, 1), Op("show", 7, 2, 1)}, "show 7"},
      {{Op("hidden", 7, 2, 0), Op("del", 7, 2, 0)}, "hidden 7"},
      {{Op("show", 7, 2, 1), Op("del", 7, 2, 0)}, "del 7"},
      {{Op("del", 1, 2, 0), Op("modify", 2, 2, 1), Op("modify", 1, 2, 1), Op("show", 2, 2, 1)}, "del 1,show 2"},
      // A show and a later modify: the show, with the latest contents, to be
      // applied as a modification too.
      {{Op("show", 7, 2, 1, 0, "a"), Op("modify", 7, 2, 1, 0, "b")}, "show 7:b+modify"},
      {{Op("hidden", 7, 2, 0), Op("show", 7, 2, 1, 0, "a"), Op("modify", 7, 2, 1, 0, "b")}, "show 7:b+modify"},
      {{Op("show", 7, 2, 1, 0, "a"), Op("modify", 7, 2, 1, 0, "b"), Op("modify", 7, 2, 1, 0, "c")},
       "show 7:c+modify"},
      {{Op("show", 7, 2, 1, 0, "a"), Op("modify", 7, 2, 1, 0, "b"), Op("del", 7, 2, 0)}, "del 7"},
      {{Op("show", 7, 2, 1, 0, "a"), Op("modify", 7, 2, 1, 0, "b"), Op("show", 7, 2, 1, 0, "c")}, "show 7:c"},
  };
  for (const Case& c : cases) {
    std::vector<QJsonObject> list = c.list;
    newsrules::DedupeInformModifyList(list);
    EXPECT_EQ(Summary(list), c.expected);
  }
}

// The de-duplication rule as stated, position by position (quadratic): the
// reference the indexed form must match.
void DedupeByTheRule(std::vector<QJsonObject>& list) {
  auto op = [&](size_t i) { return list[i].value("operation").toString(); };
  auto is_del = [&](size_t i) { return op(i) == "del" || op(i) == "hidden"; };
  size_t a = 0;
  while (list.size() >= 2 && a + 1 < list.size()) {
    const int id = list[a].value("id").toInt();
    size_t i = a + 1;
    while (i < list.size() && list[i].value("id").toInt() != id) ++i;
    if (i == list.size()) {
      ++a;
    } else if (is_del(a) && op(i) != "show") {
      list.erase(list.begin() + static_cast<long>(i));
      ++a;
    } else if (op(a) == "show" && op(i) == "modify") {
      newsrules::FoldModifyIntoShow(list[a], list[i]);
      // a stays where it is, so further modifies of the same id are folded too: show a, modify b,
      // modify c becomes show b, then show c, still marked as modified.
      list.erase(list.begin() + static_cast<long>(i));
    } else {
      // The earlier entry gives way. The next one slides into position a, so a must not move or
      // that entry would be skipped. Each round advances a or shortens the list, so the loop ends.
      list.erase(list.begin() + static_cast<long>(a));
    }
  }
}

// The fixed seed gives the same 400 lists on every run, so a failing round can be repeated. At
// most 6 ids over up to 23 entries make repeats frequent. Each text is the entry's index, so the
// summary tells which of several entries with one id survived.
TEST(InformModifyRulesTest, DedupeMatchesTheRuleOnMixedLists) {
  const char* ops[] = {"show", "modify", "del", "hidden", "other"};
  std::mt19937 random(20170101);
  for (int round = 0; round < 400; ++round) {
    std::vector<QJsonObject> list;
    const int ids = 1 + static_cast<int>(random() % 6);
    const size_t size = random() % 24;
    for (size_t i = 0; i < size; ++i) {
      const int id = static_cast<int>(random() % static_cast<unsigned>(ids));
      list.push_back(Op(ops[random() % 5], id, 2, 1, 0, std::to_string(i).c_str()));
    }
    std::vector<QJsonObject> expected = list;
    DedupeByTheRule(expected);
    newsrules::DedupeInformModifyList(list);
    ASSERT_EQ(Summary(expected), Summary(list)) << "round " << round;
  }
}

TEST(InformModifyRulesTest, AReplyOfSixteenThousandEntriesIsReducedInOnePass) {
  // 16 000 entries over 8 000 ids took 14.5 s when every entry was compared
  // with every other; the indexed pass takes milliseconds.
  std::vector<QJsonObject> list;
  // All shows come before all modifies, so each id's partner is 8000 places further on, the long
  // search a scan from each position would have to make.
  for (int i = 0; i < 8000; ++i) list.push_back(Op("show", i, 2, 1, 0, "a"));
  for (int i = 0; i < 8000; ++i) list.push_back(Op("modify", i, 2, 1, 0, "b"));
  const auto start = std::chrono::steady_clock::now();
  newsrules::DedupeInformModifyList(list);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(list.size(), 8000u);
  EXPECT_EQ(Summary({list.front(), list.back()}), "show 0:b+modify,show 7999:b+modify");
}

TEST(InformModifyRulesTest, AReplyLargerThanTheBoundIsTakenUpToTheBound) {
  std::vector<QJsonObject> entries;
  // Ids and times rise together, 100 + i with 5000 + i, so the last entry kept shows where the cut
  // fell: with a bound of N it is id 100 + N - 1 at time 5000 + N - 1. Each entry passes the
  // filter, so taken and kept agree.
  for (int i = 0; i < 16000; ++i) entries.push_back(Op("modify", 100 + i, 2, 1, 0, "", 5000 + static_cast<uint64_t>(i)));
  const std::string body = newstest::InformModifyPage(entries, 77);
  uint64_t modify_time = 1;
  uint64_t server_time = 0;
  std::vector<QJsonObject> kept;
  size_t taken = 0;
  ASSERT_TRUE(newsrules::ReadInformModifyPage(std::vector<char>(body.begin(), body.end()),
                                              newsrules::InformModifyFilter(), newscenter::logtext::kDepthInformModify,
                                              modify_time, server_time, kept, taken));
  EXPECT_EQ(taken, newsrules::kMaxInformModifyEntries);
  ASSERT_EQ(kept.size(), newsrules::kMaxInformModifyEntries);
  EXPECT_EQ(kept.back().value("id").toInt(), static_cast<int>(100 + newsrules::kMaxInformModifyEntries - 1));
  // The next page starts after the last entry taken: nothing is skipped.
  EXPECT_EQ(modify_time, 5000 + newsrules::kMaxInformModifyEntries - 1);
  EXPECT_EQ(server_time, 77u);
}

// The inform-modify position is bounded like the roll's: never more than the
// margin past the reply's server time (here 1000 s: 1 300 000 ms).
TEST(InformModifyRulesTest, ThePositionNeverPassesTheServerTimeByMoreThanTheMargin) {
  const uint64_t kFar = 4000000000000000ull;
  // The server time of 1000 s is 1 000 000 ms, and a margin of 300 000 makes 1 300 000 the last
  // position allowed; the last row lands right on it. kFar lies beyond, so the first two rows take
  // the other entry's time. A position that is itself far falls back to 1 000 000.
  const struct {
    const char* name;
    uint64_t modify_time;
    std::vector<uint64_t> times;
    uint64_t modify_time_after;
  } cases[] = {
      {"last entry far", 1000000, {1000100, kFar}, 1000100},
      {"first entry far", 1000000, {kFar, 1000200}, 1000200},
      {"only far entries", 1000000, {kFar}, 1000000},
      {"a far position from before, no entries", kFar, {}, 1000000},
      {"within the margin", 1000000, {1000100, 1300000}, 1300000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QJsonObject> entries;
    int id = 1;
    for (uint64_t time : c.times) entries.push_back(Op("modify", id++, 2, 1, 0, "", time));
    const std::string body = newstest::InformModifyPage(entries, 1000);
    uint64_t modify_time = c.modify_time;
    uint64_t server_time = 0;
    std::vector<QJsonObject> kept;
    size_t taken = 0;
    ASSERT_TRUE(newsrules::ReadInformModifyPage(std::vector<char>(body.begin(), body.end()),
                                                newsrules::InformModifyFilter(), newscenter::logtext::kDepthInformModify,
                                                modify_time, server_time, kept, taken));
    EXPECT_EQ(c.modify_time_after, modify_time);
    // A far time holds back the position but not the entry, which is still kept.
    EXPECT_EQ(c.times.size(), kept.size());
  }
}

DepthArticleItem Article(unsigned long id, uint64_t score, bool top = false, const wchar_t* title = L"") {
  DepthArticleItem a;
  a.id = id;
  a.sort_score = score;
  a.is_top = top;
  a.title = title;
  return a;
}

std::vector<unsigned long> Ids(const std::list<DepthArticleItem>& list) {
  std::vector<unsigned long> ids;
  for (const DepthArticleItem& a : list) ids.push_back(a.id);
  return ids;
}

// del 1 takes its article out of added and hidden 2 out of modified, and both ids go to removed.
// The repeated hidden 2 adds no second id. The second call works on the same record, so a later
// entry can undo an earlier one.
TEST(InformModifyRulesTest, EntriesApplyToTheRecord) {
  ResponseDepthData record;
  record.added = {Article(1, 100)};
  record.modified = {Article(2, 200)};
  std::vector<QJsonObject> list = {Op("del", 1, 2, 0), Op("hidden", 2, 2, 0), Op("hidden", 2, 2, 0),
                                   Op("show", 3, 2, 1, 300), Op("modify", 4, 2, 1, 400, "v2")};
  newsrules::ApplyInformModifyList<DepthArticleItem>(list, record, newsrules::ParseDepthArticle);
  EXPECT_EQ(Ids(record.added), std::vector<unsigned long>({3}));
  EXPECT_EQ(Ids(record.modified), std::vector<unsigned long>({4}));
  EXPECT_EQ(record.modified.front().title, L"v2");
  EXPECT_EQ(record.removed, std::list<unsigned long>({1, 2}));

  // A later show takes the id back out of the removed list.
  newsrules::ApplyInformModifyList<DepthArticleItem>({Op("show", 1, 2, 1, 150)}, record, newsrules::ParseDepthArticle);
  EXPECT_EQ(Ids(record.added), std::vector<unsigned long>({3, 1}));
  EXPECT_EQ(record.removed, std::list<unsigned long>({2}));
}

TEST(InformModifyRulesTest, AShownAndModifiedArticleEndsWithItsLatestContents) {
  // 7 is not loaded, 8 is; both were shown again and edited in one page.
  newsrules::DepthArticleCache cache;
  cache.normal_items = {Article(8, 800, false, L"held")};
  std::vector<QJsonObject> list = {Op("show", 7, 2, 1, 700, "shown"), Op("hidden", 8, 2, 0),
                                   Op("show", 8, 2, 1, 800, "shown"), Op("modify", 7, 2, 1, 700, "seven v2"),
                                   Op("modify", 8, 2, 1, 800, "eight v2")};
  // Drops hidden 8 in favour of the later show, which is why removed ends up empty, and folds both
  // modifies into their shows. As 8 is already cached it is edited in place and not reported as
  // added, while 7 enters behind it at score 700.
  newsrules::DedupeInformModifyList(list);
  ResponseDepthData record;
  newsrules::ApplyInformModifyList<DepthArticleItem>(list, record, newsrules::ParseDepthArticle);
  ResponseDepthData response;
  newsrules::ApplyModifyList(record, 100, cache, response);

  EXPECT_EQ(Ids(cache.normal_items), std::vector<unsigned long>({8, 7}));
  EXPECT_EQ(cache.normal_items.front().title, L"eight v2");
  EXPECT_EQ(cache.normal_items.back().title, L"seven v2");
  ASSERT_EQ(Ids(response.added), std::vector<unsigned long>({7}));
  EXPECT_EQ(response.added.front().title, L"seven v2");
  EXPECT_EQ(Ids(response.modified), std::vector<unsigned long>({8, 7}));
  EXPECT_TRUE(response.removed.empty());
}

// Pages served to the merge loop by a fake transport.
struct FakePages {
  std::vector<std::string> bodies;
  std::vector<std::pair<uint64_t, uint64_t>> requests;  // (last_time, time)
  bool fail_after_last = false;
  // The functor holds this, so the FakePages object must outlive it. Each request is recorded
  // before it is answered, so failing ones count too. Once the bodies run out, a request succeeds
  // with body left untouched, or fails when fail_after_last is set.
  newsrules::InformModifyFetch Fetch() {
    return [this](uint64_t last_time, uint64_t time, std::wstring& url, std::vector<char>& body) {
      requests.emplace_back(last_time, time);
      url = L"http://127.0.0.1/pc/inform/modify?token=secret";
      if (requests.size() > bodies.size()) return !fail_after_last;
      const std::string& b = bodies[requests.size() - 1];
      body.assign(b.begin(), b.end());
      return true;
    };
  }
};

// Entry i has id 1000 + i, score 10 + i and time first_time + i * step. PageOf(100, 5000, 1, 77)
// thus ends at 5099, while a step of 0 gives each entry the same time.
std::string PageOf(size_t count, uint64_t first_time, uint64_t step, uint64_t server_time) {
  std::vector<QJsonObject> entries;
  for (size_t i = 0; i < count; ++i) {
    entries.push_back(Op("modify", static_cast<int>(1000 + i), 2, 1, 10 + i, "", first_time + i * step));
  }
  return newstest::InformModifyPage(entries, server_time);
}

TEST(InformModifyRulesTest, FullPagesAreFollowedByTheNextPage) {
  struct Case {
    const char* name;
    std::vector<std::string> bodies;
    size_t expected_requests;
    uint64_t expected_modify_time;
  };
  // In the first case page one ends at 5099, so the second request asks from there with server
  // time 77, and its three entries end at 6002. With 99 entries the position stops at 5000 + 98 =
  // 5098. In the third it is 1000 before and after, and asking again would bring the same page.
  const std::vector<Case> cases = {
      {"a page of 100 asks again", {PageOf(100, 5000, 1, 77), PageOf(3, 6000, 1, 78)}, 2, 6002},
      {"a page of 99 does not", {PageOf(99, 5000, 1, 77), PageOf(3, 6000, 1, 78)}, 1, 5098},
      {"a full page that does not move on ends the loop", {PageOf(100, 1000, 0, 77), PageOf(100, 1000, 0, 77)}, 1,
       1000},
  };
  for (const Case& c : cases) {
    FakePages pages;
    pages.bodies = c.bodies;
    ResponseDepthData record;
    uint64_t modify_time = 1000;
    uint64_t server_time = 0;
    newsrules::MergeInformModifyPages<DepthArticleItem>(record, modify_time, server_time,
                                                       newsrules::InformModifyFilter(), newsrules::ParseDepthArticle,
                                                       pages.Fetch(), newscenter::logtext::kDepthInformModify);
    EXPECT_EQ(pages.requests.size(), c.expected_requests) << c.name;
    EXPECT_EQ(modify_time, c.expected_modify_time) << c.name;
    EXPECT_EQ(pages.requests.front(), std::make_pair(uint64_t(1000), uint64_t(0))) << c.name;
    if (pages.requests.size() > 1) {
      EXPECT_EQ(pages.requests[1], std::make_pair(uint64_t(5099), uint64_t(77))) << c.name;
    }
  }
}

TEST(InformModifyRulesTest, AServerThatAlwaysSendsFullPagesIsCapped) {
  FakePages pages;
  // Twice as many pages as the cap, each full and 1000 later than the one before. Neither running
  // out of pages nor a position standing still can then end the loop, so the cap has to.
  for (int i = 0; i < 2 * newsrules::kMaxPagesPerFetch; ++i) {
    pages.bodies.push_back(PageOf(100, 10000 + static_cast<uint64_t>(i) * 1000, 1, 5));
  }
  ResponseDepthData record;
  uint64_t modify_time = 1;
  uint64_t server_time = 0;
  const int read = newsrules::MergeInformModifyPages<DepthArticleItem>(
      record, modify_time, server_time, newsrules::InformModifyFilter(), newsrules::ParseDepthArticle, pages.Fetch(),
      newscenter::logtext::kDepthInformModify);
  EXPECT_EQ(read, newsrules::kMaxPagesPerFetch);
  EXPECT_EQ(pages.requests.size(), static_cast<size_t>(newsrules::kMaxPagesPerFetch));
}

TEST(InformModifyRulesTest, AFailedPageKeepsWhatEarlierPagesBrought) {
  FakePages pages;
  // A full first page makes the loop ask again, and that second request fails. Position and server
  // time stay as page one left them, so a later call can go on from 5099.
  pages.bodies = {PageOf(100, 5000, 1, 77)};
  pages.fail_after_last = true;
  ResponseDepthData record;
  uint64_t modify_time = 1;
  uint64_t server_time = 0;
  newsrules::MergeInformModifyPages<DepthArticleItem>(record, modify_time, server_time,
                                                     newsrules::InformModifyFilter(), newsrules::ParseDepthArticle,
                                                     pages.Fetch(), newscenter::logtext::kDepthInformModify);
  EXPECT_EQ(pages.requests.size(), 2u);
  EXPECT_EQ(record.modified.size(), 100u);
  EXPECT_EQ(modify_time, 5099u);
  EXPECT_EQ(server_time, 77u);
}

// The reply mixes value forms: is_top "1" reads as true, recommend "false" as false, 12.7 as 12
// and article_id "33" as 33, while "x" gives 0 and its entry stays in the list. Banner b2 lacks
// two members and still counts. A reply with errno 5 makes the parse return false.
TEST(DepthRulesTest, ResponseReadsBannersAndArticlesOfType2) {
  const QJsonObject root = QJsonDocument::fromJson(R"({"errno":0,"data":{
      "banner":[{"title":"b1","img":"i1","jump":"j1"},{"title":"b2"}],
      "list":[{"type":2,"id":5,"sort_score":50,"is_top":"1","recommend":"false","reading_num":12.7,
               "article_rec":[{"article_id":"33","name":"n"},{"article_id":"x"},{"article_id":44}]},
              {"type":1,"id":6},{"type":2,"id":7,"is_top":0,"unknown":1}]}})")
                               .object();
  std::list<DepthBannerItem> banners;
  std::list<DepthArticleItem> articles;
  ASSERT_TRUE(newsrules::ParseDepthResponse(root, banners, articles));
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_EQ(banners.front().jump, L"j1");
  EXPECT_EQ(Ids(articles), std::vector<unsigned long>({5, 7}));
  const DepthArticleItem& a = articles.front();
  EXPECT_TRUE(a.is_top);
  EXPECT_FALSE(a.recommend);
  EXPECT_EQ(a.reading_num, 12);
  ASSERT_EQ(a.article_rec.size(), 3u);
  EXPECT_EQ(a.article_rec[0].article_id, 33);
  EXPECT_EQ(a.article_rec[0].name, L"n");
  EXPECT_EQ(a.article_rec[1].article_id, 0);
  EXPECT_FALSE(articles.back().is_top);

  std::list<DepthBannerItem> none;
  std::list<DepthArticleItem> nothing;
  EXPECT_FALSE(newsrules::ParseDepthResponse(QJsonDocument::fromJson(R"({"errno":5})").object(), none, nothing));
}

TEST(DepthRulesTest, SameBannersComparesEveryField) {
  DepthBannerItem a{L"t", L"i", L"j"};
  DepthBannerItem b{L"t", L"i", L"k"};
  EXPECT_TRUE(newsrules::SameBanners({a, a}, {a, a}));
  EXPECT_FALSE(newsrules::SameBanners({a, a}, {a, b}));
  EXPECT_FALSE(newsrules::SameBanners({a}, {a, a}));
  EXPECT_TRUE(newsrules::SameBanners({}, {}));
}

TEST(DepthRulesTest, OnlyArticlesNewerThanTheirKindAreKept) {
  std::list<DepthArticleItem> fetched = {Article(1, 500, true), Article(2, 400, true), Article(3, 300),
                                         Article(4, 200)};
  // 400 bounds the stickies and 200 the normal articles, and an equal score is not newer: 500
  // passes and 400 fails, 300 passes and 200 fails.
  newsrules::KeepNewerThanCache(fetched, 400, 200);
  EXPECT_EQ(Ids(fetched), std::vector<unsigned long>({1, 3}));
}

TEST(DepthRulesTest, FetchedArticlesDeferToTheModificationStream) {
  ResponseDepthData record;
  record.removed = {1};
  record.modified = {Article(2, 200), Article(3, 300, false, L"edited")};
  // 1 is in removed and is not added back. For 2 the fetched score 250 beats the modification's
  // 200, so the modification is dropped. For 3 the scores are equal at 300: the edit supplies the
  // text and stays in modified. added comes out by falling score: 400, 300, 250.
  newsrules::AddFetchedToRecord(
      {Article(1, 100), Article(2, 250, false, L"fetched"), Article(3, 300, false, L"fetched"), Article(4, 400)},
      record);
  // 2 was fetched at a newer score than its modification; 3 was edited after
  // it was published and is added with the edit.
  EXPECT_EQ(Ids(record.added), std::vector<unsigned long>({4, 3, 2}));
  EXPECT_EQ(std::next(record.added.begin())->title, L"edited");
  EXPECT_EQ(record.added.back().title, L"fetched");
  EXPECT_EQ(Ids(record.modified), std::vector<unsigned long>({3}));
}

TEST(DepthRulesTest, AFetchedArticleEditedInTheStreamReachesTheCacheOnce) {
  // 5 is new; 6 is loaded as a sticky and became a normal article.
  newsrules::DepthArticleCache cache;
  cache.top_items = {Article(6, 600, true, L"sticky")};
  cache.normal_items = {Article(1, 100)};
  ResponseDepthData record;
  record.modified = {Article(6, 600, false, L"normal now"), Article(5, 500, false, L"edited")};
  // Both scores equal those in modified, so the edited versions replace the fetched ones in added.
  // 6 changes kind, which the response reports as a removal plus an addition; 5 is in added and in
  // modified and still enters normal_items once.
  newsrules::AddFetchedToRecord({Article(6, 600, false), Article(5, 500, false, L"first draft")}, record);
  ResponseDepthData response;
  newsrules::ApplyModifyList(record, 100, cache, response);

  EXPECT_TRUE(cache.top_items.empty());
  ASSERT_EQ(Ids(cache.normal_items), std::vector<unsigned long>({6, 5, 1}));
  EXPECT_EQ(cache.normal_items.front().title, L"normal now");
  EXPECT_EQ(std::next(cache.normal_items.begin())->title, L"edited");
  EXPECT_EQ(Ids(response.added), std::vector<unsigned long>({6, 5}));
  EXPECT_EQ(response.removed, std::list<unsigned long>({6}));
  EXPECT_EQ(Ids(response.modified), std::vector<unsigned long>({6, 5}));
}

TEST(DepthRulesTest, ModificationsMoveArticlesBetweenStickyAndNormal) {
  newsrules::DepthArticleCache cache;
  cache.top_items = {Article(1, 900, true), Article(2, 800, true)};
  cache.normal_items = {Article(3, 300), Article(4, 200), Article(5, 100)};
  ResponseDepthData record;
  record.removed = {5, 99};
  record.added = {Article(6, 250), Article(7, 50), Article(8, 950, true)};
  record.modified = {Article(1, 900, false, L"no longer sticky"), Article(3, 300, false, L"same place"),
                     Article(4, 700, true, L"now sticky"), Article(42, 10)};
  ResponseDepthData response;
  // 1 moves from sticky to normal and 4 the other way, so both appear in removed and again in
  // added, while 3 is edited in place. response.added is ordered by score over both kinds: 950,
  // 900, 700, 250. response.modified keeps the record's order and includes 42, although no cached
  // article has that id.
  newsrules::ApplyModifyList(record, 100, cache, response);

  EXPECT_EQ(Ids(cache.top_items), std::vector<unsigned long>({8, 2, 4}));
  EXPECT_EQ(Ids(cache.normal_items), std::vector<unsigned long>({1, 3, 6}));
  EXPECT_EQ(cache.normal_items.front().title, L"no longer sticky");
  // 7 is older than the oldest loaded article; 99 and 42 are not loaded.
  EXPECT_EQ(response.removed, std::list<unsigned long>({5, 1, 4}));
  EXPECT_EQ(Ids(response.added), std::vector<unsigned long>({8, 1, 4, 6}));
  EXPECT_EQ(Ids(response.modified), std::vector<unsigned long>({1, 3, 4, 42}));
}

TEST(DepthRulesTest, WithoutAnOldestPositionEverythingIsInRange) {
  newsrules::DepthArticleCache cache;
  ResponseDepthData record;
  record.added = {Article(1, 5), Article(2, 9, true)};
  ResponseDepthData response;
  // With kNoScore as the oldest position, scores 5 and 9 both enter an empty cache, where the test
  // above left out 50 against 100. The response lists 9 before 5, although the record had them the
  // other way round.
  newsrules::ApplyModifyList(record, newsrules::kNoScore, cache, response);
  EXPECT_EQ(Ids(cache.normal_items), std::vector<unsigned long>({1}));
  EXPECT_EQ(Ids(cache.top_items), std::vector<unsigned long>({2}));
  EXPECT_EQ(Ids(response.added), std::vector<unsigned long>({2, 1}));
}

}  // namespace
