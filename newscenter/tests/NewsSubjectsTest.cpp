// Counts, timeline and the per-stock subjects against the local service.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "NewsTestSupport.h"
#include "base/TestHooks.h"
#include "common/TimeUtils.h"
#include "network/Http.h"
#include "newscenter/ExclusiveRules.h"
#include "newscenter/NewsUrlBuilder.h"
#include "base/ServiceRegistry.h"
#include "testsupport/TestEnvironment.h"

using namespace newstest;

namespace {

// These paths key the scripted faults, the scripted replies and the request counts, so they must
// equal the paths of the URLs the publishers ask for. With a wrong path a fault would not take
// effect and a wait for requests would run out.
const char kCounts[] = "/pc/information/get_count_by_ids";
const char kReddot[] = "/pc/time_axis/reddot";
const char kDayList[] = "/pc/time_axis/get_list_by_day";
const char kDetail[] = "/pc/time_axis/get_info_by_id";
const char kMarketList[] = "/v1/market/get_list";
const char kNotice[] = "/pc/rt/stock_notice";
const char kLandMine[] = "/pc/rt/stock_landmine";
const char kDragon[] = "/pc/rt/stock_dragon";
const char kEssenceList[] = "/pc/information/sum_article_list";

// Lets replies be written as nested braces that read like the JSON they stand for.
QJsonObject Obj(std::initializer_list<QPair<QString, QJsonValue>> members) { return QJsonObject(members); }

// ---- every builder's URL against the service ----

TEST(NewsEndpoints, EverySignedUrlIsAcceptedAndAnswered) {
  // The URLs are fetched directly with GetSync and no publisher is involved, so a failure here
  // concerns the URL or the answer and not the handling of replies.
  CNewsUrlBuilder* b = CNewsUrlBuilder::GetInstance();
  const std::wstring urls[] = {
      b->GetRollUrl(0, 0, true),
      b->GetCountUrl(L"5,7", 0),
      b->GetDepthUrl(true, 0, false),
      b->GetDepthDetailUrl(11),
      b->GetExclusiveDetailUrl(12),
      b->GetColumnListUrl(),
      b->GetColumnArticleListUrl(1, 0),
      b->GetInformModifyUrl(1, 2),
      b->GetSumArticleListUrl(0, 0, 50),
      b->GetStockNoticeUrl(L"sh600000", 0, 20),
      b->GetStockLandMineUrl(L"sh600000", 20160101, 20161231),
      b->GetMarketListUrl(1, L"sh600000", 0, 0, 20, 1),
      b->GetStockDragonUrl(L"sh600000"),
      b->GetTimeAxisReddotUrl(L"20170101", L"20170131"),
      b->GetTimeAxisListUrl(L"20170101"),
      b->GetTimeAxisInfoUrl(201701011),
  };
  for (const std::wstring& url : urls) {
    SCOPED_TRACE(PathOf(url));
    std::vector<char> body;
    ASSERT_TRUE(GetSync(url, body, {}, 30));
    // A body that is no JSON object ends up as an empty object here. The default of -1 then makes
    // the errno check fail, where a default of 0 would let it pass.
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray(body.data(), static_cast<int>(body.size()))).object();
    EXPECT_EQ(answer.value("errno").toInt(-1), 0);
    EXPECT_TRUE(answer.contains("data"));
  }
}

// Runs the service's answer through ParseExclusiveDetail and checks the fields the parser fills,
// so a key spelled differently on the two sides shows up as an empty or zero field.
TEST(NewsEndpoints, ExclusiveDetailCarriesWhatItsReaderTakes) {
  std::vector<char> body;
  ASSERT_TRUE(GetSync(CNewsUrlBuilder::GetInstance()->GetExclusiveDetailUrl(12), body, {}, 30));
  ExclusiveArticleDetail detail;
  ParseExclusiveDetail(QJsonDocument::fromJson(QByteArray(body.data(), static_cast<int>(body.size()))), &detail);
  EXPECT_EQ(detail.article_id, 12);
  EXPECT_FALSE(detail.title.empty() || detail.author.empty() || detail.content.empty() || detail.brief.empty());
  EXPECT_FALSE(detail.shareurl.empty() || detail.column_name.empty());
  EXPECT_GE(detail.column_id, 1);
  EXPECT_GT(detail.reading_num, 0);
  EXPECT_GT(detail.ctime, 0u);
}

// ---- counts ----

struct CountSink {
  // Guards answers, because the callback may append while the test thread is polling Count.
  std::mutex mutex;
  std::vector<CountInfoMap> answers;
  // The function holds a pointer to this sink, so the sink must outlive every request it was given
  // to. The map is copied during the call, so nothing relies on it after the callback returns.
  CountInfoCallback Callback() {
    return [this](CountInfoMap* map) {
      std::lock_guard<std::mutex> lock(mutex);
      answers.push_back(*map);
    };
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return answers.size();
  }
};

class CountsTest : public NewsTest {};

// The reply names id 5 only under reading_num and id 7 only under comment_num. The result must be
// the union of both, with 0 for the count that is absent. The zero ids are left out of the query,
// so {0, 5, 0, 7} is sent as "5,7".
TEST_F(CountsTest, SkipsZeroIdsMergesBothCountsAndSendsTheLastTime) {
  ASSERT_TRUE(ReplyWith(kCounts, Obj({{"errno", 0},
                                      {"time", 1700000000123ll},
                                      {"data", Obj({{"reading_num", Obj({{"5", 12}})},
                                                    {"comment_num", Obj({{"7", 3}})}})}})));
  CountSink sink;
  GetCommonPublisher()->RequestCountInfo({0, 5, 0, 7}, sink.Callback());
  ASSERT_TRUE(testsupport::WaitFor([&] { return sink.Count() == 1; }));
  // This reference points into the sink's vector. It is used only until the next request goes out,
  // since a further answer may make the vector reallocate.
  const CountInfoMap& map = sink.answers[0];
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(5).reading_num, 12);
  EXPECT_EQ(map.at(5).comment_num, 0);
  EXPECT_EQ(map.at(7).reading_num, 0);
  EXPECT_EQ(map.at(7).comment_num, 3);

  // Must come after the first answer, because the time this request sends is the one that answer
  // carried, 1700000000123; the first request sent 0. An empty id list is still sent and still
  // answered.
  GetCommonPublisher()->RequestCountInfo({}, sink.Callback());
  ASSERT_TRUE(testsupport::WaitFor([&] { return sink.Count() == 2; }));
  const auto queries = Queries(kCounts);
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(Param(queries[0], "ids"), "5,7");
  EXPECT_EQ(Param(queries[0], "time"), "0");
  // The key has to be present with an empty value; comparing the value alone might not tell that
  // from a missing key.
  EXPECT_TRUE(queries[1].contains("ids"));
  EXPECT_EQ(Param(queries[1], "ids"), "");
  EXPECT_EQ(Param(queries[1], "time"), "1700000000123");
}

// With no scripted reply the service makes up the counts. The answer is a map keyed by id, so
// asking for 3, 4 and 3 gives two entries.
TEST_F(CountsTest, GeneratedCountsForEveryId) {
  CountSink sink;
  GetCommonPublisher()->RequestCountInfo({3, 4, 3}, sink.Callback());
  ASSERT_TRUE(testsupport::WaitFor([&] { return sink.Count() == 1; }));
  EXPECT_EQ(sink.answers[0].size(), 2u);
  EXPECT_GE(sink.answers[0].at(3).reading_num, 100);
}

// A refusal, that is a nonzero errno, still calls back with an empty map, while a failed transfer,
// a malformed body and an empty body do not call back at all. The empty body also leaves no log
// line.
TEST_F(CountsTest, FailuresAndRefusals) {
  struct Case {
    std::string fault;
    std::wstring line;
    bool called;
  };
  const Case cases[] = {
      {R"("status":500,"count":1)", L"CommonPublisher::RequestCountInfo Failed!", false},
      {R"("body":"malformed","count":1)", L"CommonPublisher::RequestCountInfo Json Parse Error Code: ", false},
      {R"("body":"empty","count":1)", L"", false},
      {R"("errno":5,"count":1)", L"CommonPublisher::RequestCountInfo Response Error Code: 5", true},
  };
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(Service().SetFault(kCounts, c.fault));
    CountSink sink;
    GetCommonPublisher()->RequestCountInfo({1}, sink.Callback());
    // The request count runs on over all cases, hence the growing number. A callback that must not
    // come cannot be waited for, so the tasks are drained before the count is checked and before
    // the sink goes out of scope.
    ASSERT_TRUE(Service().WaitForRequests(kCounts, ++sent));
    DrainTasks();
    EXPECT_EQ(sink.Count(), c.called ? 1u : 0u);
    if (c.called) {
      EXPECT_TRUE(sink.answers[0].empty());
    }
    if (!c.line.empty()) {
      EXPECT_EQ(CountInLog(c.line), 1);
    }
  }
  // One line each from the status 500, malformed and errno 5 cases; a fourth would mean that the
  // empty body was logged too.
  EXPECT_EQ(CountInLog(L"CommonPublisher"), 3);
}

// The counts under "abc" land on id 0 and are kept, although only id 9 was asked for, so the
// answer is not filtered by the request. The number 2.7 is cut to 2, and the text "x" counts as 0.
TEST_F(CountsTest, KeysThatAreNoNumbersGiveIdZero) {
  ASSERT_TRUE(ReplyWith(kCounts, Answer(Obj({{"reading_num", Obj({{"abc", 4}, {"9", 2.7}})},
                                             {"comment_num", Obj({{"9", "x"}})}}))));
  CountSink sink;
  GetCommonPublisher()->RequestCountInfo({9}, sink.Callback());
  ASSERT_TRUE(testsupport::WaitFor([&] { return sink.Count() == 1; }));
  const CountInfoMap& map = sink.answers[0];
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(0).reading_num, 4);
  EXPECT_EQ(map.at(9).reading_num, 2);
  EXPECT_EQ(map.at(9).comment_num, 0);
}

// ---- timeline ----

template <class T>
struct Box {
  // Guards values between the callback and the polling in Wait.
  std::mutex mutex;
  std::vector<T> values;
  // Stores a copy of the value. The returned function points at this box, so the box has to stay
  // alive until the last pending answer has been handled.
  boost::function<void(T*)> Callback() {
    return [this](T* value) {
      std::lock_guard<std::mutex> lock(mutex);
      values.push_back(*value);
    };
  }
  // Succeeds once at least n values have come. The lock is taken anew for each poll and released
  // in between, so that the callback can get in.
  bool Wait(std::size_t n = 1) {
    return testsupport::WaitFor([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return values.size() >= n;
    });
  }
};

class TimelineTest : public NewsTest {};

// Follows one chain: the red dots tell which days have events, a day's list gives its events, and
// the detail is asked for with an id from that list. Each step checks its result against the step
// before.
TEST_F(TimelineTest, RedDotsDayListsAndDetails) {
  Box<std::list<TimelineReddot>> dots;
  GetTimelinePublisher()->RequestReddot(L"20170101", L"20170131", dots.Callback());
  ASSERT_TRUE(dots.Wait());
  const auto& days = dots.values[0];
  ASSERT_FALSE(days.empty());
  // January has 31 days, so with fewer than 31 listed the search below is sure to find a day
  // without events.
  ASSERT_LT(days.size(), 31u);
  // The empty string sorts before every date, so the first day passes the comparison. Dates of
  // eight digits compare as text in calendar order, and the strict comparison also rules out a day
  // listed twice.
  std::wstring previous;
  for (const auto& day : days) {
    EXPECT_GT(day.first, previous);
    EXPECT_GE(day.first, L"20170101");
    EXPECT_LE(day.first, L"20170131");
    EXPECT_GT(day.second, 0u);
    previous = day.first;
  }
  auto query = Queries(kReddot).at(0);
  EXPECT_EQ(Param(query, "start_date"), "20170101");
  EXPECT_EQ(Param(query, "end_date"), "20170131");

  // A day with events, and one without.
  const TimelineReddot busy = days.front();
  std::wstring quiet;
  for (int d = 1; d <= 31 && quiet.empty(); ++d) {
    // Gives 20170101 for d = 1 up to 20170131 for d = 31.
    const std::wstring date = std::to_wstring(20170100 + d);
    bool listed = false;
    for (const auto& day : days) listed = listed || day.first == date;
    if (!listed) quiet = date;
  }
  Box<std::list<TimelineEventItem>> lists;
  GetTimelinePublisher()->RequestEventList(busy.first.c_str(), lists.Callback());
  ASSERT_TRUE(lists.Wait(1));
  GetTimelinePublisher()->RequestEventList(quiet.c_str(), lists.Callback());
  ASSERT_TRUE(lists.Wait(2));
  std::list<TimelineEventItem> events = lists.values[0], none = lists.values[1];
  if (!none.empty()) std::swap(events, none);  // answers may arrive in either order
  EXPECT_TRUE(none.empty());
  // The number that comes with a red dot is the number of events in that day's list.
  ASSERT_EQ(events.size(), busy.second);
  EXPECT_NE(events.front().id, 0);
  EXPECT_FALSE(events.front().title.empty());
  EXPECT_FALSE(events.front().content.empty());  // from `brief`
  EXPECT_EQ(Param(Queries(kDayList).at(0), "rn"), "50");

  Box<TimelineEventItem> detail;
  GetTimelinePublisher()->RequestEventDetail(static_cast<unsigned int>(events.front().id), detail.Callback());
  ASSERT_TRUE(detail.Wait());
  EXPECT_EQ(detail.values[0].id, events.front().id);
  EXPECT_EQ(detail.values[0].title, events.front().title);
  EXPECT_NE(detail.values[0].content, events.front().content);  // the full text
  EXPECT_FALSE(detail.values[0].content.empty());
}

// Unlike the count callback, these callbacks run on a failed transfer and on malformed JSON as
// well, with an empty list or a default item. A caller therefore gets an answer in each of the
// three cases, which the waits below depend on.
TEST_F(TimelineTest, FailuresGiveEmptyResults) {
  ASSERT_TRUE(Service().SetFault(kDayList, R"("errno":1,"count":1)"));
  ASSERT_TRUE(Service().SetFault(kReddot, R"("body":"malformed","count":1)"));
  ASSERT_TRUE(Service().SetFault(kDetail, R"("status":503,"count":1)"));
  Box<std::list<TimelineEventItem>> list;
  Box<std::list<TimelineReddot>> dots;
  Box<TimelineEventItem> detail;
  GetTimelinePublisher()->RequestEventList(L"20170104", list.Callback());
  GetTimelinePublisher()->RequestReddot(L"20170101", L"20170131", dots.Callback());
  GetTimelinePublisher()->RequestEventDetail(201701041, detail.Callback());
  ASSERT_TRUE(list.Wait() && dots.Wait() && detail.Wait());
  EXPECT_TRUE(list.values[0].empty());
  EXPECT_TRUE(dots.values[0].empty());
  EXPECT_EQ(detail.values[0].id, 0);
  EXPECT_TRUE(detail.values[0].title.empty());
  EXPECT_TRUE(detail.values[0].content.empty());
  EXPECT_EQ(CountInLog(L"TimelinePublisher::RequestEventList Response Error Code: 1"), 1);
  EXPECT_EQ(CountInLog(L"TimelinePublisher::RequestReddot Json Parse Error Code: "), 1);
  EXPECT_EQ(CountInLog(L"TimelinePublisher::RequestEventDetail Code fail"), 1);
}

// A detail that lacks content is still delivered with its id and title, and content stays empty.
TEST_F(TimelineTest, DetailWithoutContent) {
  ASSERT_TRUE(ReplyWith(kDetail, Answer(Obj({{"id", 3}, {"title", "标题"}}))));
  Box<TimelineEventItem> detail;
  GetTimelinePublisher()->RequestEventDetail(3, detail.Callback());
  ASSERT_TRUE(detail.Wait());
  EXPECT_EQ(detail.values[0].id, 3);
  EXPECT_EQ(detail.values[0].title, L"标题");
  EXPECT_TRUE(detail.values[0].content.empty());
}

// The order is what is tested: the request has reached the service and is held, the publishers are
// destroyed, and only then is the reply released. The callback must still run, and the box it
// writes to lives until the end of the test.
TEST_F(TimelineTest, AnswersOutliveThePublisher) {
  ASSERT_TRUE(Service().SetFault(kDayList, R"("hold":true,"count":1)"));
  Box<std::list<TimelineEventItem>> list;
  GetTimelinePublisher()->RequestEventList(L"20170104", list.Callback());
  ASSERT_TRUE(Service().WaitForRequests(kDayList, 1));
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
  ASSERT_TRUE(Service().Release());
  ASSERT_TRUE(list.Wait());
}

// ---- per-stock news ----

class StockNewsTest : public NewsTest {};

// Attach hands over the current record before it returns, which is why the count is checked
// without a wait. At this point the record has an empty key, and the first answer becomes index 1.
TEST_F(StockNewsTest, AskedPageReachesObservers) {
  Recorder<StockNewsInfo> observer;
  GetStockNews()->Attach(&observer);
  ASSERT_EQ(observer.Count(), 1u);
  EXPECT_TRUE(observer.At(0).unique_key.empty());

  // Types 0 and 3 are asked before the valid type 1, so that the single query found later also
  // proves that neither of them was sent.
  GetStockNews()->RequestStockNewsList(0, L"sh600000", 0, 0, 20);
  GetStockNews()->RequestStockNewsList(3, L"sh600000", 0, 0, 20);
  // Taken before the request, in whole seconds. The query's own time may differ from it by up to 5
  // seconds, which allows for a slow run.
  const long long before = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  GetStockNews()->RequestStockNewsList(1, L"sh600000", 0, 0, 20);
  ASSERT_TRUE(observer.WaitForCount(2));
  const StockNewsInfo page = observer.At(1);
  EXPECT_EQ(page.unique_key, L"sh600000");
  ASSERT_EQ(page.list.size(), 20u);
  // Entries come newest first, so the last one marks where the next page begins.
  EXPECT_GT(page.list.front().operation_time, page.list.back().operation_time);

  const auto queries = Queries(kMarketList);
  ASSERT_EQ(queries.size(), 1u);  // types 0 and 3 send nothing
  EXPECT_EQ(Param(queries[0], "unique_key"), "sh600000");
  EXPECT_EQ(Param(queries[0], "type"), "1");
  EXPECT_EQ(Param(queries[0], "last_time"), "0");
  EXPECT_EQ(Param(queries[0], "refresh_type"), "0");
  EXPECT_EQ(Param(queries[0], "rn"), "20");
  EXPECT_LE(std::abs(std::stoll(Param(queries[0], "time")) - before), 5);

  // The next page: older than the last entry.
  GetStockNews()->RequestStockNewsList(1, L"sh600000", page.list.back().operation_time, 1, 20);
  ASSERT_TRUE(observer.WaitForCount(3));
  // With the last entry's operation_time as last_time and refresh_type 1, the new page begins
  // strictly before that entry, so the boundary entry is not repeated.
  EXPECT_LT(observer.At(2).list.front().operation_time, page.list.back().operation_time);

  // An observer that attaches late gets the latest page at once, as its single notification, and
  // not the pages before it.
  Recorder<StockNewsInfo> late;
  GetStockNews()->Attach(&late);
  ASSERT_EQ(late.Count(), 1u);
  EXPECT_EQ(late.At(0).list.size(), observer.At(2).list.size());
}

// Numbers and texts are not freely converted. A ctime or type given as text reads as 0 and an id
// given as a number reads as empty, whereas column_id takes the text "7" as 7 and "x7" as 0. The
// fraction 100.9 is cut to 100.
TEST_F(StockNewsTest, EntryFieldsFollowTheirJsonTypes) {
  QJsonArray data;
  data.append(Obj({{"id", "a"}, {"type", 2}, {"column_id", "7"}, {"ctime", "100"}, {"operation_time", 100.9},
                   {"title", "标题"}, {"extra", 1}}));
  data.append(Obj({{"id", 5}, {"type", "2"}, {"ctime", 100}, {"type_name", "快讯"}}));
  // An element that is no object is not dropped but becomes an entry with default fields, so four
  // elements give four entries and the positions stay aligned.
  data.append("not an object");
  data.append(Obj({{"id", "a"}, {"column_id", "x7"}}));
  ASSERT_TRUE(ReplyWith(kMarketList, Answer(data)));
  Recorder<StockNewsInfo> observer;
  GetStockNews()->Attach(&observer);
  GetStockNews()->RequestStockNewsList(2, L"bk0475", 0, 0, 20);
  ASSERT_TRUE(observer.WaitForCount(2));
  const StockNewsInfo page = observer.At(1);
  // The scripted data names no symbol, so the key must come from the request.
  EXPECT_EQ(page.unique_key, L"bk0475");
  ASSERT_EQ(page.list.size(), 4u);
  auto it = page.list.begin();
  EXPECT_EQ(it->id, L"a");
  EXPECT_EQ(it->type, 0);
  EXPECT_EQ(it->column_id, 7);
  EXPECT_EQ(it->ctime, 0u);
  EXPECT_EQ(it->operation_time, 100u);
  EXPECT_EQ(it->title, L"标题");
  ++it;
  EXPECT_EQ(it->id, L"");
  EXPECT_EQ(it->type, 2);
  EXPECT_EQ(it->ctime, 100u);
  EXPECT_EQ(it->type_name, L"快讯");
  ++it;
  EXPECT_EQ(it->id, L"");
  EXPECT_EQ(it->ctime, 0u);
  ++it;
  EXPECT_EQ(it->id, L"a");  // duplicate ids are kept
  EXPECT_EQ(it->column_id, 0);
}

// A reply is not discarded because a newer request was made: the held answer for sh600000 arrives
// last and becomes the current record.
TEST_F(StockNewsTest, RepliesApplyInArrivalOrder) {
  Recorder<StockNewsInfo> observer;
  GetStockNews()->Attach(&observer);
  ASSERT_TRUE(Service().SetFault(kMarketList, R"("hold":true,"count":1)"));
  GetStockNews()->RequestStockNewsList(1, L"sh600000", 0, 0, 5);
  // The hold covers one request. Waiting until the first has reached the service makes sure that
  // it takes the hold and the second one does not.
  ASSERT_TRUE(Service().WaitForRequests(kMarketList, 1));
  GetStockNews()->RequestStockNewsList(1, L"sz000001", 0, 0, 5);
  ASSERT_TRUE(observer.WaitForCount(2));
  ASSERT_TRUE(Service().Release());  // the first asked answers last
  ASSERT_TRUE(observer.WaitForCount(3));
  EXPECT_EQ(observer.At(1).unique_key, L"sz000001");
  EXPECT_EQ(observer.At(2).unique_key, L"sh600000");
}

// ---- announcements ----

class AnnouncementTest : public NewsTest {};

TEST_F(AnnouncementTest, PagesOfAStock) {
  Recorder<StockAnnouncement> observer;
  GetStockAnnouncement()->Attach(&observer);
  GetStockAnnouncement()->RequestStockAnnouncementList(L"sh600000", 1, 10);
  ASSERT_TRUE(observer.WaitForCount(2));
  const StockAnnouncement page = observer.At(1);
  EXPECT_EQ(page.stock, L"sh600000");
  ASSERT_EQ(page.list.size(), 10u);
  EXPECT_FALSE(page.list.front().hashid.empty());
  // Pages count from 0: page 1 with 10 entries each skips 10, so its first entry is number 11.
  EXPECT_NE(page.list.front().title.find(L"公告 11"), std::wstring::npos);
  EXPECT_GT(page.list.front().publish_time, 0u);
  const auto query = Queries(kNotice).at(0);
  EXPECT_EQ(Param(query, "stock"), "sh600000");
  EXPECT_EQ(Param(query, "page"), "1");
  EXPECT_EQ(Param(query, "rn"), "10");
}

// Covers a list given as an array and one given as an object. Missing fields become empty or 0, a
// publish_time of 1.9 is cut to 1, and the key "id" has no effect on hashid.
TEST_F(AnnouncementTest, ListShapesAndEntryFields) {
  QJsonArray list;
  list.append(Obj({{"hashid", "h1"}, {"title", "t"}, {"publish_time", 1.9}, {"id", "ignored"}}));
  list.append(Obj({{"hashid", "h2"}}));
  ASSERT_TRUE(ReplyWith(kNotice, Answer(Obj({{"list", list}}))));
  // Queued behind the array reply, so it answers the second request, which is made only after the
  // first answer has arrived. An object in place of the array gives an empty list, and observers
  // are still notified with the stock asked for.
  ASSERT_TRUE(ReplyWith(kNotice, Answer(Obj({{"list", Obj({{"a", 1}})}}))));
  Recorder<StockAnnouncement> observer;
  GetStockAnnouncement()->Attach(&observer);
  GetStockAnnouncement()->RequestStockAnnouncementList(L"sz000001", 0, 20);
  ASSERT_TRUE(observer.WaitForCount(2));
  GetStockAnnouncement()->RequestStockAnnouncementList(L"sz000002", 0, 20);
  ASSERT_TRUE(observer.WaitForCount(3));
  const StockAnnouncement first = observer.At(1);
  ASSERT_EQ(first.list.size(), 2u);
  EXPECT_EQ(first.list.front().publish_time, 1u);
  EXPECT_EQ(first.list.front().hashid, L"h1");
  EXPECT_EQ(first.list.back().publish_time, 0u);
  EXPECT_TRUE(first.list.back().title.empty());
  EXPECT_EQ(observer.At(2).stock, L"sz000002");
  EXPECT_TRUE(observer.At(2).list.empty());
}

// ---- the same failure rules for every per-stock subject ----

struct Driver {
  // The functions below hide the subject and record types, so that one loop can run the same
  // checks over subjects that share no common interface here.
  std::string path;
  std::wstring log;           // the operation's name in its log lines
  std::size_t baseline;       // notifications once the request went out
  std::function<void()> attach;
  std::function<void()> request;
  std::function<std::size_t()> count;
  // True when the last notification names the stock that was asked for and has no entries.
  std::function<bool()> last_is_empty_for_request;
};

// The factory is called again on every attach and request and no subject pointer is kept, so a
// driver does not hold on to a subject that a teardown has destroyed. The observer is shared by
// the functions and lives as long as the driver. T and Subject must be named by the caller, since
// they cannot be deduced from lambdas.
template <class T, class Subject>
Driver MakeDriver(Subject* (*factory)(), std::string path, std::wstring log, std::size_t baseline,
                  std::function<void(Subject*)> request, std::function<bool(const T&)> empty_for_request,
                  std::shared_ptr<Recorder<T>> observer) {
  Driver d;
  d.path = path;
  d.log = log;
  d.baseline = baseline;
  d.attach = [factory, observer] { factory()->Attach(observer.get()); };
  d.request = [factory, request] { request(factory()); };
  d.count = [observer] { return observer->Count(); };
  d.last_is_empty_for_request = [observer, empty_for_request] { return empty_for_request(observer->Last()); };
  return d;
}

// Each call makes new recorders, so the notification counts start from zero in every test that
// uses the drivers.
std::vector<Driver> Drivers() {
  std::vector<Driver> drivers;
  drivers.push_back(MakeDriver<StockNewsInfo, IStockNews>(
      &GetStockNews, kMarketList, L"CStockNews::RequestStockNewsList", 1,
      [](IStockNews* s) { s->RequestStockNewsList(1, L"sh600000", 0, 0, 20); },
      [](const StockNewsInfo& r) { return r.unique_key == L"sh600000" && r.list.empty(); },
      std::make_shared<Recorder<StockNewsInfo>>()));
  drivers.push_back(MakeDriver<StockAnnouncement, IStockAnnouncement>(
      &GetStockAnnouncement, kNotice, L"CStockAnnouncementPublisher::RequestStockAnnouncementList", 1,
      [](IStockAnnouncement* s) { s->RequestStockAnnouncementList(L"sh600000", 0, 20); },
      [](const StockAnnouncement& r) { return r.stock == L"sh600000" && r.list.empty(); },
      std::make_shared<Recorder<StockAnnouncement>>()));
  // The baseline is 2 because this request publishes an empty record by itself before any answer
  // comes, on top of the notification from attaching.
  drivers.push_back(MakeDriver<StockLandMine, IStockLandMine>(
      &GetStockLandMine, kLandMine, L"CStockLandMine::RequestStockLandMineList", 2,
      [](IStockLandMine* s) { s->RequestStockLandMineList(L"sh600000", 20160101, 20161231); },
      [](const StockLandMine& r) { return r.stock == L"sh600000" && r.list.empty(); },
      std::make_shared<Recorder<StockLandMine>>()));
  drivers.push_back(MakeDriver<StockUnusualTradingInfo, IStockUnusualTrading>(
      &GetStockUnusualTrading, kDragon, L"CStockUnusualTrading::FetchStockUnusualTrading", 1,
      [](IStockUnusualTrading* s) { s->FetchStockUnusualTrading(L"sh600000"); },
      [](const StockUnusualTradingInfo& r) { return r.stock == L"sh600000" && r.list.empty(); },
      std::make_shared<Recorder<StockUnusualTradingInfo>>()));
  return drivers;
}

class SubjectFailureTest : public NewsTest {};

// A failed transfer, an empty body and broken JSON bring observers nothing new, while a refusal
// brings an empty record for the asked stock. All four subjects have to behave alike.
TEST_F(SubjectFailureTest, TransportFailureEmptyBodyBadJsonAndRefusal) {
  struct Mode {
    const char* fault;
    const wchar_t* line;  // after the operation's name; null: no line
    bool notified;
  };
  const Mode modes[] = {
      {R"("status":500,"count":1)", L" Code fail", false},
      {R"("body":"drop","count":1)", L" Code fail", false},
      {R"("body":"empty","count":1)", nullptr, false},
      {R"("body":"malformed","count":1)", L" Json Parse Error Code: ", false},
      {R"("body":"truncated","count":1)", L" Json Parse Error Code: ", false},
      {R"("errno":7,"count":1)", L" Error Code: 7", true},
  };
  for (Driver& d : Drivers()) {
    SCOPED_TRACE(d.path);
    d.attach();
    int sent = 0;
    // Starts at 1 for the notification that attaching gives.
    std::size_t seen = 1;
    for (const Mode& m : modes) {
      SCOPED_TRACE(m.fault);
      ASSERT_TRUE(Service().SetFault(d.path, m.fault));
      d.request();
      ASSERT_TRUE(Service().WaitForRequests(d.path, ++sent));
      DrainTasks();
      // baseline - 1 is what a request publishes by itself. After the six modes seen is 1 + 0 + 1
      // = 2 for a subject with baseline 1, and 1 + 6 + 1 = 8 for the land mines.
      seen += d.baseline - 1 + (m.notified ? 1 : 0);
      EXPECT_EQ(d.count(), seen);
      if (m.notified) {
        EXPECT_TRUE(d.last_is_empty_for_request());
      }
      if (m.line) {
        // At least one, because two modes share the same line and the second finds it logged
        // twice. The exact totals are checked after the loop.
        EXPECT_GE(CountInLog(d.log + m.line), 1);
      }
    }
    // Status 500 and the dropped body give two, malformed and truncated give two more, and the
    // refusal one. The total of 5 therefore also shows that the empty body logs nothing.
    EXPECT_EQ(CountInLog(d.log + L" Code fail"), 2);
    EXPECT_EQ(CountInLog(d.log + L" Json Parse Error Code: "), 2);
    EXPECT_EQ(CountInLog(d.log), 5);
    // A good answer afterwards is delivered as usual.
    d.request();
    // A good request adds as many notifications as the baseline: the answer, plus the empty record
    // for the land mines. The count goes from 2 to 3, or from 8 to 10.
    ASSERT_TRUE(testsupport::WaitFor([&] { return d.count() == seen + d.baseline; }));
    EXPECT_FALSE(d.last_is_empty_for_request());
  }
}

// The reply is released after the subject is gone and must not reach the observer.
TEST_F(SubjectFailureTest, TeardownWhileARequestIsInFlight) {
  for (Driver& d : Drivers()) {
    SCOPED_TRACE(d.path);
    ASSERT_TRUE(Service().SetFault(d.path, R"("hold":true,"count":1)"));
    d.attach();
    d.request();
    ASSERT_TRUE(Service().WaitForRequests(d.path, 1));
    DestroyAllPublisher();
    base::testing::ReopenServiceRegistries();
    ASSERT_TRUE(Service().Release());
    DrainTasks();  // the answer arrives for an object that is gone
    // What attaching and the request itself delivered, and nothing from the released answer.
    EXPECT_EQ(d.count(), d.baseline);
    ASSERT_TRUE(Service().Reset());
  }
  // The same sequence with counts ends the other way: the callback belongs to the request and not
  // to an attached observer, so it still runs.
  CountSink sink;
  ASSERT_TRUE(Service().SetFault(kCounts, R"("hold":true,"count":1)"));
  GetCommonPublisher()->RequestCountInfo({1, 2}, sink.Callback());
  ASSERT_TRUE(Service().WaitForRequests(kCounts, 1));
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
  ASSERT_TRUE(Service().Release());
  DrainTasks();
  EXPECT_EQ(sink.Count(), 1u);  // the callback needs no publisher
}

// ---- land mines ----

class LandMineTest : public NewsTest {
 protected:
  void SetUp() override {
    NewsTest::SetUp();
    // Attaching notifies at once, so the count is 1 when a test body starts.
    GetStockLandMine()->Attach(&observer_);
  }
  void TearDown() override {
    // The observer is a member of the fixture, so it is detached while it still exists and before
    // the base class tears down.
    GetStockLandMine()->Detach(&observer_);
    NewsTest::TearDown();
  }
  // Asks and waits for the answer (or the cached record); returns the notices.
  std::list<StockLandMineEntry> Ask(const std::wstring& stock, unsigned long start, unsigned long end) {
    // Both counts are read before the request, because the call itself already changes them.
    const std::size_t before = observer_.Count();
    const int sent = Service().RequestCount(kLandMine);
    GetStockLandMine()->RequestStockLandMineList(stock, start, end);
    // On a cache hit the empty record and the cached one are both published inside the call, so
    // the count has risen by 2 when it returns. Otherwise only the empty record has come, and the
    // answer has to be waited for.
    if (observer_.Count() == before + 2) return observer_.Last().list;  // from the cache
    EXPECT_TRUE(Service().WaitForRequests(kLandMine, sent + 1));
    EXPECT_TRUE(observer_.WaitForCount(before + 2));
    const StockLandMine record = observer_.Last();
    EXPECT_EQ(record.stock, stock);
    return record.list;
  }
  // Hit and miss give observers the same two notifications, so the tests tell them apart by this
  // number.
  int Requests() { return Service().RequestCount(kLandMine); }

  // Filters by publish_time and keeps the order of the input. The start is inclusive; the end can
  // be made exclusive for a boundary second that belongs to the neighbouring range.
  static std::list<StockLandMineEntry> Between(const std::list<StockLandMineEntry>& list, long long from,
                                               long long to, bool to_inclusive = true) {
    std::list<StockLandMineEntry> result;
    for (const auto& e : list) {
      const long long t = static_cast<long long>(e.publish_time);
      if (t >= from && (to_inclusive ? t <= to : t < to)) result.push_back(e);
    }
    return result;
  }
  // Comparing ids in order checks both the choice of entries and their sorting.
  static std::vector<std::wstring> Ids(const std::list<StockLandMineEntry>& list) {
    std::vector<std::wstring> ids;
    for (const auto& e : list) ids.push_back(e.id);
    return ids;
  }
  // First second of the day d, written like 20160101; T1 below gives its last second, 23:59:59. A
  // range of dates thus covers both of its end days in full.
  static long long T0(unsigned long d) { return common::DateToTime(d, 0, 0, 0); }
  static long long T1(unsigned long d) { return common::DateToTime(d, 23, 59, 59); }

  Recorder<StockLandMine> observer_;
};

// Each of these requests publishes one empty record for the stock as given and sends nothing. They
// cover two symbols that are not asked for, a start after the end, a start of 0 and an empty
// stock.
TEST_F(LandMineTest, RequestsThatStopEarly) {
  struct Case {
    const wchar_t* stock;
    unsigned long start, end;
  };
  const Case cases[] = {{L"sh000001", 20160101, 20161231},
                        {L"sz399001", 20160101, 20161231},
                        {L"sh600000", 20170101, 20161231},
                        {L"sh600000", 0, 20161231},
                        {L"", 20160101, 20161231}};
  for (const Case& c : cases) {
    const std::size_t before = observer_.Count();
    GetStockLandMine()->RequestStockLandMineList(c.stock, c.start, c.end);
    // Checked without a wait, since the empty record is published before the call returns.
    ASSERT_EQ(observer_.Count(), before + 1);
    EXPECT_EQ(observer_.Last().stock, c.stock);
    EXPECT_TRUE(observer_.Last().list.empty());
  }
  EXPECT_EQ(Requests(), 0);
}

// Observers are called outside the subject's locks: one may detach from
// inside its update, the attach's own or a later one.
TEST_F(LandMineTest, AnObserverMayDetachFromInsideItsUpdate) {
  class Leaving : public Recorder<StockLandMine> {
   public:
    explicit Leaving(int updates) : left_(updates) {}
    void OnUpdate(const StockLandMine& data) override {
      // Records before it detaches, so the update during which the observer leaves is counted as
      // well.
      Recorder<StockLandMine>::OnUpdate(data);
      if (--left_ == 0) GetStockLandMine()->Detach(this);
    }

   private:
    int left_;
  };
  // The first leaves during its own Attach. The second sees the attach, the empty record and the
  // answer, and leaves in that third update; the second Ask would otherwise raise its count to 5.
  Leaving at_attach(1), at_answer(3);
  GetStockLandMine()->Attach(&at_attach);
  GetStockLandMine()->Attach(&at_answer);
  EXPECT_EQ(at_attach.Count(), 1u);
  ASSERT_FALSE(Ask(L"sh600001", 20160101, 20161231).empty());  // an empty record, then the answer
  Ask(L"sh600001", 20160101, 20161231);                         // from the cache
  EXPECT_EQ(at_attach.Count(), 1u);
  EXPECT_EQ(at_answer.Count(), 3u);
}

// A request inside a range already fetched is answered from the cache, cut down to the asked dates
// and in the same order, while the number of requests stays at 1.
TEST_F(LandMineTest, RangeInsideTheCacheNeedsNoRequest) {
  const auto full = Ask(L"sh600001", 20150601, 20170601);
  ASSERT_FALSE(full.empty());
  const auto query = Queries(kLandMine).at(0);
  // The dates are sent as times in seconds, from the first second of the start day to the last
  // second of the end day.
  EXPECT_EQ(Param(query, "start"), std::to_string(T0(20150601)));
  EXPECT_EQ(Param(query, "end"), std::to_string(T1(20170601)));

  const auto part = Ask(L"sh600001", 20160101, 20161231);
  EXPECT_EQ(Requests(), 1);
  EXPECT_EQ(Ids(part), Ids(Between(full, T0(20160101), T1(20161231))));
  EXPECT_FALSE(part.empty());
}

// The cache holds 20160101 to 20161231 and the reply covers 20150601 to 20160630. They overlap, so
// the cached range grows to 20150601 to 20161231, and a request for the whole of it needs no third
// fetch.
TEST_F(LandMineTest, ReplyReachingBeforeTheRangeExtendsItsStart) {
  const auto range = Ask(L"sh600002", 20160101, 20161231);
  const auto reply = Ask(L"sh600002", 20150601, 20160630);
  EXPECT_EQ(Requests(), 2);
  EXPECT_EQ(Ids(observer_.Last().list), Ids(reply));  // observers get the whole reply
  // The end is exclusive because midnight of 20160101 already belongs to the cached range;
  // including it could expect an entry twice.
  const auto older = Between(reply, T0(20150601), T0(20160101), false);
  ASSERT_FALSE(older.empty());

  // Lists run newest first, so the older entries belong behind the cached ones.
  auto expected = range;
  expected.insert(expected.end(), older.begin(), older.end());
  EXPECT_EQ(Ids(Ask(L"sh600002", 20150601, 20161231)), Ids(expected));
  EXPECT_EQ(Requests(), 2);
}

// The opposite direction: a reply for 20160601 to 20170601 extends the cached year 2016 at its
// end.
TEST_F(LandMineTest, ReplyReachingPastTheRangeExtendsItsEnd) {
  const auto range = Ask(L"sh600003", 20160101, 20161231);
  const auto reply = Ask(L"sh600003", 20160601, 20170601);
  // Begins one second after the last second of the cached range, so no cached entry is counted as
  // new.
  const auto newer = Between(reply, T1(20161231) + 1, T1(20170601));
  ASSERT_FALSE(newer.empty());

  // The newer entries go in front, which keeps the list newest first.
  auto expected = newer;
  expected.insert(expected.end(), range.begin(), range.end());
  EXPECT_EQ(Ids(Ask(L"sh600003", 20160101, 20170601)), Ids(expected));
  EXPECT_EQ(Requests(), 2);
}

TEST_F(LandMineTest, ReplyWithoutOverlapAndEmptyRepliesAreNotCached) {
  ASSERT_FALSE(Ask(L"sh600004", 20160101, 20161231).empty());
  // 20170101 follows directly on 20161231, but the two ranges share no day, so the reply is
  // delivered without being joined to the cached range. The same question below therefore costs a
  // third request.
  ASSERT_FALSE(Ask(L"sh600004", 20170101, 20171231).empty());
  Ask(L"sh600004", 20170101, 20171231);
  EXPECT_EQ(Requests(), 3);

  // The scripted empty list is request 4. Because it is not cached, asking again sends request 5,
  // which gets a generated answer with entries.
  ASSERT_TRUE(ReplyWith(kLandMine, Answer(Obj({{"list", QJsonArray()}}))));
  EXPECT_TRUE(Ask(L"sh600005", 20160101, 20161231).empty());
  EXPECT_FALSE(Ask(L"sh600005", 20160101, 20161231).empty());
  EXPECT_EQ(Requests(), 5);
}

// The cache takes twenty ranges. Storing the 21st drops the eleven oldest, numbers 0 to 10, and
// leaves numbers 11 to 20.
TEST_F(LandMineTest, TwentyRangesThenTheElevenOldestGo) {
  // Adding 10 keeps the number at two digits, so the symbols run from sh600110 to sh600130, all of
  // the same length.
  auto symbol = [](int i) { return L"sh6001" + std::to_wstring(10 + i); };
  for (int i = 0; i < 21; ++i) ASSERT_FALSE(Ask(symbol(i), 20160101, 20161231).empty()) << i;
  EXPECT_EQ(Requests(), 21);
  // The ten that remain are asked for first, with a range inside the cached one, and must send
  // nothing. Asking for a dropped symbol fetches it again and so changes the cache.
  for (int i = 11; i < 21; ++i) Ask(symbol(i), 20160301, 20161130);
  EXPECT_EQ(Requests(), 21);
  // Number 10 is the newest of those dropped and number 0 the oldest; each has to cost one new
  // request.
  Ask(symbol(10), 20160101, 20161231);
  EXPECT_EQ(Requests(), 22);
  Ask(symbol(0), 20160101, 20161231);
  EXPECT_EQ(Requests(), 23);
}

TEST_F(LandMineTest, EndDateZeroMeansTodayForRequestAndCache) {
  const unsigned long today = common::GetCurrentServerDate();
  // Dates are plain numbers of the form yyyymmdd, so taking off 10000 lowers the year by one:
  // 20160315 becomes 20150315.
  const unsigned long start = today - 10000;  // a year ago
  ASSERT_FALSE(Ask(L"sh600006", start, 0).empty());
  const auto query = Queries(kLandMine).at(0);
  const long long end = std::stoll(Param(query, "end"));
  // The date is read again because midnight may pass between the first reading and the request.
  ASSERT_TRUE(end == T1(today) || end == T1(common::GetCurrentServerDate()));
  // After midnight an end of 0 reaches one day past the cached range, and the request count
  // checked below would no longer hold.
  if (common::GetCurrentServerDate() != today) GTEST_SKIP() << "midnight passed";
  // The cache has to store the resolved date and not the 0: an explicit end of today matches it,
  // and so does a later start with an end of 0.
  Ask(L"sh600006", start, today);
  Ask(L"sh600006", start + 1, 0);
  EXPECT_EQ(Requests(), 1);
}

// The second ask stops early and publishes an empty record for sh000001. The held reply still
// replaces that record and still enters the cache.
TEST_F(LandMineTest, LateReplyForAnotherStockStillReplacesTheRecord) {
  ASSERT_TRUE(Service().SetFault(kLandMine, R"("hold":true,"count":1)"));
  GetStockLandMine()->RequestStockLandMineList(L"sh600007", 20160101, 20161231);
  ASSERT_TRUE(Service().WaitForRequests(kLandMine, 1));
  GetStockLandMine()->RequestStockLandMineList(L"sh000001", 20160101, 20161231);
  ASSERT_TRUE(Service().Release());  // the reply for sh600007 comes after the ask for sh000001
  // Four notifications: attaching, the empty record for sh600007, the empty record for sh000001,
  // and the late reply.
  ASSERT_TRUE(observer_.WaitForCount(4));
  EXPECT_EQ(observer_.Last().stock, L"sh600007");
  EXPECT_FALSE(observer_.Last().list.empty());
  // Lies inside the range of the late reply, so an unchanged request count shows that it was
  // stored.
  Ask(L"sh600007", 20160201, 20161130);
  EXPECT_EQ(Requests(), 1);  // the late reply was cached
}

// ---- unusual trading ----

class UnusualTradingTest : public NewsTest {};

// The keys of the first list object become groups in reverse key order: c, b, a. A value that is
// no array, like the 5 under c, still gives a group, with no entries and an amount of 0.
TEST_F(UnusualTradingTest, GroupsWalkedLastToFirstWithTheLastAmount) {
  QJsonArray a;
  a.append(Obj({{"msg", "m1"},
                {"type", "t"},
                {"amt", 1.5},
                {"buyer", QJsonArray{Obj({{"name", "营业部"}, {"buy", 1.25}, {"sell", "x"}})}},
                {"seller", QJsonArray()}}));
  a.append(Obj({{"amt", 2.5}, {"seller", QJsonArray{Obj({{"name", "s"}, {"sell", 4.5}})}}}));
  a.append(Obj({{"amt", 3.5}, {"type", 1}}));
  const QJsonObject first = Obj({{"a", a}, {"b", QJsonArray()}, {"c", 5}});
  // Gives no group: the result has the three groups of the first object only, so further objects
  // in the list are not read.
  const QJsonObject second = Obj({{"z", QJsonArray{Obj({})}}});
  ASSERT_TRUE(ReplyWith(kDragon, Answer(Obj({{"list", QJsonArray{first, second}}}))));

  Recorder<StockUnusualTradingInfo> observer;
  GetStockUnusualTrading()->Attach(&observer);
  GetStockUnusualTrading()->FetchStockUnusualTrading(L"sz000001");
  ASSERT_TRUE(observer.WaitForCount(2));
  const StockUnusualTradingInfo info = observer.At(1);
  EXPECT_EQ(info.stock, L"sz000001");
  ASSERT_EQ(info.list.size(), 3u);
  auto group = info.list.begin();
  EXPECT_EQ(group->key, L"c");
  EXPECT_TRUE(group->list.empty());
  EXPECT_EQ(group->amt, 0);
  ++group;
  EXPECT_EQ(group->key, L"b");
  EXPECT_TRUE(group->list.empty());
  ++group;
  EXPECT_EQ(group->key, L"a");
  // The entries carry 1.5, 2.5 and 3.5, and the group keeps the amount of the last one.
  EXPECT_EQ(group->amt, 3.5);
  ASSERT_EQ(group->list.size(), 3u);
  EXPECT_EQ(group->list[0].msg, L"m1");
  EXPECT_EQ(group->list[0].type, L"t");
  ASSERT_EQ(group->list[0].buyer.size(), 1u);
  EXPECT_EQ(group->list[0].buyer[0].name, L"营业部");
  EXPECT_EQ(group->list[0].buyer[0].buy, 1.25);
  // A number given as text reads as 0, and in the same way the numeric type of the third entry
  // reads as empty text.
  EXPECT_EQ(group->list[0].buyer[0].sell, 0);
  // A missing buyer key and an empty array both give an empty vector.
  EXPECT_TRUE(group->list[1].buyer.empty());
  ASSERT_EQ(group->list[1].seller.size(), 1u);
  EXPECT_EQ(group->list[1].seller[0].sell, 4.5);
  EXPECT_EQ(group->list[2].type, L"");
}

TEST_F(UnusualTradingTest, GeneratedAnswerAndTheSymbolInJsonText) {
  Recorder<StockUnusualTradingInfo> observer;
  GetStockUnusualTrading()->Attach(&observer);
  GetStockUnusualTrading()->FetchStockUnusualTrading(L"600000");  // no symbol: nothing sent
  // The symbol holds a quote, a bracket and a backslash. Pasted into the query as it is, it would
  // end the JSON string early and make a second array element, so this shows that the text is
  // escaped.
  GetStockUnusualTrading()->FetchStockUnusualTrading(L"bk\"],\"x\\");
  ASSERT_TRUE(observer.WaitForCount(2));
  const StockUnusualTradingInfo info = observer.At(1);
  EXPECT_EQ(info.stock, L"bk\"],\"x\\");
  ASSERT_FALSE(info.list.empty());
  // Sorts after ordinary keys, so the first group passes the comparison. From then on each key
  // must be smaller than the one before.
  std::wstring previous = L"\xFFFF";
  for (const auto& group : info.list) {
    EXPECT_LT(group.key, previous);
    previous = group.key;
    ASSERT_FALSE(group.list.empty());
    EXPECT_EQ(group.list.back().buyer.size(), 5u);
  }
  const auto queries = Queries(kDragon);
  ASSERT_EQ(queries.size(), 1u);
  // Parsing the parameter and comparing the result checks its meaning, whichever way the
  // characters were escaped: one array with one element, equal to the symbol.
  const QJsonDocument sent = QJsonDocument::fromJson(QByteArray::fromStdString(Param(queries[0], "stock_arr")));
  ASSERT_TRUE(sent.isArray());
  EXPECT_EQ(sent.array(), QJsonArray{QString::fromUtf8("bk\"],\"x\\")});
}

// ---- information essence ----

class EssenceTest : public NewsTest {};

TEST_F(EssenceTest, FirstRequestAtCreationArticlesInNameOrderWith64BitNumbers) {
  // Articles follow their names sorted as text, so "10" and "11" come before "9". The values
  // 4294967296, which is 2^32, and 1499985600008 do not fit in 32 bits. In "9" the fractional id,
  // the textual ctime and the numeric title become 0, 0 and empty.
  const QJsonObject list = Obj({{"10", Obj({{"id", 10}, {"ctime", 100}, {"sort_score", 1499985600008ll}})},
                                {"9", Obj({{"id", 12.5}, {"ctime", "100"}, {"title", 9}})},
                                {"11", Obj({{"id", 11}, {"type", 2}, {"ctime", 4294967296ll}, {"sort_score", 2.5},
                                            {"title", "精华"}, {"showurl", "http://127.0.0.1/e/11"}})}});
  // Must be scripted before GetInformationEssence is called, because creating the subject already
  // sends the first request; the test never calls a fetch itself.
  ASSERT_TRUE(ReplyWith(kEssenceList, Answer(Obj({{"list", list}})), 1, 300));
  Recorder<std::list<InformationEssence>> observer;
  GetInformationEssence()->Attach(&observer);
  ASSERT_TRUE(observer.WaitForCount(2));
  EXPECT_TRUE(observer.At(0).empty());
  const std::list<InformationEssence> articles = observer.At(1);
  ASSERT_EQ(articles.size(), 3u);
  auto it = articles.begin();
  EXPECT_EQ(it->id, 10);
  EXPECT_EQ(it->ctime, 100);
  EXPECT_EQ(it->sort_score, 1499985600008ll);
  ++it;
  EXPECT_EQ(it->id, 11);
  EXPECT_EQ(it->type, 2);
  EXPECT_EQ(it->ctime, 4294967296ll);
  EXPECT_EQ(it->sort_score, 0);  // a fraction
  EXPECT_EQ(it->title, L"精华");
  EXPECT_EQ(it->showurl, L"http://127.0.0.1/e/11");
  ++it;
  EXPECT_EQ(it->id, 0);
  EXPECT_EQ(it->ctime, 0);
  EXPECT_TRUE(it->title.empty());

  // The request sent at creation has the same values as FetchInformationEssence(0, 0, 50).
  const auto query = Queries(kEssenceList).at(0);
  EXPECT_EQ(Param(query, "last_time"), "0");
  EXPECT_EQ(Param(query, "refresh_type"), "0");
  EXPECT_EQ(Param(query, "rn"), "50");
}

TEST_F(EssenceTest, FailuresKeepTheListAndRefusalsEmptyIt) {
  // One script step per request, in order.
  for (const char* fault : {R"("status":500,"count":1)", R"("body":"empty","count":1)",
                            R"("body":"malformed","count":1)"})
    ASSERT_TRUE(Service().SetFault(kEssenceList, fault));
  // Articles are read from an object keyed by name. The same data as an array gives an empty list,
  // although it holds an article, and observers are notified.
  ASSERT_TRUE(ReplyWith(kEssenceList, Answer(Obj({{"list", QJsonArray{Obj({{"id", 1}})}}}))));
  ASSERT_TRUE(Service().SetFault(kEssenceList, R"("errno":7,"count":1)"));

  Recorder<std::list<InformationEssence>> observer;
  // Creation sends request 1, which takes the status 500 step; the loop below therefore goes on
  // with requests 2 and 3.
  IInformationEssence* essence = GetInformationEssence();
  essence->Attach(&observer);
  ASSERT_TRUE(Service().WaitForRequests(kEssenceList, 1));
  for (int sent = 2; sent <= 3; ++sent) {
    // Lets the previous reply be handled before the next request goes out, so that requests and
    // script steps stay paired.
    DrainTasks();
    essence->FetchInformationEssence(0, 0, 50);
    ASSERT_TRUE(Service().WaitForRequests(kEssenceList, sent));
  }
  DrainTasks();
  // Only the notification from attaching: the three failures published nothing.
  EXPECT_EQ(observer.Count(), 1u);
  EXPECT_EQ(CountInLog(L"CInformationEssence::FetchInformationEssence Code fail"), 1);
  EXPECT_EQ(CountInLog(L"CInformationEssence::FetchInformationEssence Json Parse Error Code: "), 1);

  essence->FetchInformationEssence(0, 0, 50);  // a list given as an array
  ASSERT_TRUE(observer.WaitForCount(2));
  EXPECT_TRUE(observer.Last().empty());
  essence->FetchInformationEssence(0, 0, 50);  // refused
  ASSERT_TRUE(observer.WaitForCount(3));
  EXPECT_TRUE(observer.Last().empty());
  EXPECT_EQ(CountInLog(L"CInformationEssence::FetchInformationEssence Error Code: 7"), 1);

  // The five scripted steps are used up, so this one gets a generated answer, which shows that the
  // subject still works after failures and a refusal.
  essence->FetchInformationEssence(0, 0, 50);
  ASSERT_TRUE(observer.WaitForCount(4));
  EXPECT_FALSE(observer.Last().empty());
}

TEST_F(EssenceTest, TeardownWhileARequestIsInFlight) {
  // The hold has to be in place before the subject is created, since that sends the request to be
  // held.
  ASSERT_TRUE(Service().SetFault(kEssenceList, R"("hold":true,"count":1)"));
  Recorder<std::list<InformationEssence>> observer;
  GetInformationEssence()->Attach(&observer);
  ASSERT_TRUE(Service().WaitForRequests(kEssenceList, 1));
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
  ASSERT_TRUE(Service().Release());
  DrainTasks();
  // The released answer finds no subject and adds nothing to the notification from attaching.
  EXPECT_EQ(observer.Count(), 1u);
}

}  // namespace

QUORVANE_TEST_ENVIRONMENT(new newstest::ServiceEnvironment);
