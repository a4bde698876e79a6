// The frame of the news service: number text, the news log lines of the
// reply reader, the subject base, URL builders and factories.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>

#include "../src/ServiceSlots.h"
#include "NewsTestSupport.h"
#include "base/TestHooks.h"
#include "common/TimeUtils.h"
#include "newscenter/NewsReply.h"
#include "newscenter/NewsUrlBuilder.h"
#include "base/ServiceRegistry.h"

using namespace newscenter;
using newstest::CountInLog;
using newstest::PathOf;
using newstest::QueryOf;

namespace {

// The values sit at the edges of the integer types, where a conversion through a narrower or
// signed type would show: 18446744073709551615 would turn into -1 if read as signed.
TEST(NewsFrame, NumbersArePlainDecimalText) {
  EXPECT_EQ(ToString(-1), "-1");
  EXPECT_EQ(ToString(0ull), "0");
  EXPECT_EQ(ToString(4294967295u), "4294967295");
  EXPECT_EQ(ToString(18446744073709551615ull), "18446744073709551615");
  // The smallest 64-bit value is written as a subtraction because 9223372036854775808 does not fit
  // a signed literal.
  EXPECT_EQ(ToString(-9223372036854775807ll - 1), "-9223372036854775808");
  EXPECT_EQ(ToString(20170601ul), "20170601");
}

// Opens the program log around each test, because the reply reader reports failures there and the
// tests count its lines. The texts passed to the reader decide the wording, here that of the stock
// news request.
class NewsReplyTest : public ::testing::Test {
 protected:
  void SetUp() override { InitLog(L"Hollorin", L"Quorvane", L"newstest"); }
  void TearDown() override { CloseProgramLog(); }
  const ReplyLogTexts texts_ = logtext::kStockNews;
};

// The news texts through the reply reader: a refused answer is still read.
TEST_F(NewsReplyTest, ChecksAnswersAndLogsWhatFails) {
  // The transport result is looked at first: the body is null and empty as well, yet the status is
  // TransportFailed and not Empty.
  EXPECT_EQ(reply::Read(false, nullptr, 0, texts_).status, reply::Status::TransportFailed);
  EXPECT_EQ(CountInLog(L"CStockNews::RequestStockNewsList Code fail"), 1);

  EXPECT_EQ(reply::Read(true, nullptr, 0, texts_).status, reply::Status::Empty);
  // The length decides, not the pointer: a valid pointer with length 0 is still an empty answer.
  EXPECT_EQ(reply::Read(true, "x", 0, texts_).status, reply::Status::Empty);

  const std::string bad = "{\"errno\":0,";
  EXPECT_FALSE(reply::Read(true, bad.data(), bad.size(), texts_).parsed());
  // Qt parses the same bytes here to supply the expected error number, so the test does not depend
  // on the values of Qt's enumeration.
  QJsonParseError qt_error;
  QJsonDocument::fromJson(QByteArray::fromStdString(bad), &qt_error);
  EXPECT_EQ(CountInLog(L"CStockNews::RequestStockNewsList Json Parse Error Code: " +
                       std::to_wstring(static_cast<int>(qt_error.error))),
            1);

  const std::string refused = "{\"errno\":5,\"errmsg\":\"no\",\"data\":[1]}";
  const reply::Reply answer = reply::Read(true, refused.data(), refused.size(), texts_);
  // parsed() only says that the JSON could be read. With errno 5 the code is kept and the line
  // logged, but root still holds the data, so a caller that needs success must look at the code as
  // well.
  EXPECT_TRUE(answer.parsed());
  EXPECT_EQ(answer.code, 5);
  EXPECT_EQ(CountInLog(L"CStockNews::RequestStockNewsList Error Code: 5"), 1);
  EXPECT_EQ(answer.root.value("data").toArray().size(), 1);

  const std::string good = "{\"errno\":0,\"data\":[1]}";
  EXPECT_TRUE(reply::Read(true, good.data(), good.size(), texts_).ok());
  // An errno of 0 must not be logged as an error, or each good answer would leave a line.
  EXPECT_EQ(CountInLog(L"Error Code: 0"), 0);
}

// An operation can have no log texts of its own. Its failures still come back as a status, which
// is then the only sign of them. Every failure line checked in the test above contains "Code", so
// one search covers those kinds.
TEST_F(NewsReplyTest, OperationsWithoutLogLinesStaySilent) {
  const std::string bad = "nonsense";
  EXPECT_EQ(reply::ReadBody(bad.data(), bad.size(), logtext::kTelegraphPoll).status, reply::Status::ParseError);
  EXPECT_EQ(reply::Read(false, nullptr, 0, logtext::kTelegraphPoll).status, reply::Status::TransportFailed);
  EXPECT_EQ(newstest::LogText().find(L"Code"), std::wstring::npos);
}

// A subject over a plain record, with the observer calls counted.
struct Record {
  // The default 0 is what an observer receives when it attaches before the first Set.
  int value = 0;
};
// Set gives the test a direct way to store a record and notify the observers, with no request
// behind it.
class TestSubject : public CBaseNewsSubject<IUpdate1<Record>, Record> {
 public:
  void Set(int v) { SetDataAndNotify(Record{v}); }
};

// Attach calls OnUpdate at once with the current record, so each count below includes one delivery
// for the attach itself. Null, repeated attach and repeated detach must all be harmless.
TEST(NewsFrame, SubjectBaseDeliversAtAttachAndInAttachOrder) {
  TestSubject subject;
  newstest::Recorder<Record> a, b;
  std::vector<char> order;
  struct Tagged : IUpdate1<Record> {
    std::vector<char>* order;
    char tag;
    void OnUpdate(const Record&) override { order->push_back(tag); }
  };
  // Both fields of each must be filled before Attach, which already calls OnUpdate and so writes
  // through the order pointer.
  Tagged first, second;
  first.order = second.order = &order;
  first.tag = '1';
  second.tag = '2';

  subject.Attach(nullptr);
  subject.Attach(&a);
  ASSERT_EQ(a.Count(), 1u);
  EXPECT_EQ(a.At(0).value, 0);  // default record at once
  // A second attach of the same observer neither adds it again nor delivers the record again.
  subject.Attach(&a);
  EXPECT_EQ(a.Count(), 1u);  // attached once only

  subject.Set(7);
  ASSERT_EQ(a.Count(), 2u);
  EXPECT_EQ(a.Last().value, 7);
  subject.Attach(&b);
  EXPECT_EQ(b.Last().value, 7);  // the current record at once

  // Second goes in before first, so the expected order can come only from attaching and not from
  // the order of declaration.
  subject.Attach(&second);
  subject.Attach(&first);
  // The two attaches have already pushed a tag each; without the clear they would mix with those
  // from Set(8).
  order.clear();
  subject.Set(8);
  EXPECT_EQ(order, (std::vector<char>{'2', '1'}));

  subject.Detach(&a);
  subject.Detach(&a);
  subject.Detach(nullptr);
  subject.Set(9);
  // The three are the attach, Set(7) and Set(8); Set(9) came after the detach and must not arrive.
  EXPECT_EQ(a.Count(), 3u);
  EXPECT_EQ(b.Last().value, 9);
}

// Observers come and go while another thread notifies, to bring out races and deadlocks in the
// subject. Which of the 200 values each observer sees depends on timing, so nothing is checked
// until the writer has ended.
TEST(NewsFrame, SubjectBaseUnderConcurrentAttachAndNotify) {
  TestSubject subject;
  std::vector<std::unique_ptr<newstest::Recorder<Record>>> observers;
  for (int i = 0; i < 8; ++i) observers.emplace_back(new newstest::Recorder<Record>);
  std::thread writer([&] {
    for (int i = 1; i <= 200; ++i) subject.Set(i);
  });
  for (int round = 0; round < 20; ++round)
    for (auto& o : observers) {
      subject.Attach(o.get());
      subject.Detach(o.get());
    }
  // Everyone is attached again while the writer may still be running. Set(1000) follows the join,
  // so it is the last value for all eight, whatever the threads did before.
  for (auto& o : observers) subject.Attach(o.get());
  writer.join();
  subject.Set(1000);
  for (auto& o : observers) EXPECT_EQ(o->Last().value, 1000);
}

// Compares each URL by path and by its exact set of parameters, so an extra parameter fails as
// surely as a missing one.
TEST(NewsUrlBuilder, EveryEndpointPathAndParameters) {
  CNewsUrlBuilder* b = CNewsUrlBuilder::GetInstance();
  ASSERT_EQ(b, CNewsUrlBuilder::GetInstance());
  typedef std::map<std::string, std::string> P;
  struct Case {
    std::wstring url;
    std::string path;
    P params;
  };
  // For the roll, a last_time of 0 or a true last argument asks for a first page: refresh_type 0
  // and 15 items. Otherwise it is refresh_type 1 and 10 items. GetRollUrl(5, 9, true) still sends
  // last_time 5. For depth, a first load also forces last_is_stickies to 1, whatever the caller
  // passed.
  const Case cases[] = {
      {b->GetRollUrl(0, 9, false), "/pc/roll/batch_show", {{"time", "9"}, {"last_time", "0"}, {"refresh_type", "0"}, {"rn", "15"}}},
      {b->GetRollUrl(5, 9, false), "/pc/roll/batch_show", {{"time", "9"}, {"last_time", "5"}, {"refresh_type", "1"}, {"rn", "10"}}},
      {b->GetRollUrl(5, 9, true), "/pc/roll/batch_show", {{"time", "9"}, {"last_time", "5"}, {"refresh_type", "0"}, {"rn", "15"}}},
      {b->GetCountUrl(L"5,7", 3), "/pc/information/get_count_by_ids", {{"ids", "5,7"}, {"time", "3"}}},
      {b->GetDepthUrl(false, 4, false), "/pc/information/get_depth", {{"last_time", "4"}, {"refresh_type", "1"}, {"last_is_stickies", "0"}}},
      {b->GetDepthUrl(false, 4, true), "/pc/information/get_depth", {{"last_time", "4"}, {"refresh_type", "1"}, {"last_is_stickies", "1"}}},
      {b->GetDepthUrl(false, 0, false), "/pc/information/get_depth", {{"last_time", "0"}, {"refresh_type", "0"}, {"last_is_stickies", "1"}}},
      {b->GetDepthUrl(true, 4, false), "/pc/information/get_depth", {{"last_time", "4"}, {"refresh_type", "0"}, {"last_is_stickies", "1"}}},
      {b->GetDepthDetailUrl(11), "/pc/information/get_depth_detail", {{"id", "11"}}},
      {b->GetExclusiveDetailUrl(12), "/v2/information/get_exclusive_detail", {{"id", "12"}}},
      {b->GetColumnListUrl(), "/pc/exclusive/column_list", {}},
      {b->GetColumnArticleListUrl(3, 0), "/pc/exclusive/column_article_list", {{"column_id", "3"}, {"rn", "15"}}},
      {b->GetColumnArticleListUrl(3, 8), "/pc/exclusive/column_article_list", {{"column_id", "3"}, {"last_time", "8"}, {"refresh_type", "1"}, {"rn", "10"}}},
      {b->GetInformModifyUrl(1, 2), "/pc/inform/modify", {{"last_time", "1"}, {"time", "2"}}},
      {b->GetSumArticleListUrl(0, 0, 50), "/pc/information/sum_article_list", {{"last_time", "0"}, {"refresh_type", "0"}, {"rn", "50"}}},
      {b->GetStockNoticeUrl(L"sh600000", 2, 20), "/pc/rt/stock_notice", {{"stock", "sh600000"}, {"page", "2"}, {"rn", "20"}}},
      {b->GetMarketListUrl(2, L"bk0475", 7, 1, 20, 99), "/v1/market/get_list", {{"unique_key", "bk0475"}, {"type", "2"}, {"last_time", "7"}, {"rn", "20"}, {"refresh_type", "1"}, {"time", "99"}}},
      {b->GetStockDragonUrl(L"sz000001"), "/pc/rt/stock_dragon", {{"stock_arr", "[\"sz000001\"]"}}},
      {b->GetTimeAxisReddotUrl(L"20170101", L"20170131"), "/pc/time_axis/reddot", {{"start_date", "20170101"}, {"end_date", "20170131"}}},
      {b->GetTimeAxisListUrl(L"20170102"), "/pc/time_axis/get_list_by_day", {{"date", "20170102"}, {"rn", "50"}}},
      {b->GetTimeAxisInfoUrl(201701021), "/pc/time_axis/get_info_by_id", {{"id", "201701021"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_FALSE(c.url.empty());
    EXPECT_EQ(PathOf(c.url), c.path);
    // A map of its own, because the common parameters are taken out below.
    P query = QueryOf(c.url);
    EXPECT_FALSE(query["sign"].empty());
    EXPECT_EQ(query["app"], "Quorvane");
    // These go with every request and partly vary with the machine, so they are removed before the
    // comparison. Only sign and app are checked, just above.
    for (const char* common : {"sign", "os", "ov", "sv", "cuid", "app", "channel", "token"}) query.erase(common);
    EXPECT_EQ(query, c.params);
  }
}

// Only types 1 and 2 name a list. For others the builder returns an empty URL, so callers must
// check for one before sending a request.
TEST(NewsUrlBuilder, MarketListTakesStocksAndPlatesOnly) {
  CNewsUrlBuilder* b = CNewsUrlBuilder::GetInstance();
  EXPECT_TRUE(b->GetMarketListUrl(0, L"sh600000", 0, 0, 20, 1).empty());
  EXPECT_TRUE(b->GetMarketListUrl(3, L"sh600000", 0, 0, 20, 1).empty());
  EXPECT_FALSE(b->GetMarketListUrl(1, L"sh600000", 0, 0, 20, 1).empty());
}

TEST(NewsUrlBuilder, LandMineRangeCoversWholeDays) {
  CNewsUrlBuilder* b = CNewsUrlBuilder::GetInstance();
  auto query = QueryOf(b->GetStockLandMineUrl(L"sh600000", 20160101, 20161231));
  EXPECT_EQ(query["stock"], "sh600000");
  // The first day counts from 00:00:00 and the last to 23:59:59, so a range whose two dates are
  // equal still covers that whole day.
  EXPECT_EQ(query["start"], std::to_string(common::DateToTime(20160101, 0, 0, 0)));
  EXPECT_EQ(query["end"], std::to_string(common::DateToTime(20161231, 23, 59, 59)));

  const unsigned long today = common::GetCurrentServerDate();
  // An end date of 0 stands for the current day by the server's clock.
  query = QueryOf(b->GetStockLandMineUrl(L"sh600000", 20160101, 0));
  const long long end = std::stoll(query["end"]);
  // Allow for midnight passing between the two reads.
  EXPECT_TRUE(end == common::DateToTime(today, 23, 59, 59) ||
              end == common::DateToTime(common::GetCurrentServerDate(), 23, 59, 59))
      << end;
}

TEST(NewsUrlBuilder, UnusualTradingSymbolIsCheckedAndQuotedByJson) {
  CNewsUrlBuilder* b = CNewsUrlBuilder::GetInstance();
  // Eight characters with a known prefix pass the symbol check; the quote
  // must then stay inside the JSON string.
  auto query = QueryOf(b->GetStockDragonUrl(L"bk\"],\"x\\"));
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(query["stock_arr"]));
  ASSERT_TRUE(doc.isArray());
  ASSERT_EQ(doc.array().size(), 1);
  // Reading the text back with a JSON parser proves the escaping: one element, equal to the input
  // character for character.
  EXPECT_EQ(doc.array().at(0).toString().toStdWString(), L"bk\"],\"x\\");

  // In turn: empty, no prefix, an unknown prefix, nine characters, and eight characters whose
  // prefix is not at the front. Each must give an empty URL.
  for (const wchar_t* bad : {L"", L"600000", L"hk000001", L"sh6000001", L"\"]\"sh600"})
    EXPECT_TRUE(b->GetStockDragonUrl(bad).empty()) << QString::fromWCharArray(bad).toStdString();
}

TEST(NewsUrlBuilder, OutsideQueryUrls) {
  // The variable belongs to the whole process, so it is removed at the end of the test; left set,
  // it would reach the tests that run later.
  setenv("QUORVANE_QUERY_HOST", "http://127.0.0.1:9", 1);
  CNewsUrlBuilder* b = CNewsUrlBuilder::GetInstance();
  // Without a symbol there is no query to build, even though an empty type is allowed further
  // down.
  EXPECT_TRUE(b->GetKLineDateQueryUrl(L"", L"", 20170101).empty());
  // Text that would break out of the JSON in the query builds no URL.
  // Eight characters with the right prefix pass CheckSymbol; they still
  // build no URL unless they are plain letters and digits.
  const struct {
    const wchar_t* symbol;
    const wchar_t* type;
  } hostile[] = {{L"sh6\"}]}&x", L""}, {L"sh\"}]}&x", L""},     {L"sh%22}]}x", L""}, {L"sz39 001", L""},
                 {L"sh60000中", L""},  {L"sh600000", L"q%22}"}, {L"sh600000", L"中"}, {L"sh600000", L"q f"}};
  for (const auto& c : hostile) {
    EXPECT_TRUE(b->GetKLineDateQueryUrl(c.symbol, c.type, 1).empty())
        << QString::fromWCharArray(c.symbol).toStdString() << " " << QString::fromWCharArray(c.type).toStdString();
  }
  // An empty type falls back to qfq. Quotes are written as %22 while braces, brackets and commas
  // stay as they are, and the date goes in as a bare number.
  EXPECT_EQ(b->GetKLineDateQueryUrl(L"sh600000", L"", 20170101),
            L"http://127.0.0.1:9/kql?q={%22foo%22:[%22kline.date%22,{%22symbol%22:%22sh600000%22,"
            L"%22type%22:%22qfq%22,%22date%22:20170101}]}");
  // A given type is used as it stands. The date 1 passes too, so a caller must supply a real one
  // itself.
  EXPECT_NE(b->GetKLineDateQueryUrl(L"sh600000", L"hfq", 1).find(L"%22type%22:%22hfq%22,%22date%22:1}"),
            std::wstring::npos);
  EXPECT_EQ(b->GetIndexQuoteQueryUrl(),
            L"http://127.0.0.1:9/kql?q={%22quotes%22:[%22quote%22,{%22symbols%22:[%22sh000001%22,%22sz399001%22,"
            L"%22sz399006%22],%22fields%22:%22name,last,change%22}]}");
  unsetenv("QUORVANE_QUERY_HOST");
}

// Teardown order, through probes placed in the factories' slots.
std::vector<int>* g_destroyed = nullptr;
// ServiceInstance creates the probes itself and passes them nothing, so each reports its number
// through the global pointer. That pointer must be set before any probe is deleted. A different N
// makes a different type, one for each slot.
template <int N>
struct Probe {
  ~Probe() { g_destroyed->push_back(N); }
};

TEST(NewsFactories, TeardownFollowsTheFixedOrderAndSkipsEmptySlots) {
  std::vector<int> destroyed;
  g_destroyed = &destroyed;
  DestroyAllPublisher();  // nothing created: nothing happens
  // After a teardown the registries stay closed, so they must be opened again before anything new
  // can be placed in a slot.
  base::testing::ReopenServiceRegistries();
  EXPECT_TRUE(destroyed.empty());

  // The slots are filled in the order 9, 0, 4, 8, 2, 7, 5, which matches the expected result
  // neither forwards nor backwards. A teardown that followed creation order would therefore fail.
  // The numbers 1, 3 and 6 are left out to leave gaps.
  ServiceInstance<Probe<9>>(ServiceSlot::StockLandMine);
  ServiceInstance<Probe<0>>(ServiceSlot::Telegraph);
  ServiceInstance<Probe<4>>(ServiceSlot::Common);
  ServiceInstance<Probe<8>>(ServiceSlot::InformationEssence);
  ServiceInstance<Probe<2>>(ServiceSlot::Timeline);
  ServiceInstance<Probe<7>>(ServiceSlot::StockUnusualTrading);
  ServiceInstance<Probe<5>>(ServiceSlot::StockNews);
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
  EXPECT_EQ(destroyed, (std::vector<int>{0, 2, 4, 5, 7, 8, 9}));
  destroyed.clear();
  // The slots must be empty by now: a second teardown that still found a probe would delete it
  // twice.
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
  EXPECT_TRUE(destroyed.empty());
  // The vector is local to this test, so the pointer must not outlive it.
  g_destroyed = nullptr;
}

// Covers the life of a factory's object: the same pointer on each call, null after the teardown,
// and a new object once the registries are open again.
TEST(NewsFactories, SamePointerUntilTeardownThenNullUntilReopened) {
  ICommonPublisher* common = GetCommonPublisher();
  IStockNews* news = GetStockNews();
  EXPECT_EQ(common, GetCommonPublisher());
  EXPECT_EQ(news, GetStockNews());
  EXPECT_NE(GetTimelinePublisher(), nullptr);
  EXPECT_NE(GetStockAnnouncement(), nullptr);
  EXPECT_NE(GetStockLandMine(), nullptr);
  EXPECT_NE(GetStockUnusualTrading(), nullptr);

  newstest::Recorder<StockNewsInfo> observer;
  news->Attach(&observer);
  DestroyAllPublisher();
  // The teardown deleted the objects, so news and common must not be used from here on. A late
  // caller gets null instead of a new object that no teardown would delete.
  EXPECT_EQ(GetStockNews(), nullptr);
  EXPECT_EQ(GetCommonPublisher(), nullptr);
  EXPECT_EQ(GetTelegraphPublisher(), nullptr) << "not made before the teardown either";
  base::testing::ReopenServiceRegistries();

  IStockNews* fresh = GetStockNews();
  newstest::Recorder<StockNewsInfo> other;
  fresh->Attach(&other);
  // One delivery, from the attach to the new object.
  EXPECT_EQ(other.Count(), 1u);
  EXPECT_EQ(observer.Count(), 1u);  // the old object's observers are gone with it
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
}

// Eight threads make the first call together. If creation were not guarded, two of them could each
// make an object and get different pointers. One round may miss the overlap, so there are twenty.
TEST(NewsFactories, ConcurrentFirstCallsCreateOneObject) {
  for (int round = 0; round < 20; ++round) {
    std::vector<IStockLandMine*> seen(8, nullptr);
    // Holds the threads back until all have been started; otherwise the first could finish before
    // the last exists.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        // Each thread writes only its own element, and the elements are read after the joins, so
        // the vector needs no lock.
        seen[i] = GetStockLandMine();
      });
    go = true;
    for (auto& t : threads) t.join();
    for (IStockLandMine* p : seen) EXPECT_EQ(p, seen[0]);
    // Empties the slot, so the next round tests a first call again and not a lookup of the
    // existing object.
    DestroyAllPublisher();
    base::testing::ReopenServiceRegistries();
  }
}

}  // namespace
