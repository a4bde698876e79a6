/*
 * Checks the rules that turn server replies into telegraph lists, and the cache those lists are
 * merged into. Most tests build a JSON page from operations, run it through ReadRollPage with a
 * cursor, and compare the added, modified and removed lists and the cursor's new position. The
 * cache tests then apply such a response in two steps, DropCachedAdded followed by
 * MergeTelegraphResponse. The rest cover the decision to fetch another page, the parsing of
 * earlier pages and the mapping of single fields.
 */
#include <iterator>

#include <gtest/gtest.h>

#include "NewsRulesTestUtil.h"
#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "testsupport/TestEnv.h"
#include "newscenter/NewsListRules.h"
#include "newscenter/TelegraphRules.h"

using newstest::Op;

namespace {

// What an incremental page of `entries` delivers: "add", "modify" and
// "remove" with the id and any text, in the response's order.
std::string Delivered(const std::vector<QJsonObject>& entries) {
  // A cursor that already has a position makes this an incremental read, so the status filter and
  // the compaction apply; the first load skips the filter. The lowest score passed is 0, so no
  // entry is cut for being too old.
  newsrules::RollCursor cursor{5000, 900};
  ResponseTelegraphData out;
  const std::string body = newstest::RollPage(entries, 900);
  newsrules::ReadRollPage(body.data(), body.size(), cursor, 0, out);
  std::string summary;
  // Empty text leaves out the colon, which is why a removal, or an entry built without text, reads
  // as just "remove 7" or "add 2".
  auto add = [&summary](const char* op, int id, const std::wstring& text) {
    if (!summary.empty()) summary += ",";
    summary += std::string(op) + " " + std::to_string(id);
    if (!text.empty()) summary += ":" + QString::fromStdWString(text).toStdString();
  };
  // The three lists are written one after the other, so the summary shows the order within a list
  // but not how additions and removals were interleaved in the page. An id that is in two lists
  // appears twice, as in "add 7:b,modify 7:b".
  for (const TelegraphItem& item : out.added) add("add", item.id, item.content);
  for (const TelegraphItem& item : out.modified) add("modify", item.id, item.content);
  for (unsigned long id : out.removed) add("remove", static_cast<int>(id), std::wstring());
  return summary;
}

struct CompactCase {
  const char* name;
  std::vector<QJsonObject> page;
  const char* expected;
};

// Removals carry status 0, which the filter keeps.
TEST(TelegraphRulesTest, CompactionReducesTwoOperationsOnOneId) {
  // What survives decides the list: "show" is delivered as an addition and "hidden" as a removal.
  // A deletion wins over whatever follows it, while a hidden entry can be shown again. In the
  // three-step case, hidden and show first reduce to the show with text "a"; the modify then
  // replaces the text with "b" and is delivered as well, so a client that already holds the flash
  // still gets the edit.
  const std::vector<CompactCase> cases = {
      {"hidden then show keeps show", {Op("hidden", 7, -1, 0), Op("show", 7, -1, 1, 0, "b")}, "add 7:b"},
      {"del then modify keeps del", {Op("del", 7, -1, 0), Op("modify", 7, -1, 1, 0, "b")}, "remove 7"},
      {"del then add keeps del", {Op("del", 7, -1, 0), Op("add", 7, -1, 1, 0, "b")}, "remove 7"},
      {"add then modify keeps add with the modified text",
       {Op("add", 7, -1, 1, 0, "old"), Op("modify", 7, -1, 1, 0, "new")},
       "add 7:new"},
      {"add then show keeps add", {Op("add", 7, -1, 1, 0, "a"), Op("show", 7, -1, 1, 0, "b")}, "add 7:a"},
      {"add then del keeps del", {Op("add", 7, -1, 1, 0, "a"), Op("del", 7, -1, 0)}, "remove 7"},
      {"modify then show keeps show", {Op("modify", 7, -1, 1, 0, "a"), Op("show", 7, -1, 1, 0, "b")}, "add 7:b"},
      {"show then modify keeps show with the modified text, delivered as a modify too",
       {Op("show", 7, -1, 1, 0, "a"), Op("modify", 7, -1, 1, 0, "b")},
       "add 7:b,modify 7:b"},
      {"hidden, show, modify keeps the show with the modified text",
       {Op("hidden", 7, -1, 0), Op("show", 7, -1, 1, 0, "a"), Op("modify", 7, -1, 1, 0, "b")},
       "add 7:b,modify 7:b"},
      {"show, modify, hidden keeps hidden",
       {Op("show", 7, -1, 1, 0, "a"), Op("modify", 7, -1, 1, 0, "b"), Op("hidden", 7, -1, 0)},
       "remove 7"},
      {"other ids are untouched",
       {Op("add", 1, -1, 1, 300, "x"), Op("hidden", 7, -1, 0), Op("add", 2, -1, 1, 200, "y"),
        Op("show", 7, -1, 1, 100, "s")},
       "add 1:x,add 2:y,add 7:s"},
  };
  for (const CompactCase& c : cases) EXPECT_EQ(Delivered(c.page), c.expected) << c.name;
}

TEST(TelegraphRulesTest, FilterDropsOperationsThatContradictTheStatus) {
  // Here add and modify pass with status 1, while add with 0 and show with 2 are dropped. Removals
  // go the other way: del with 0 and hidden with 3 pass, and both are dropped with 1. The unknown
  // operation on id 9 lands in no list. Each id occurs once, so compaction plays no part in the
  // result.
  const std::vector<QJsonObject> page = {Op("add", 1, -1, 0),    Op("add", 2, -1, 1),    Op("show", 3, -1, 2),
                                         Op("modify", 4, -1, 1), Op("del", 5, -1, 1),    Op("del", 6, -1, 0),
                                         Op("hidden", 7, -1, 1), Op("hidden", 8, -1, 3), Op("other", 9, -1, 0)};
  EXPECT_EQ(Delivered(page), "add 2,modify 4,remove 6,remove 8");
}

TEST(TelegraphRulesTest, FirstPageTakesTheNewestPositionAndAddsEverything) {
  // An empty cursor together with kNoScore stands for the first load.
  newsrules::RollCursor cursor;
  ResponseTelegraphData out;
  const std::string body = newstest::RollPage(
      {Op("add", 3, -1, 1, 300, "c", 3000), Op("add", 2, -1, 0, 200, "b", 2000), Op("add", 1, 7, 1, 100, "a", 1000)},
      555);
  const newsrules::RollPage page = newsrules::ReadRollPage(body.data(), body.size(), cursor, newsrules::kNoScore, out);
  EXPECT_TRUE(page.read);
  // The size counts the entries received, including the one of type 7 that is not delivered.
  // WantNextPage judges whether a page was full by such a size, so counting delivered items
  // instead would end paging early.
  EXPECT_EQ(page.page_size, 3u);
  EXPECT_EQ(cursor.last_time, 3000u);
  EXPECT_EQ(cursor.time, 555u);
  // No filter on the first load (status 0 kept); type 7 is not a flash.
  ASSERT_EQ(out.added.size(), 2u);
  // The id order follows the scores, 300 before 200.
  EXPECT_EQ(out.added.front().id, 3);
  EXPECT_EQ(out.added.back().id, 2);
  EXPECT_EQ(out.added.front().content, L"c");
}

TEST(TelegraphRulesTest, IncrementalPageFiltersCompactsAndSorts) {
  newsrules::RollCursor cursor{5000, 900};
  ResponseTelegraphData out;
  const std::string body = newstest::RollPage(
      {
          Op("add", 10, -1, 1, 100, "ten", 5001),
          Op("modify", 10, -1, 1, 100, "ten v2", 5002),
          Op("add", 11, -1, 1, 300, "eleven", 5003),
          Op("show", 12, -1, 1, 40, "too old", 5004),
          Op("show", 13, -1, 1, 60, "back", 5005),
          Op("del", 14, -1, 0, 0, "", 5006),
          Op("hidden", 14, -1, 0, 0, "", 5007),
          Op("modify", 15, -1, 1, 70, "fifteen", 5008),
      },
      800);
  // With 50 as the lowest score, the show of id 12 at 40 is cut and that of id 13 at 60 stays. The
  // two entries for id 10 become one addition with the later text, and del plus hidden for id 14
  // become one removal. That removal has score 0, so the bound does not apply to removals.
  // Additions come out by falling score: 300, 100, 60, although id 10 precedes id 11 in the page.
  newsrules::ReadRollPage(body.data(), body.size(), cursor, 50, out);
  EXPECT_EQ(cursor.last_time, 5008u);
  // The reply carried 800, less than the cursor's 900.
  EXPECT_EQ(cursor.time, 900u);  // the larger one stays
  ASSERT_EQ(out.added.size(), 3u);
  auto it = out.added.begin();
  EXPECT_EQ(it->id, 11);
  ++it;
  EXPECT_EQ(it->id, 10);
  EXPECT_EQ(it->content, L"ten v2");
  ++it;
  EXPECT_EQ(it->id, 13);
  ASSERT_EQ(out.modified.size(), 1u);
  EXPECT_EQ(out.modified.front().id, 15);
  EXPECT_EQ(out.removed, std::list<unsigned long>({14}));
}

// A far-future operation_time never becomes the position: it would make
// every later poll ask for what comes after it.  The server time is 1000 s,
// so the bound is 1 300 000 ms.
TEST(TelegraphRulesTest, ThePositionNeverPassesTheServerTimeByMoreThanTheMargin) {
  const uint64_t kFar = 4000000000000000ull;
  // Positions are in milliseconds and reply times in seconds: 1000 s gives 1 000 000 ms, plus a
  // margin of 300 000 ms. So 1 300 000 is accepted, while 1 300 001 is passed over in favour of 1
  // 000 100. When no entry is usable the position falls back to the server time, unless the old
  // one is within the bound and further on, as 1 200 000 is in the last case.
  const struct {
    const char* name;
    newsrules::RollCursor cursor;
    std::vector<uint64_t> times;  // operation times of the page, in order
    // 0 means the reply has no time; the cursor's own time then sets the bound, and if that is 0
    // too there is no bound.
    uint64_t reply_time;
    uint64_t last_time;
    // Whether a warning is expected. It goes with an entry being passed over, so a far position
    // left in the cursor is pulled back without one.
    bool logged;
  } cases[] = {
      {"incremental, last entry far", {1000000, 990}, {1000100, 1000200, kFar}, 1000, 1000200, true},
      {"first load, newest entry far", {0, 0}, {kFar, 1000300, 1000100}, 1000, 1000300, true},
      {"every entry far", {1000000, 990}, {kFar, kFar + 1}, 1000, 1000000, true},
      {"first load, every entry far", {0, 0}, {kFar}, 1000, 1000000, true},
      {"a far position from before, empty page", {kFar, 990}, {}, 1000, 1000000, false},
      {"within the margin", {1000000, 990}, {1300000}, 1000, 1300000, false},
      {"just past the margin", {1000000, 990}, {1000100, 1300001}, 1000, 1000100, true},
      {"no time in the reply: the largest seen bounds", {1000000, 1000}, {1000100, kFar}, 0, 1000100, true},
      {"no server time at all: nothing to bound by", {1000000, 0}, {kFar}, 0, kFar, false},
      {"a clock stepped back: the largest seen bounds", {2000000, 2000}, {2000100, 2000200}, 1000, 2000200, false},
      {"never back behind what was read", {1200000, 1000}, {kFar}, 1000, 1200000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens its own log, so the search below judges the lines of that case.
    InitLog(L"Hollorin", L"Quorvane", L"rules_test");
    std::vector<QJsonObject> entries;
    int id = 1;
    for (uint64_t time : c.times) entries.push_back(Op("add", id++, -1, 1, 100, "x", time));
    const std::string body = newstest::RollPage(entries, c.reply_time);
    newsrules::RollCursor cursor = c.cursor;
    ResponseTelegraphData out;
    newsrules::ReadRollPage(body.data(), body.size(), cursor, 0, out);
    EXPECT_EQ(c.last_time, cursor.last_time);
    // The far entries are still delivered.
    EXPECT_EQ(c.times.size(), out.added.size());
    // The path is asked for while the log is open; the log is then closed before its file is read.
    const std::string path = base::testing::ProgramLogPath();
    CloseProgramLog();
    const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(path));
    EXPECT_EQ(c.logged, log.find(L"telegraph roll: operation_time ") != std::wstring::npos) << std::string(log.begin(), log.end());
    // A file left behind could let one case's warning be found in a later case if the path were
    // used again.
    std::remove(path.c_str());
  }
}

TEST(TelegraphRulesTest, UnreadablePagesEndTheLoop) {
  newsrules::RollCursor cursor{1, 1};
  ResponseTelegraphData out;
  // No body and a truncated one both give read = false.
  EXPECT_FALSE(newsrules::ReadRollPage(nullptr, 0, cursor, 0, out).read);
  const std::string bad = "{\"errno\":0,";
  EXPECT_FALSE(newsrules::ReadRollPage(bad.data(), bad.size(), cursor, 0, out).read);
  const std::string refused = "{\"errno\":5,\"errmsg\":\"no\"}";
  // A well-formed refusal differs from an unreadable body: it counts as read, but with a page size
  // of 0 and nothing added.
  const newsrules::RollPage page = newsrules::ReadRollPage(refused.data(), refused.size(), cursor, 0, out);
  EXPECT_TRUE(page.read);
  EXPECT_EQ(page.page_size, 0u);
  EXPECT_TRUE(out.added.empty());
}

TEST(TelegraphRulesTest, NextPageOnlyAfterAFullPageThatMovedOn) {
  struct Case {
    size_t size;
    uint64_t before, after;
    int pages;
    bool want;
  };
  // Three conditions must hold together: at least 100 entries, a position that grew, and a page
  // count below kMaxPagesPerFetch. The first row meets them all (100 entries, 10 to 20, one page);
  // each refused row breaks just one. The growth condition matters because asking again from the
  // same position could return the same page over and over.
  const Case cases[] = {
      {100, 10, 20, 1, true},   {150, 10, 20, 1, true},  {99, 10, 20, 1, false},
      {100, 20, 20, 1, false},  // the server did not move on
      {100, 20, 10, 1, false},  {100, 10, 20, newsrules::kMaxPagesPerFetch, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(newsrules::WantNextPage(c.size, c.before, c.after, c.pages), c.want)
        << c.size << " " << c.before << "->" << c.after << " after " << c.pages;
  }
}

TelegraphItem Item(int id, uint64_t score, const wchar_t* content = L"") {
  TelegraphItem item;
  item.id = id;
  item.sort_score = score;
  item.content = content;
  return item;
}

std::vector<int> Ids(const std::list<TelegraphItem>& items) {
  std::vector<int> ids;
  for (const TelegraphItem& item : items) ids.push_back(item.id);
  return ids;
}

TEST(TelegraphRulesTest, CacheKeepsScoreOrderInsertionOrderForTiesAndUniqueIds) {
  // The inserts arrive as scores 100, 300, 100, 200 and are held as 300, 200, 100, 100. Id 3 ties
  // with id 1 and goes behind it because it came later.
  newsrules::TelegraphCache cache;
  EXPECT_TRUE(cache.Insert(Item(1, 100)));
  EXPECT_TRUE(cache.Insert(Item(2, 300)));
  EXPECT_TRUE(cache.Insert(Item(3, 100)));
  EXPECT_TRUE(cache.Insert(Item(4, 200)));
  // A repeated id is refused outright: its score of 999 does not move the item already held.
  EXPECT_FALSE(cache.Insert(Item(2, 999)));
  EXPECT_EQ(Ids(cache.ToList()), std::vector<int>({2, 4, 1, 3}));
  EXPECT_EQ(cache.Back().id, 3);
  EXPECT_EQ(cache.NewestIds(2), std::vector<unsigned long>({2, 4}));
  // Asking for more ids than are held gives those there are.
  EXPECT_EQ(cache.NewestIds(15).size(), 4u);

  // A modification keeps the item's place, even with another score.
  EXPECT_TRUE(cache.Overwrite(Item(4, 50, L"edited")));
  EXPECT_FALSE(cache.Overwrite(Item(9, 50)));
  EXPECT_EQ(Ids(cache.ToList()), std::vector<int>({2, 4, 1, 3}));
  const std::list<TelegraphItem> after = cache.ToList();
  EXPECT_EQ(std::next(after.begin())->content, L"edited");

  EXPECT_TRUE(cache.Erase(2));
  EXPECT_FALSE(cache.Erase(2));
  EXPECT_EQ(Ids(cache.ToList()), std::vector<int>({4, 1, 3}));
  EXPECT_TRUE(cache.Insert(Item(2, 300)));  // an erased id may come back
  EXPECT_EQ(cache.Size(), 4u);
  // The newest goes first; one as new as the first goes after it.
  EXPECT_TRUE(cache.Insert(Item(6, 400)));
  EXPECT_TRUE(cache.Insert(Item(5, 400)));
  EXPECT_EQ(Ids(cache.ToList()), std::vector<int>({6, 5, 2, 4, 1, 3}));
}

TEST(TelegraphRulesTest, MergeNeverAddsACachedIdTwice) {
  newsrules::TelegraphCache cache;
  cache.Insert(Item(1, 100, L"one"));
  cache.Insert(Item(2, 200, L"two"));
  ResponseTelegraphData response;
  response.added = {Item(3, 300), Item(1, 150, L"again")};
  response.modified = {Item(2, 200, L"two v2"), Item(8, 80)};
  response.removed = {9, 1};
  // This must come before the merge: afterwards id 3 would be in the cache as well, and would be
  // dropped from the additions too.
  newsrules::DropCachedAdded(cache, response);
  EXPECT_EQ(Ids(response.added), std::vector<int>({3}));
  // Id 1 is both offered again and removed; with its addition already dropped, the removal leaves
  // it gone. The modification of id 8 and the removal of id 9 name items that are not held, and
  // change nothing.
  newsrules::MergeTelegraphResponse(cache, response);
  const std::list<TelegraphItem> all = cache.ToList();
  EXPECT_EQ(Ids(all), std::vector<int>({3, 2}));
  EXPECT_EQ(all.back().content, L"two v2");
}

TEST(TelegraphRulesTest, AFlashShownAgainAndEditedInOnePageEndsWithItsLatestText) {
  newsrules::TelegraphCache cache;
  cache.Insert(Item(8, 80, L"held"));
  newsrules::RollCursor cursor{5000, 0};
  ResponseTelegraphData out;
  const std::string body = newstest::RollPage({
      Op("hidden", 8, -1, 0, 0, "", 5001),
      Op("show", 8, -1, 1, 80, "shown", 5002),
      Op("modify", 8, -1, 1, 80, "held v2", 5003),
      Op("show", 9, -1, 1, 90, "shown", 5004),
      Op("modify", 9, -1, 1, 90, "back v2", 5005),
      Op("show", 4, -1, 1, 40, "shown", 5006),
      Op("modify", 4, -1, 1, 40, "too old v2", 5007),
  });
  // Compaction leaves a show with the edited text and a modify for each of the three ids. The
  // bound of 50 cuts the show of id 4, which has score 40, so ids 8 and 9 remain as additions.
  newsrules::ReadRollPage(body.data(), body.size(), cursor, 50, out);
  // Id 8 is held, so its addition goes; the new text reaches it through the modification instead.
  newsrules::DropCachedAdded(cache, out);
  newsrules::MergeTelegraphResponse(cache, out);

  // 9 was not held: added once, with the edited text.  8 is edited in
  // place; 4 lies below the loaded range.
  ASSERT_EQ(Ids(out.added), std::vector<int>({9}));
  EXPECT_EQ(out.added.front().content, L"back v2");
  // Modifications are sorted by falling score, 90, 80, 40, and are not cut by the bound. Id 4 is
  // still listed, but the merge finds nothing to overwrite.
  EXPECT_EQ(Ids(out.modified), std::vector<int>({9, 8, 4}));
  const std::list<TelegraphItem> all = cache.ToList();
  ASSERT_EQ(Ids(all), std::vector<int>({9, 8}));
  EXPECT_EQ(all.front().content, L"back v2");
  EXPECT_EQ(all.back().content, L"held v2");
}

TEST(TelegraphRulesTest, EarlierPageTakesAddAndModifyInAnswerOrder) {
  QJsonObject root;
  QJsonObject data;
  QJsonArray list;
  // Of these entries, del and show are passed over for their operation and id 5 for its type 2.
  // Ids 1 and 3 keep the answer's order although their scores rise from 10 to 30, so no sorting by
  // score takes place.
  for (const QJsonObject& e : {Op("add", 1, -1, 1, 10), Op("del", 2), Op("modify", 3, -1, 1, 30),
                               Op("show", 4, -1, 1, 40), Op("add", 5, 2, 1, 50)}) {
    list.append(e);
  }
  data.insert("list", list);
  root.insert("data", data);
  EXPECT_EQ(Ids(newsrules::ParseEarlierTelegraphs(root)), std::vector<int>({1, 3}));
}

TEST(TelegraphRulesTest, ItemFieldsFollowTheirKeys) {
  // The emoji takes two UTF-16 units in a QString, so comparing it with the wide literal also
  // checks that the pair is converted correctly.
  const QJsonObject info = QJsonDocument::fromJson(
                               R"({"id":42,"author":"作者","content":"内容 😀","bold":1,"reading_num":12,
                                   "comment_num":3,"recommend":0,"ctime":1700000000.9,"sort_score":1700000001,
                                   "shareurl":"s","showurl":"u","status":1,"collection":2})")
                               .object();
  const TelegraphItem item = newsrules::ParseTelegraphItem(info);
  EXPECT_EQ(item.id, 42);
  EXPECT_EQ(item.author, L"作者");
  EXPECT_EQ(item.content, L"内容 😀");
  EXPECT_TRUE(item.bold);
  EXPECT_FALSE(item.recommend);
  // The key holds 2, so a flag is true for values other than 1 as well.
  EXPECT_TRUE(item.collection);
  EXPECT_EQ(item.reading_num, 12);
  EXPECT_EQ(item.comment_num, 3);
  // The fraction .9 is cut off, not rounded up.
  EXPECT_EQ(item.ctime, 1700000000u);
  EXPECT_EQ(item.sort_score, 1700000001u);
  EXPECT_EQ(item.status, 1);
  // Missing keys are not an error: the id reads as 0 and the text as empty.
  const TelegraphItem empty = newsrules::ParseTelegraphItem(QJsonObject());
  EXPECT_EQ(empty.id, 0);
  EXPECT_TRUE(empty.content.empty());
}

}  // namespace
