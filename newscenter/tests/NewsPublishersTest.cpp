// The telegraph, depth and exclusive-column publishers against the local
// service's live news.  Polling periods are scaled (QUORVANE_TIME_SCALE).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "NewsRulesTestUtil.h"
#include "NewsTestSupport.h"
#include "SubscriberRecorder.h"
#include "base/TestHooks.h"
#include "newscenter/DepthPublisher.h"
#include "newscenter/ExclusivePublisher.h"
#include "newscenter/TelegraphPublisher.h"
#include "common/Singleton.h"
#include "qtservices/UrlHelper.h"
#include "base/ServiceRegistry.h"
#include "testsupport/TestEnvironment.h"

using namespace newstest;

namespace {

const char kRoll[] = "/pc/roll/batch_show";
const char kColumns[] = "/pc/exclusive/column_list";
const char kColumnArticles[] = "/pc/exclusive/column_article_list";

// POST to a control route of the live news; the answer's `data`.
QJsonObject Control(const std::string& route, const QJsonObject& body) {
  // Posts the body as compact JSON and returns the reply's `data`. Failures are reported with
  // EXPECT because an ASSERT cannot be used in a function that returns a value. After a failed
  // request the caller still gets an object, perhaps an empty one, from which
  // `value("id").toInt()` reads 0.
  std::string answer;
  const int status = Service().Http("POST", "/__control/news/" + route,
                                    QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), &answer);
  EXPECT_EQ(status, 200) << route;
  const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
  // The default of -1 makes a reply without `errno`, or one that is not JSON at all, count as a
  // failure. With a plain `toInt()` it would read as 0 and pass.
  EXPECT_EQ(reply.value("errno").toInt(-1), 0) << route << " " << answer;
  return reply.value("data").toObject();
}

typedef Subscriber<ResponseTelegraphData> TelegraphSubscriber;
typedef Event<ResponseTelegraphData> TEvent;
typedef Subscriber<ResponseDepthData> DepthSubscriber;
typedef Event<ResponseDepthData> DEvent;

// Both sides are widened to `long long`, so one helper serves the flashes with their signed ids
// and the articles with their unsigned ones, without a mixed-sign comparison.
template <class List, class Id>
bool HasId(const List& list, Id id) {
  for (const auto& item : list) {
    if (static_cast<long long>(item.id) == static_cast<long long>(id)) return true;
  }
  return false;
}

// The removed lists hold bare ids of type `unsigned long`, so the id is cast to the element type
// before the search.
bool HasRemoved(const std::list<unsigned long>& ids, long long id) {
  return std::find(ids.begin(), ids.end(), static_cast<unsigned long>(id)) != ids.end();
}

// Each test starts from reset news with a period of 0, so no flash appears unless the test asks
// for it, and counts such as 15 or 23 hold. The page sizes matter too: the tests on full pages
// rely on 100 and the depth tests on 20. The settings are sent after the reset, so they hold
// whatever the reset restores.
class LiveNewsTest : public NewsTest {
 protected:
  void SetUp() override {
    NewsTest::SetUp();
    Control("reset", QJsonObject());
    Control("config", QJsonObject{{"period", 0}, {"roll_page", 100}, {"inform_page", 100}, {"depth_page", 20}});
  }
};

// A subscriber that unsubscribes from inside its first update.
template <class Record, class Publisher>
class LeavingSubscriber : public Subscriber<Record> {
 public:
  explicit LeavingSubscriber(Publisher* publisher) : publisher_(publisher) {}
  // The update is recorded first, so it counts even though the subscriber leaves straight after.
  // The call back into the publisher comes on the thread that is delivering, so a publisher
  // holding a plain lock at that point would block itself here.
  void OnUpdate(int error, const Record* record) override {
    Subscriber<Record>::OnUpdate(error, record);
    publisher_->Unsubscribe(this);
  }

 private:
  Publisher* publisher_;
};

// ---- telegraph ----

class TelegraphTest : public LiveNewsTest {};

TEST_F(TelegraphTest, NoSubscriberNoRequest) {
  ITelegraphPublisher* publisher = GetTelegraphPublisher();
  ASSERT_EQ(publisher, GetTelegraphPublisher());
  // Even an explicit refresh must ask nothing while nobody listens. The wait below is turned
  // round: it passes only by running out, so a passing test takes the full 400 ms.
  publisher->Refresh();
  DrainTasks();
  // Several polling periods pass without a request.
  EXPECT_FALSE(testsupport::WaitFor([] { return Service().RequestCount(kRoll) > 0; }, std::chrono::milliseconds(400)));
}

TEST_F(TelegraphTest, FirstSubscriberGetsNewestThenCountsAndALateOneTheWholeCache) {
  TelegraphSubscriber first;
  GetTelegraphPublisher()->Subscribe(&first);
  ASSERT_TRUE(first.WaitFor(TEvent::Counts, 1));
  // A copy of the events so far. Polls go on in the background, so the checks on order need a list
  // that does not grow under them; hence also "at least 3" (start, update, counts) and not exactly
  // 3.
  const std::vector<TEvent> events = first.Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].kind, TEvent::Start);
  EXPECT_EQ(events[1].kind, TEvent::Update);
  EXPECT_EQ(events[1].error, 0);
  const std::list<TelegraphItem>& added = events[1].record.added;
  ASSERT_EQ(added.size(), 15u);
  // The strict `>` lets neighbours with equal scores pass, so the order checked is newest first
  // with ties allowed.
  EXPECT_TRUE(std::is_sorted(added.begin(), added.end(), [](const TelegraphItem& a, const TelegraphItem& b) {
    return a.sort_score > b.sort_score;
  }));
  // The very first request has no position yet: `last_time` is 0 and 15 flashes are asked for.
  // Later polls also reach this route, so only the front entry is looked at.
  const QJsonObject first_query = Queries(kRoll).front();
  EXPECT_EQ(Param(first_query, "last_time"), "0");
  EXPECT_EQ(Param(first_query, "refresh_type"), "0");
  EXPECT_EQ(Param(first_query, "rn"), "15");
  const TEvent counts = first.Nth(TEvent::Counts, 0);
  ASSERT_EQ(counts.counts.size(), 15u);
  // Together with the size check above, this shows the counts cover the 15 delivered flashes and
  // no other id.
  for (const TelegraphItem& item : added) EXPECT_EQ(counts.counts.count(static_cast<unsigned long>(item.id)), 1u);

  // A late subscriber gets everything at once, on the caller's thread (a
  // poll may follow at once: the subscription's two events come first).
  TelegraphSubscriber late;
  GetTelegraphPublisher()->Subscribe(&late);
  const std::vector<TEvent> at_once = late.Events();
  EXPECT_GE(at_once.size(), 2u);
  // The guard keeps the indexing within range. With EXPECT instead of ASSERT the test goes on to
  // the Unsubscribe calls at its end, even when fewer than two events came.
  if (at_once.size() >= 2u) {
    EXPECT_EQ(at_once[0].kind, TEvent::Start);
    EXPECT_EQ(at_once[1].kind, TEvent::Update);
    EXPECT_EQ(at_once[1].record.added.size(), 15u);
  }
  // Counts the updates that carried all 15 flashes. Updates from polls that found nothing new have
  // an empty `added` and do not count. The condition binds before `?:`, so each event adds 1 or 0
  // to n.
  const auto wholeCaches = [&] {
    size_t n = 0;
    for (const TEvent& e : late.Events()) n += e.kind == TEvent::Update && e.record.added.size() == 15u ? 1 : 0;
    return n;
  };
  // Subscribing the same pointer again must not hand out the cache a second time: one whole-cache
  // update came from the first call, and the number has to stay at 1.
  GetTelegraphPublisher()->Subscribe(&late);  // once only
  EXPECT_EQ(wholeCaches(), 1u);

  GetTelegraphPublisher()->Unsubscribe(&late);
  GetTelegraphPublisher()->Unsubscribe(&first);
}

namespace {

// A publisher takes only the subscribers of its own record.
template <class Publisher, class Subscriber>
constexpr bool kTakes = std::is_invocable_v<decltype(&Publisher::Subscribe), Publisher&, Subscriber*>;
// Checked at compile time: each line holds only if the publisher's Subscribe accepts its own
// subscriber type and rejects the other's. Were Subscribe to take a common base or a `void*`, the
// negated half would stop the build.
static_assert(kTakes<ITelegraphPublisher, FlashSubscriber> && !kTakes<ITelegraphPublisher, DepthNewsSubscriber>);
static_assert(kTakes<IDepthPublisher, DepthNewsSubscriber> && !kTakes<IDepthPublisher, FlashSubscriber>);

}  // namespace

// Subscribers are called outside the publisher's locks: one may leave from
// inside its update, a poll's or the late subscription's own, and hears
// nothing more while the others go on.
TEST_F(TelegraphTest, ASubscriberMayUnsubscribeFromInsideItsUpdate) {
  ITelegraphPublisher* publisher = GetTelegraphPublisher();
  typedef LeavingSubscriber<ResponseTelegraphData, ITelegraphPublisher> Leaving;
  Leaving polled(publisher);
  publisher->Subscribe(&polled);
  // The first leaver gets its update from a poll, on the publisher's own schedule. The second one,
  // below, gets it inside Subscribe. The two cover both ways in which an update is delivered.
  ASSERT_TRUE(polled.WaitFor(TEvent::Update, 1));
  TelegraphSubscriber stays;
  publisher->Subscribe(&stays);
  Leaving late(publisher);
  publisher->Subscribe(&late);  // the whole cache at once, on this thread
  // No wait is needed: the cached flashes are delivered before Subscribe returns, and by then the
  // subscriber has already left.
  EXPECT_EQ(late.CountOf(TEvent::Update), 1u);
  // Two more updates for the one who stays show that polls go on after both others have left. Had
  // a leaver still been on the list, it would have heard these too and its count would be above 1.
  const size_t seen = stays.CountOf(TEvent::Update);
  ASSERT_TRUE(stays.WaitFor(TEvent::Counts, 1));
  ASSERT_TRUE(stays.WaitFor(TEvent::Update, seen + 2));
  for (Leaving* left : {&polled, &late}) {
    EXPECT_EQ(left->CountOf(TEvent::Update), 1u);
    // Counts follow the update of the same poll, so a subscriber that leaves during the update
    // must not hear even those.
    EXPECT_EQ(left->CountOf(TEvent::Counts), 0u);
  }
  publisher->Unsubscribe(&stays);
}

TEST_F(TelegraphTest, LiveChangesReachTheSubscriberWithinAPoll) {
  TelegraphSubscriber subscriber;
  GetTelegraphPublisher()->Subscribe(&subscriber);
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, 1));
  // Copied from the first load. The front flash will be edited and the second deleted, so the two
  // operations never touch the same id.
  const std::list<TelegraphItem> loaded = subscriber.Nth(TEvent::Update, 0).record.added;
  ASSERT_GE(loaded.size(), 3u);
  const int edited = loaded.front().id;
  const int deleted = std::next(loaded.begin())->id;

  // The service chooses the id of a new flash and returns it, and the wait below looks for that
  // id. The scripted entries name their own id, 9001, instead.
  const int added = Control("telegraph", QJsonObject{{"operation", "add"}, {"content", "新的电报"}}).value("id").toInt();
  Control("telegraph", QJsonObject{{"operation", "modify"}, {"id", edited}, {"content", "改过的电报"}});
  Control("telegraph", QJsonObject{{"operation", "del"}, {"id", deleted}});
  // One id added and modified within one page: delivered once, with the later text.
  Control("script", QJsonObject{{"stream", "roll"},
                                {"entries", QJsonArray{Op("add", 9001, -1, 1, 4000000000ull, "初稿"),
                                                       Op("modify", 9001, -1, 1, 4000000000ull, "定稿")}}});

  // The flags live outside the predicate because the four changes may be spread over several
  // polls. Each stays set once its change has been seen, and the wait ends when all four are true.
  bool seen_add = false, seen_modify = false, seen_del = false, seen_compacted = false;
  ASSERT_TRUE(subscriber.WaitForUpdate([&](const ResponseTelegraphData& r) {
    for (const TelegraphItem& item : r.added) {
      // The flag takes the result of the comparison, so a flash that arrives with the wrong text
      // leaves it false and the wait runs out.
      if (item.id == added) seen_add = item.content == L"新的电报";
      // An id both added and modified within a page must be merged: the final text in `added`, and
      // no entry in `modified` of the same record.
      if (item.id == 9001) seen_compacted = item.content == L"定稿" && !HasId(r.modified, 9001);
    }
    for (const TelegraphItem& item : r.modified) {
      if (item.id == edited) seen_modify = item.content == L"改过的电报";
    }
    if (HasRemoved(r.removed, deleted)) seen_del = true;
    return seen_add && seen_modify && seen_del && seen_compacted;
  }));

  // Across all deliveries, no id was added twice.
  std::set<int> ids;
  // `insert` returns false in `second` for an id already in the set, so a flash added by two
  // deliveries is reported with its id.
  for (const TEvent& e : subscriber.Events()) {
    if (e.kind != TEvent::Update) continue;
    for (const TelegraphItem& item : e.record.added) EXPECT_TRUE(ids.insert(item.id).second) << item.id;
  }
  GetTelegraphPublisher()->Unsubscribe(&subscriber);
}

TEST_F(TelegraphTest, AFlashShownAgainAndEditedInOnePollArrivesWithItsLatestText) {
  TelegraphSubscriber subscriber;
  GetTelegraphPublisher()->Subscribe(&subscriber);
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, 1));
  const TelegraphItem flash = *std::next(subscriber.Nth(TEvent::Update, 0).record.added.begin());
  const int id = flash.id;
  // The flash has to be seen as removed first. Otherwise the script below would show an id the
  // cache still holds, which is a different case.
  Control("telegraph", QJsonObject{{"operation", "hidden"}, {"id", id}});
  ASSERT_TRUE(subscriber.WaitForUpdate([&](const ResponseTelegraphData& r) { return HasRemoved(r.removed, id); }));
  // Updates up to here are counted so that the later wait can start past them. The first load
  // already had this id in `added` and would satisfy the condition at once.
  const size_t before = subscriber.CountOf(TEvent::Update);

  // Both operations in one page.
  Control("script", QJsonObject{{"stream", "roll"},
                                {"entries", QJsonArray{Op("show", id, -1, 1, flash.sort_score, "重发"),
                                                       Op("modify", id, -1, 1, flash.sort_score, "重发后改过")}}});
  ResponseTelegraphData back;
  ASSERT_TRUE(
      subscriber.WaitForUpdate([&](const ResponseTelegraphData& r) { return HasId(r.added, id); }, &back, before));
  // Only the entry with this id is compared, as the same delivery may carry other flashes.
  for (const TelegraphItem& item : back.added) {
    if (item.id == id) {
      EXPECT_EQ(item.content, L"重发后改过");
    }
  }
  GetTelegraphPublisher()->Unsubscribe(&subscriber);
}

TEST_F(TelegraphTest, NewFlashesAppearOverTime) {
  TelegraphSubscriber subscriber;
  GetTelegraphPublisher()->Subscribe(&subscriber);
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, 1));
  // A flash every 10 s of the service, scaled like the polls.
  Control("config", QJsonObject{{"period", 10}});
  // Taken from update number 0, so a flash that has appeared since the period was switched on
  // cannot become the reference.
  const TelegraphItem newest = subscriber.Nth(TEvent::Update, 0).record.added.front();
  ResponseTelegraphData fresh;
  // `front()` on an empty list is undefined, so `empty()` is tested first. Polls without news
  // deliver such empty lists.
  ASSERT_TRUE(subscriber.WaitForUpdate(
      [&](const ResponseTelegraphData& r) { return !r.added.empty() && r.added.front().id > newest.id; }, &fresh));
  // A new flash may carry the same score as the newest one loaded, so equality is accepted.
  EXPECT_GE(fresh.added.front().sort_score, newest.sort_score);
  Control("config", QJsonObject{{"period", 0}});
  GetTelegraphPublisher()->Unsubscribe(&subscriber);
}

TEST_F(TelegraphTest, AFullPageIsFollowedByTheNextPageInTheSamePoll) {
  // A page of 100 counts as full. With 150 new flashes and pages of 100, the first page is full,
  // so the remaining 50 are fetched in the same poll and one update brings 150. With pages of 99
  // the first is not full, the poll ends there and its update brings 99; the other 51 are left for
  // a later poll.
  struct Case {
    int page_size;
    size_t first_delivery;
  };
  for (const Case c : {Case{100, 150}, Case{99, 99}}) {
    Control("reset", QJsonObject());
    Control("config", QJsonObject{{"roll_page", c.page_size}});
    TelegraphSubscriber subscriber;
    GetTelegraphPublisher()->Subscribe(&subscriber);
    ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, 1));
    QJsonArray entries;
    // All 150 are published by one control call, so a poll cannot catch the batch half written. Id
    // 20000 is the first entry, which makes the wait below find the delivery of the first page.
    for (int i = 0; i < 150; ++i) entries.append(Op("add", 20000 + i, -1, 1, 4000000000ull + i, "批量"));
    Control("script", QJsonObject{{"stream", "roll"}, {"entries", entries}});
    ResponseTelegraphData first;
    ASSERT_TRUE(subscriber.WaitForUpdate([](const ResponseTelegraphData& r) { return HasId(r.added, 20000); }, &first));
    EXPECT_EQ(first.added.size(), c.first_delivery) << c.page_size;
    GetTelegraphPublisher()->Unsubscribe(&subscriber);
    // Each case needs a publisher without the cache and position of the case before. The
    // registries are reopened so that the next case can get publishers again, and draining lets
    // tasks of the old ones run out first.
    DestroyAllPublisher();
    base::testing::ReopenServiceRegistries();
    DrainTasks();
  }
}

TEST_F(TelegraphTest, AServerThatDoesNotMoveOnCannotHoldThePoll) {
  TelegraphSubscriber subscriber;
  GetTelegraphPublisher()->Subscribe(&subscriber);
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, 1));
  // From now on every answer is the same full page.
  QJsonArray list;
  // A hundred flashes make the page full, and all carry the same operation time, so asking again
  // from the last one brings the same page. This is the shape that would trap a loop which follows
  // full pages without checking for progress.
  for (int i = 0; i < 100; ++i) list.append(Op("add", 30000 + i, -1, 1, 100 + i, "", 4102444800000ull));
  ASSERT_TRUE(ReplyWith(kRoll, Answer(QJsonObject{{"list", list}}), 0));
  const size_t before = subscriber.CountOf(TEvent::Update);
  // Three more updates prove that polls still come to an end. A poll stuck on the repeating page
  // would deliver nothing, and this wait would run out.
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, before + 3));
  GetTelegraphPublisher()->Unsubscribe(&subscriber);
  // The publisher is taken down before requests and updates are compared, so no poll can add to
  // one number between the two readings.
  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
  DrainTasks();
  Service().ClearFaults(kRoll);
  // One request per delivered poll, one more for the first full page and at
  // most one for a poll cut short by the unsubscription: a poll that followed
  // the unmoving pages would ask on and on without delivering.
  EXPECT_LE(Service().RequestCount(kRoll), static_cast<int>(subscriber.CountOf(TEvent::Update) + 2));
  // The same hundred flashes came with every answer, yet each id may be handed out as added only
  // once.
  std::set<int> ids;
  for (const TEvent& e : subscriber.Events()) {
    if (e.kind != TEvent::Update) continue;
    for (const TelegraphItem& item : e.record.added) EXPECT_TRUE(ids.insert(item.id).second) << item.id;
  }
}

// One flash stamped far in the future neither freezes the stream nor becomes
// the position of later polls.
TEST_F(TelegraphTest, AFarFutureFlashDoesNotHoldBackLaterOnes) {
  TelegraphSubscriber subscriber;
  GetTelegraphPublisher()->Subscribe(&subscriber);
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, 1));
  // An ordinary flash takes the next operation time; later ones are stamped after it.
  const QJsonObject stamped =
      Control("script", QJsonObject{{"stream", "roll"}, {"entries", QJsonArray{Op("add", 9100, -1, 1, 100, "平常")}}});
  // JSON numbers are read as doubles. The far stamp of 4000000000000000 lies below 2 to the power
  // of 53, so it too passes through JSON without being rounded.
  const uint64_t now = static_cast<uint64_t>(stamped.value("operation_times").toArray().at(0).toDouble());
  const uint64_t far = 4000000000000000ull;
  Control("script", QJsonObject{{"stream", "roll"}, {"entries", QJsonArray{Op("add", 9101, -1, 1, 100, "远", far)}}});
  // The far flash must have been read before the next one is published. If both arrived in one
  // page, the test would not show whether the far stamp had become the position.
  ASSERT_TRUE(subscriber.WaitForUpdate([](const ResponseTelegraphData& r) { return HasId(r.added, 9101); }));
  // Stamped one past the ordinary flash and far below 9101. A publisher that took the highest
  // stamp seen as its position would ask from there and never be given this one.
  Control("script",
          QJsonObject{{"stream", "roll"}, {"entries", QJsonArray{Op("add", 9102, -1, 1, 100, "后来", now + 1)}}});
  EXPECT_TRUE(subscriber.WaitForUpdate([](const ResponseTelegraphData& r) { return HasId(r.added, 9102); }));
  GetTelegraphPublisher()->Unsubscribe(&subscriber);
  // Looks at the position sent by every poll, the ones before the far flash included: none may be
  // as late as the far stamp.
  for (const QJsonObject& query : Queries(kRoll)) {
    EXPECT_LT(std::stoull(Param(query, "last_time")), far) << Param(query, "last_time");
  }
}

// The service's clock steps back an hour while its roll keeps the stamps it
// gave: every operation, the whole page of those read before and the flashes
// added later, lies past the time it now answers.  After a run of cut
// replies the flashes added arrive, and each poll asks once.
TEST_F(TelegraphTest, AfterCutRepliesFlashesStampedPastAClockThatSteppedBackArriveOneRequestAPoll) {
  TelegraphSubscriber subscriber;
  GetTelegraphPublisher()->Subscribe(&subscriber);
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, 1));
  int last = 0;
  // 110 operations are more than one page of 100, so after the clock steps back a whole page of
  // operations already read lies past the service's time.
  for (int i = 0; i < 110; ++i) last = Control("telegraph", QJsonObject{{"operation", "add"}}).value("id").toInt();
  ASSERT_TRUE(subscriber.WaitForUpdate([&](const ResponseTelegraphData& r) { return HasId(r.added, last); }));
  std::string answer;
  ASSERT_EQ(Service().Http("POST", "/__control/clock", R"({"offset":-3600})", &answer), 200);
  // Five replies are cut short. Waiting for six further requests means the cut ones are used up
  // and polling has gone on before the new flashes are added.
  ASSERT_TRUE(Service().SetFault(kRoll, R"("body":"truncated","count":5)"));
  ASSERT_TRUE(Service().WaitForRequests(kRoll, Service().RequestCount(kRoll) + 6));

  std::set<int> fresh;
  for (int i = 0; i < 3; ++i) fresh.insert(Control("telegraph", QJsonObject{{"operation", "add"}}).value("id").toInt());
  // Collects the new ids across updates, since the three may arrive in different polls. Only ids
  // from `fresh` are inserted, so the two sets become equal exactly when all three have arrived.
  std::set<int> shown;
  ASSERT_TRUE(subscriber.WaitForUpdate([&](const ResponseTelegraphData& r) {
    for (const TelegraphItem& item : r.added) {
      if (fresh.count(item.id)) shown.insert(item.id);
    }
    return shown == fresh;
  })) << shown.size() << " of " << fresh.size();

  const size_t updates = subscriber.CountOf(TEvent::Update);
  const int requests = Service().RequestCount(kRoll);
  // Over 30 updates at most 31 requests may be made. A publisher that read the full page of old
  // operations again in each poll, and then asked for the next, would need about twice as many.
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, updates + 30));
  GetTelegraphPublisher()->Unsubscribe(&subscriber);
  // One request per delivered poll, and one more for a poll cut short by the
  // unsubscription.
  EXPECT_LE(Service().RequestCount(kRoll) - requests,
            static_cast<int>(subscriber.CountOf(TEvent::Update) - updates) + 1);
}

TEST_F(TelegraphTest, FailedPollsReportErrorThenCountsOfTheCache) {
  TelegraphSubscriber subscriber;
  GetTelegraphPublisher()->Subscribe(&subscriber);
  // The cache must hold its 15 flashes before the failures begin, as the counts checked below are
  // those of the cache.
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Counts, 1));
  ASSERT_TRUE(Service().SetFault(kRoll, R"("body":"drop","count":0)"));
  // The counts come from a request of their own: a slow answer may arrive
  // after the next poll's start, and an earlier poll's may still arrive
  // between a start and its update.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    const std::vector<TEvent> events = subscriber.Events();
    for (size_t i = 0; i < events.size(); ++i) {
      // Error 1 marks the update of a failed poll. Such an update must carry no changes at all,
      // whatever the cache holds.
      if (events[i].kind != TEvent::Update || events[i].error != 1) continue;
      const ResponseTelegraphData& r = events[i].record;
      EXPECT_TRUE(r.added.empty() && r.modified.empty() && r.removed.empty());
      size_t start = i;
      while (start > 0 && events[start - 1].kind == TEvent::Counts) --start;
      // Example: start, counts, update with error 1, counts. From index 2 the walk back skips the
      // late counts at 1 and finds the start at 0, so the sequence is accepted. If no start is
      // found there, the next failed update is tried.
      if (start == 0 || events[start - 1].kind != TEvent::Start) continue;
      // The search stops at the next update, so the counts accepted here arrived between this
      // failed update and the one after it.
      for (size_t j = i + 1; j < events.size() && events[j].kind != TEvent::Update; ++j) {
        if (events[j].kind == TEvent::Counts) {
          EXPECT_EQ(events[j].counts.size(), 15u);
          return true;
        }
      }
    }
    return false;
  }));
  GetTelegraphPublisher()->Unsubscribe(&subscriber);
  Service().ClearFaults(kRoll);
}

TEST_F(TelegraphTest, RefreshDuringAPollIsDropped) {
  // Long enough that the refreshes below come while the poll is under way.
  ASSERT_TRUE(Service().SetFault(kRoll, R"("delay_ms":1500,"count":1)"));
  TelegraphSubscriber subscriber;
  GetTelegraphPublisher()->Subscribe(&subscriber);
  // The refreshes must not be sent before the poll's request has reached the service. Any earlier,
  // they might themselves start the poll, and the test would not show that they are dropped.
  ASSERT_TRUE(Service().WaitForRequests(kRoll, 1));
  for (int i = 0; i < 3; ++i) GetTelegraphPublisher()->Refresh();
  DrainTasks();
  // Tasks have been drained, so a refresh that had been queued rather than dropped would show up
  // here as a second request or a second start.
  EXPECT_EQ(Service().RequestCount(kRoll), 1);
  EXPECT_EQ(subscriber.CountOf(TEvent::Start), 1u);
  // The delayed poll itself is not harmed by the dropped refreshes and still delivers its update.
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, 1));
  GetTelegraphPublisher()->Unsubscribe(&subscriber);
}

// Collects the pages handed to a callback together with their error codes. The mutex is there
// because answers may arrive on another thread while the test polls Count. The callback keeps a
// pointer to the sink, so the sink has to outlive its requests.
struct PageSink {
  std::mutex mutex;
  std::vector<std::pair<int, std::list<TelegraphItem>>> pages;
  TelegraphPageCallback Callback() {
    return [this](int error, std::list<TelegraphItem>* page) {
      std::lock_guard<std::mutex> lock(mutex);
      // The page is copied, and without a null check: the pointer has to be valid after a failure
      // too, when the test expects an empty list.
      pages.emplace_back(error, *page);
    };
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return pages.size();
  }
};

TEST_F(TelegraphTest, EarlierFlashesJoinTheCache) {
  TelegraphSubscriber subscriber;
  GetTelegraphPublisher()->Subscribe(&subscriber);
  ASSERT_TRUE(subscriber.WaitFor(TEvent::Update, 1));
  // The loaded flashes are ordered newest first, so the last one is the oldest shown and the place
  // where earlier flashes continue.
  const uint64_t oldest_shown = subscriber.Nth(TEvent::Update, 0).record.added.back().sort_score;

  PageSink sink;
  GetTelegraphPublisher()->RequestEarlierTelegraph(oldest_shown, sink.Callback());
  // A position of 0 means there is nothing to go back from, so this request asks for the newest
  // flashes like a first load, not for an earlier page.
  GetTelegraphPublisher()->RequestEarlierTelegraph(0, sink.Callback());
  ASSERT_TRUE(testsupport::WaitFor([&] { return sink.Count() == 2; }));
  const auto queries = Queries(kRoll);
  int earlier = 0, newest = 0;
  for (const QJsonObject& q : queries) {
    if (Param(q, "refresh_type") == "1") {
      ++earlier;
      EXPECT_EQ(Param(q, "rn"), "10");
      EXPECT_EQ(Param(q, "last_time"), std::to_string(oldest_shown));
    }
    if (Param(q, "last_time") == "0") ++newest;
  }
  EXPECT_EQ(earlier, 1);
  EXPECT_EQ(newest, 2);  // the first load and the earlier page asked from 0
  for (const auto& page : sink.pages) {
    EXPECT_EQ(page.first, 0);
    // The two answers may come in either order, so the pages are told apart by size: 10 for the
    // earlier page, 15 for the newest flashes.
    if (page.second.size() == 10u) {
      for (const TelegraphItem& item : page.second) EXPECT_LT(item.sort_score, oldest_shown);
    } else {
      EXPECT_EQ(page.second.size(), 15u);  // the newest again, cached or not
    }
  }
  TelegraphSubscriber late;
  GetTelegraphPublisher()->Subscribe(&late);
  ASSERT_EQ(late.CountOf(TEvent::Update), 1u);
  // 15 from the first load plus 10 earlier ones. The request from 0 returned flashes already in
  // the cache, so it adds nothing to the sum.
  EXPECT_EQ(late.Nth(TEvent::Update, 0).record.added.size(), 25u);
  GetTelegraphPublisher()->Unsubscribe(&late);
  GetTelegraphPublisher()->Unsubscribe(&subscriber);

  // Only one reply is dropped, and it must hit the request below. That is why both subscribers
  // have left by now: without them there are no polls to use up the fault.
  ASSERT_TRUE(Service().SetFault(kRoll, R"("body":"drop","count":1)"));
  GetTelegraphPublisher()->RequestEarlierTelegraph(1, sink.Callback());
  ASSERT_TRUE(testsupport::WaitFor([&] { return sink.Count() == 3; }));
  // A failure still calls back, once, with error 1 and an empty page, so a caller waiting for its
  // page is not left hanging.
  EXPECT_EQ(sink.pages[2].first, 1);
  EXPECT_TRUE(sink.pages[2].second.empty());
  EXPECT_EQ(CountInLog(L"TelegraphPublisher::RequestEarlierTelegraph Failed!"), 1);
}

// ---- depth ----

class DepthTest : public LiveNewsTest {
 protected:
  // Subscribes and runs the first fetch.
  ResponseDepthData FirstFetch(DepthSubscriber& subscriber) {
    // Subscribing alone fetches nothing here, unlike with the telegraph, so the refresh is needed.
    // Waiting for the counts, which follow the update, means the whole first fetch is done. The
    // subscriber has to be new, since its update number 0 is returned.
    GetDepthPublisher()->Subscribe(&subscriber);
    GetDepthPublisher()->Refresh();
    EXPECT_TRUE(subscriber.WaitFor(DEvent::Counts, 1));
    return subscriber.Nth(DEvent::Update, 0).record;
  }
  // Runs one more fetch; its record.
  ResponseDepthData Fetch(DepthSubscriber& subscriber, int* error = nullptr) {
    // Read before the refresh, so that it is also the index of the update to come. With one update
    // so far, n is 1, the wait is for 2 in all, and `Nth(…, 1)` is the new one. Draining
    // afterwards lets tasks still queued finish before the caller changes anything on the service.
    const size_t n = subscriber.CountOf(DEvent::Update);
    GetDepthPublisher()->Refresh();
    EXPECT_TRUE(subscriber.WaitFor(DEvent::Update, n + 1));
    DrainTasks();
    const DEvent e = subscriber.Nth(DEvent::Update, n);
    if (error) *error = e.error;
    return e.record;
  }
};

TEST_F(DepthTest, NothingWithoutASubscriberNothingAtSubscription) {
  GetDepthPublisher()->Refresh();
  DrainTasks();
  EXPECT_EQ(Service().RequestCount(kDepth), 0);
  DepthSubscriber subscriber;
  FirstFetch(subscriber);
  // A second subscriber hears nothing until the next fetch.
  DepthSubscriber late;
  GetDepthPublisher()->Subscribe(&late);
  EXPECT_TRUE(late.Events().empty());
  Fetch(subscriber);
  // The second subscriber missed the first fetch and is not given the cache, so its only update is
  // the one of the fetch just made.
  EXPECT_EQ(late.CountOf(DEvent::Update), 1u);
  GetDepthPublisher()->Unsubscribe(&late);
  GetDepthPublisher()->Unsubscribe(&subscriber);
}

TEST_F(DepthTest, ASubscriberMayUnsubscribeFromInsideItsUpdate) {
  LeavingSubscriber<ResponseDepthData, IDepthPublisher> leaving(GetDepthPublisher());
  // Subscribed before the first fetch and gone after that fetch's update, so it hears neither the
  // counts of the first fetch nor anything of the second, while the other subscriber gets both.
  GetDepthPublisher()->Subscribe(&leaving);
  DepthSubscriber stays;
  FirstFetch(stays);
  Fetch(stays);
  EXPECT_EQ(leaving.CountOf(DEvent::Update), 1u);
  EXPECT_EQ(leaving.CountOf(DEvent::Counts), 0u);
  GetDepthPublisher()->Unsubscribe(&stays);
}

TEST_F(DepthTest, FirstFetchDeliversBannersAndArticlesThenCounts) {
  DepthSubscriber subscriber;
  const ResponseDepthData first = FirstFetch(subscriber);
  EXPECT_EQ(subscriber.Events().front().kind, DEvent::Start);
  EXPECT_EQ(first.banners.size(), 3u);
  // 3 stickies and a page of 20 normal articles.
  ASSERT_EQ(first.added.size(), 23u);
  EXPECT_TRUE(std::is_sorted(first.added.begin(), first.added.end(),
                             [](const DepthArticleItem& a, const DepthArticleItem& b) {
                               return a.sort_score > b.sort_score;
                             }));
  // There is nothing to update on the first fetch, so no modifications are asked for.
  EXPECT_EQ(Service().RequestCount(kInform), 0);
  const QJsonObject query = Queries(kDepth).front();
  EXPECT_EQ(Param(query, "refresh_type"), "0");
  EXPECT_EQ(Param(query, "last_is_stickies"), "1");
  // Counts: the 3 stickies first, then the 12 newest normal articles.
  std::vector<unsigned long> expected;
  // Two passes over the list, because the order of the ids matters: the request is compared as one
  // comma-separated string. The cap of 15 leaves room for 12 normal articles after the 3 stickies.
  for (const DepthArticleItem& a : first.added) {
    if (a.is_top) expected.push_back(a.id);
  }
  for (const DepthArticleItem& a : first.added) {
    if (!a.is_top && expected.size() < 15) expected.push_back(a.id);
  }
  const std::string ids = Param(Queries("/pc/information/get_count_by_ids").front(), "ids");
  std::string want;
  for (unsigned long id : expected) want += (want.empty() ? "" : ",") + std::to_string(id);
  EXPECT_EQ(ids, want);
  GetDepthPublisher()->Unsubscribe(&subscriber);
}

TEST_F(DepthTest, LiveChangesAreMergedAndReported) {
  DepthSubscriber subscriber;
  const ResponseDepthData first = FirstFetch(subscriber);
  std::vector<DepthArticleItem> stickies, normals;
  // The conditional picks which of the two vectors to append to. Order is kept, so `normals[0]` is
  // the newest normal article.
  for (const DepthArticleItem& a : first.added) (a.is_top ? stickies : normals).push_back(a);
  // Three are needed: number 0 gives the position of the modification request, number 1 is edited
  // and number 2 deleted.
  ASSERT_GE(normals.size(), 3u);
  ASSERT_FALSE(stickies.empty());

  const long long created =
      Control("article", QJsonObject{{"operation", "add"}, {"title", "新深度"}}).value("id").toInt();
  Control("article", QJsonObject{{"operation", "modify"}, {"id", static_cast<int>(normals[1].id)}, {"title", "改过"}});
  Control("article", QJsonObject{{"operation", "del"}, {"id", static_cast<int>(normals[2].id)}});
  Control("article", QJsonObject{{"operation", "modify"}, {"id", static_cast<int>(stickies[0].id)}, {"is_top", 0}});

  const ResponseDepthData second = Fetch(subscriber);
  const QJsonObject inform = Queries(kInform).front();
  // The position is the score of the newest normal article, not of a sticky, times 1000: a score
  // of 1700000000 is sent as 1700000000000. The first fetch made no such request, so the front
  // entry belongs to the second fetch.
  EXPECT_EQ(Param(inform, "last_time"), std::to_string(normals[0].sort_score * 1000));
  EXPECT_EQ(Param(inform, "time"), "0");

  EXPECT_TRUE(HasId(second.added, created));
  // In place: only reported as modified.
  EXPECT_TRUE(HasId(second.modified, normals[1].id));
  EXPECT_FALSE(HasId(second.added, normals[1].id));
  EXPECT_FALSE(HasRemoved(second.removed, static_cast<long long>(normals[1].id)));
  EXPECT_TRUE(HasRemoved(second.removed, static_cast<long long>(normals[2].id)));
  // A sticky turned normal: removed, added and modified.
  EXPECT_TRUE(HasRemoved(second.removed, static_cast<long long>(stickies[0].id)));
  EXPECT_TRUE(HasId(second.added, stickies[0].id));
  EXPECT_TRUE(HasId(second.modified, stickies[0].id));
  EXPECT_TRUE(second.banners.empty());  // unchanged banners are not sent again

  // Nothing new: the next fetch reports nothing.
  const ResponseDepthData third = Fetch(subscriber);
  EXPECT_TRUE(third.added.empty() && third.modified.empty() && third.removed.empty());
  GetDepthPublisher()->Unsubscribe(&subscriber);
}

TEST_F(DepthTest, ArticlesShownAndEditedBetweenFetchesArriveWithTheirLatestTitle) {
  DepthSubscriber subscriber;
  const ResponseDepthData first = FirstFetch(subscriber);
  std::vector<DepthArticleItem> normals;
  for (const DepthArticleItem& a : first.added) {
    if (!a.is_top) normals.push_back(a);
  }
  ASSERT_GE(normals.size(), 3u);
  const int hidden = static_cast<int>(normals[1].id);
  // The article must have left the cache before the script shows it again, so a fetch is made in
  // between and the removal checked.
  Control("article", QJsonObject{{"operation", "hidden"}, {"id", hidden}});
  ASSERT_TRUE(HasRemoved(Fetch(subscriber).removed, hidden));

  // In one page: the hidden article is shown again and edited, a new one
  // (newer than any loaded) is published and edited, and another new one
  // appears in the stream only through its edit.
  const int created = 900001;
  const int edited_only = 900002;
  // `value()` returns a copy of the nested object, so the type is added to that copy, which is
  // then put back into the entry. Without the second insert the change would be lost.
  auto article = [](const char* op, int id, uint64_t score, const char* title) {
    QJsonObject entry = Op(op, id, 2, 1, score, title);
    QJsonObject info = entry.value("info").toObject();
    info.insert("type", 2);
    entry.insert("info", info);
    return entry;
  };
  const uint64_t newest = normals[0].sort_score + 100;
  Control("script", QJsonObject{{"stream", "inform"},
                                {"entries", QJsonArray{article("show", hidden, normals[1].sort_score, "旧"),
                                                       article("show", created, newest, "初稿"),
                                                       article("modify", hidden, normals[1].sort_score, "重新发布"),
                                                       article("modify", created, newest, "定稿"),
                                                       article("modify", edited_only, newest + 1, "改过")}}});

  const ResponseDepthData back = Fetch(subscriber);
  // Indexing the map with an id that did not arrive creates an empty title, so a missing article
  // fails the comparison instead of raising an error.
  std::map<int, std::wstring> titles;
  for (const DepthArticleItem& a : back.added) titles[static_cast<int>(a.id)] = a.title;
  EXPECT_EQ(titles[hidden], L"重新发布");
  EXPECT_EQ(titles[created], L"定稿");
  EXPECT_EQ(titles[edited_only], L"改过");
  // Exactly three: no article is added twice for its two operations, and nothing else slips in.
  EXPECT_EQ(back.added.size(), 3u);
  GetDepthPublisher()->Unsubscribe(&subscriber);
}

TEST_F(DepthTest, AFailedFetchKeepsTheBanners) {
  DepthSubscriber subscriber;
  EXPECT_EQ(FirstFetch(subscriber).banners.size(), 3u);
  // Only the next reply is dropped, so the fetch after the failed one succeeds and shows whether
  // the kept banners are compared with the new answer.
  ASSERT_TRUE(Service().SetFault(kDepth, R"("body":"drop","count":1)"));
  int error = 0;
  const ResponseDepthData failed = Fetch(subscriber, &error);
  EXPECT_EQ(error, 1);
  EXPECT_TRUE(failed.banners.empty());
  // The carousel was kept, so the same banners are not news.
  EXPECT_TRUE(Fetch(subscriber).banners.empty());
  // One banner of three changes: all three are delivered.
  Control("config", QJsonObject{{"banners", QJsonArray{QJsonObject{{"title", "焦点图 1"},
                                                                   {"img", "http://127.0.0.1/pic/banner_1.png"},
                                                                   {"jump", "http://127.0.0.1/banner/1"}},
                                                       QJsonObject{{"title", "新焦点"}},
                                                       QJsonObject{{"title", "焦点图 3"},
                                                                   {"img", "http://127.0.0.1/pic/banner_3.png"},
                                                                   {"jump", "http://127.0.0.1/banner/3"}}}}});
  const ResponseDepthData changed = Fetch(subscriber);
  ASSERT_EQ(changed.banners.size(), 3u);
  EXPECT_EQ(std::next(changed.banners.begin())->title, L"新焦点");
  GetDepthPublisher()->Unsubscribe(&subscriber);
}

TEST_F(DepthTest, AFailedModificationPageIsLoggedWithoutTheToken) {
  pattern::CSingleton<UrlHelper>::GetInstance()->SetToken("tok-secret-4711");
  DepthSubscriber subscriber;
  FirstFetch(subscriber);
  // The first modification request is made by the second fetch, so this fault hits the fetch below
  // and leaves its article list alone.
  ASSERT_TRUE(Service().SetFault(kInform, R"("body":"drop","count":1)"));
  int error = -1;
  Fetch(subscriber, &error);
  EXPECT_EQ(error, 0);  // the article list itself came through
  // The helper is a singleton shared by the tests, so the token is taken out again before any
  // check.
  pattern::CSingleton<UrlHelper>::GetInstance()->SetToken("");
  // Finding the logged line first gives the next check its meaning: the address was written to the
  // log, and the token is still not in it.
  EXPECT_EQ(CountInLog(L"DepthPublisher::RequestInformModify Failed: url = http://127.0.0.1:"), 1);
  EXPECT_EQ(LogText().find(L"tok-secret-4711"), std::wstring::npos);
  GetDepthPublisher()->Unsubscribe(&subscriber);
}

TEST_F(DepthTest, FullInformModifyPagesAreFollowedByTheNextPage) {
  // One article gets 100 titles, v0 to v99. With pages of 100 the first page is full, so a second
  // request follows, and the last title read is v99. With pages of 99 the first is not full, one
  // request is made, and it ends at v98.
  for (int page_size : {100, 99}) {
    Control("reset", QJsonObject());
    Control("config", QJsonObject{{"inform_page", page_size}});
    DepthSubscriber subscriber;
    const ResponseDepthData first = FirstFetch(subscriber);
    const DepthArticleItem article = first.added.back();
    QJsonArray entries;
    for (int i = 0; i < 100; ++i) {
      QJsonObject entry = Op("modify", static_cast<int>(article.id), 2, 1, article.sort_score, "");
      QJsonObject info = entry.value("info").toObject();
      info.insert("title", QString("v%1").arg(i));
      entry.insert("info", info);
      entries.append(entry);
    }
    Control("script", QJsonObject{{"stream", "inform"}, {"entries", entries}});
    const ResponseDepthData second = Fetch(subscriber);
    EXPECT_EQ(Service().RequestCount(kInform), page_size == 100 ? 2 : 1) << page_size;
    // However many edits were read, the article is reported once, with the last title.
    ASSERT_EQ(second.modified.size(), 1u);
    EXPECT_EQ(second.modified.front().title, page_size == 100 ? L"v99" : L"v98");
    GetDepthPublisher()->Unsubscribe(&subscriber);
    DestroyAllPublisher();
    base::testing::ReopenServiceRegistries();
    DrainTasks();
    // The second case expects one request where the first made two, so the service has to count
    // from nothing again, and the publishers must be new as well.
    Service().Reset();
  }
}

TEST_F(DepthTest, EarlierArticles) {
  DepthSubscriber subscriber;
  GetDepthPublisher()->Subscribe(&subscriber);
  // An empty cache: an empty answer at once, and a full fetch.
  std::vector<size_t> pages;
  std::mutex mutex;
  DepthPageCallback callback = [&](std::list<DepthArticleItem>* page) {
    std::lock_guard<std::mutex> lock(mutex);
    pages.push_back(page->size());
  };
  GetDepthPublisher()->RequestEarlierDepth(callback);
  // Checked without waiting: with an empty cache the empty page is handed over inside the call, on
  // this thread. The full fetch it starts is what brings the update below.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], 0u);
  ASSERT_TRUE(subscriber.WaitFor(DEvent::Update, 1));
  const ResponseDepthData first = subscriber.Nth(DEvent::Update, 0).record;
  // The minimum runs over all loaded articles, stickies included, and starts at the largest value
  // so that the first article replaces it.
  uint64_t oldest = UINT64_MAX;
  for (const DepthArticleItem& a : first.added) oldest = std::min(oldest, a.sort_score);

  GetDepthPublisher()->RequestEarlierDepth(callback);
  ASSERT_TRUE(testsupport::WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return pages.size() == 2;
  }));
  EXPECT_EQ(pages[1], 20u);
  const QJsonObject query = Queries(kDepth).back();
  EXPECT_EQ(Param(query, "refresh_type"), "1");
  EXPECT_EQ(Param(query, "last_time"), std::to_string(oldest));
  EXPECT_EQ(Param(query, "last_is_stickies"), "0");

  // A page repeating a cached article hands out only the new ones.
  const DepthArticleItem cached = first.added.back();
  // One article from the cache and one unknown, both in the same answer. The caller should get
  // only the second, so the page has 1 entry although the answer had 2.
  QJsonObject repeated{{"type", 2}, {"id", static_cast<int>(cached.id)}, {"sort_score", 1000.0}};
  QJsonObject unseen{{"type", 2}, {"id", 123456}, {"sort_score", 999.0}, {"title", "更早"}};
  ASSERT_TRUE(ReplyWith(kDepth, Answer(QJsonObject{{"list", QJsonArray{repeated, unseen}}})));
  std::list<DepthArticleItem> page;
  GetDepthPublisher()->RequestEarlierDepth([&](std::list<DepthArticleItem>* p) {
    std::lock_guard<std::mutex> lock(mutex);
    page = *p;
    pages.push_back(p->size());
  });
  ASSERT_TRUE(testsupport::WaitFor([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return pages.size() == 3;
  }));
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page.front().id, 123456u);

  // Without a callback nothing is asked.
  const int before = Service().RequestCount(kDepth);
  // An empty callback is accepted, but there is nobody to give the page to, so the request count
  // has to stay as it was.
  GetDepthPublisher()->RequestEarlierDepth(DepthPageCallback());
  DrainTasks();
  EXPECT_EQ(Service().RequestCount(kDepth), before);
  GetDepthPublisher()->Unsubscribe(&subscriber);
}

TEST_F(DepthTest, EarlierPagesAfterStickiesContinueBelowTheLastPage) {
  // Only an old sticky is loaded: the first earlier page brings the newest
  // normal articles, whatever their scores, and the next page goes on below
  // that page's last article.
  const QJsonObject sticky{{"type", 2}, {"id", 5}, {"is_top", 1}, {"sort_score", 1000.0}};
  ASSERT_TRUE(ReplyWith(kDepth, Answer(QJsonObject{{"list", QJsonArray{sticky}}})));
  DepthSubscriber subscriber;
  FirstFetch(subscriber);
  std::mutex mutex;
  std::vector<std::list<DepthArticleItem>> pages;
  DepthPageCallback callback = [&](std::list<DepthArticleItem>* page) {
    std::lock_guard<std::mutex> lock(mutex);
    pages.push_back(*page);
  };
  // One request at a time: the second takes its position from the last article of the first page,
  // so that page must have arrived before it is asked for.
  for (size_t n = 1; n <= 2; ++n) {
    GetDepthPublisher()->RequestEarlierDepth(callback);
    ASSERT_TRUE(testsupport::WaitFor([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return pages.size() == n;
    }));
  }
  const std::vector<QJsonObject> queries = Queries(kDepth);
  ASSERT_EQ(queries.size(), 3u);
  // The score sent is the sticky's, and the flag of 1 marks it as such. On the next request the
  // flag is 0 and the score is that of a normal article.
  EXPECT_EQ(Param(queries[1], "last_time"), "1000");
  EXPECT_EQ(Param(queries[1], "last_is_stickies"), "1");
  ASSERT_EQ(pages[0].size(), 20u);
  EXPECT_EQ(Param(queries[2], "last_time"), std::to_string(pages[0].back().sort_score));
  EXPECT_EQ(Param(queries[2], "last_is_stickies"), "0");
  ASSERT_EQ(pages[1].size(), 20u);  // the other 20 of the 40 normal articles
  EXPECT_LT(pages[1].front().sort_score, pages[0].back().sort_score);
  GetDepthPublisher()->Unsubscribe(&subscriber);
}

// ---- exclusive columns ----

class ExclusiveTest : public LiveNewsTest {};

// Keeps each result with the column it was reported for. Values are copied in under the mutex, and
// WaitFor accepts more than n results, so an extra call has to be caught by a separate check of
// Count.
template <class T>
struct Sink {
  std::mutex mutex;
  std::vector<std::pair<unsigned int, T>> results;
  void Add(unsigned int column, const T& value) {
    std::lock_guard<std::mutex> lock(mutex);
    results.emplace_back(column, value);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return results.size();
  }
  bool WaitFor(size_t n) {
    return testsupport::WaitFor([&] { return Count() >= n; });
  }
};

TEST_F(ExclusiveTest, ColumnListAndItsFailure) {
  Sink<std::list<ExclusiveColumn>> sink;
  // The column list belongs to no single column, so 0 merely fills the sink's column field.
  ExclusiveColumnListCallback callback = [&](std::list<ExclusiveColumn>* columns) { sink.Add(0, *columns); };
  GetExclusivePublisher()->RequestColumnList(callback);
  ASSERT_TRUE(sink.WaitFor(1));
  ASSERT_EQ(sink.results[0].second.size(), 3u);
  EXPECT_EQ(sink.results[0].second.front().column_id, 1u);
  EXPECT_FALSE(sink.results[0].second.front().title.empty());

  ASSERT_TRUE(Service().SetFault(kColumns, R"("body":"drop","count":1)"));
  GetExclusivePublisher()->RequestColumnList(callback);
  ASSERT_TRUE(sink.WaitFor(2));
  // The wait above would also pass with more than two results. Draining and counting again shows
  // that the failure called back once only.
  DrainTasks();
  EXPECT_EQ(sink.Count(), 2u);
  EXPECT_TRUE(sink.results[1].second.empty());
  EXPECT_EQ(CountInLog(L"ExclusivePublisher::RequestColumnList Code fail"), 1);
}

TEST_F(ExclusiveTest, ArticlePagesAndLaterChangesOfAColumn) {
  const unsigned int column = 2;
  Sink<std::list<ExclusiveColumnArticle>> pages;
  ExclusiveArticleListCallback on_page = [&](unsigned int c, std::list<ExclusiveColumnArticle>* page) {
    pages.Add(c, *page);
  };
  Sink<ExclusiveArticleListOperation> ops;
  ExclusiveOperationCallback on_op = [&](unsigned int c, ExclusiveArticleListOperation* op) { ops.Add(c, *op); };

  GetExclusivePublisher()->RequestArticleList(column, on_page);
  ASSERT_TRUE(pages.WaitFor(1));
  const std::list<ExclusiveColumnArticle> first = pages.results[0].second;
  EXPECT_EQ(pages.results[0].first, column);
  ASSERT_EQ(first.size(), 15u);
  EXPECT_EQ(Param(Queries(kColumnArticles).front(), "rn"), "15");

  GetExclusivePublisher()->RequestEarlierArticleList(column, first.back().sort_score, on_page);
  ASSERT_TRUE(pages.WaitFor(2));
  ASSERT_EQ(pages.results[1].second.size(), 10u);
  for (const ExclusiveColumnArticle& a : pages.results[1].second) EXPECT_LT(a.sort_score, first.back().sort_score);
  const QJsonObject earlier = Queries(kColumnArticles).back();
  EXPECT_EQ(Param(earlier, "refresh_type"), "1");
  EXPECT_EQ(Param(earlier, "rn"), "10");

  // Changes on the server: a new article, an edit, a withdrawal, and an
  // article of another column.
  const ExclusiveColumnArticle edited = *std::next(first.begin());
  const ExclusiveColumnArticle withdrawn = *std::next(first.begin(), 2);
  const int created = Control("article", QJsonObject{{"operation", "add"}, {"column_id", static_cast<int>(column)},
                                                     {"type", 3}, {"title", "新专栏文章"}})
                          .value("id")
                          .toInt();
  Control("article", QJsonObject{{"operation", "modify"}, {"id", static_cast<int>(edited.id)}, {"title", "改版"}});
  Control("article", QJsonObject{{"operation", "del"}, {"id", static_cast<int>(withdrawn.id)}});
  // A change in another column, which must not turn up in this column's answer: exactly one added
  // article is expected below.
  Control("article", QJsonObject{{"operation", "add"}, {"column_id", 3}, {"title", "别的专栏"}});

  GetExclusivePublisher()->RequestArticleListOperation(column, on_op);
  ASSERT_TRUE(ops.WaitFor(1));
  const ExclusiveArticleListOperation op = ops.results[0].second;
  EXPECT_EQ(ops.results[0].first, column);
  ASSERT_EQ(op.added.size(), 1u);
  EXPECT_EQ(static_cast<int>(op.added.front().id), created);
  ASSERT_EQ(op.modified.size(), 1u);
  EXPECT_EQ(op.modified.front().id, edited.id);
  EXPECT_EQ(op.modified.front().title, L"改版");
  EXPECT_EQ(op.removed, std::list<unsigned long>({withdrawn.id}));
  // The newest loaded article gives the position, its score times 1000, just as for the depth
  // articles.
  EXPECT_EQ(Param(Queries(kInform).front(), "last_time"), std::to_string(first.front().sort_score * 1000));

  // Asked again, nothing has changed.
  GetExclusivePublisher()->RequestArticleListOperation(column, on_op);
  ASSERT_TRUE(ops.WaitFor(2));
  const ExclusiveArticleListOperation again = ops.results[1].second;
  EXPECT_TRUE(again.added.empty() && again.modified.empty() && again.removed.empty());
}

TEST_F(ExclusiveTest, AnArticleShownAgainAndEditedReturnsWithItsLatestTitle) {
  const unsigned int column = 1;
  Sink<std::list<ExclusiveColumnArticle>> pages;
  GetExclusivePublisher()->RequestArticleList(
      column, [&](unsigned int c, std::list<ExclusiveColumnArticle>* page) { pages.Add(c, *page); });
  ASSERT_TRUE(pages.WaitFor(1));
  ASSERT_GE(pages.results[0].second.size(), 3u);
  const int id = static_cast<int>(std::next(pages.results[0].second.begin())->id);

  Sink<ExclusiveArticleListOperation> ops;
  ExclusiveOperationCallback on_op = [&](unsigned int c, ExclusiveArticleListOperation* op) { ops.Add(c, *op); };
  // The removal is fetched on its own first. The later call then starts from a cache without this
  // article, so its return has to be reported as added.
  Control("article", QJsonObject{{"operation", "hidden"}, {"id", id}});
  GetExclusivePublisher()->RequestArticleListOperation(column, on_op);
  ASSERT_TRUE(ops.WaitFor(1));
  EXPECT_EQ(ops.results[0].second.removed, std::list<unsigned long>({static_cast<unsigned long>(id)}));

  Control("article", QJsonObject{{"operation", "show"}, {"id", id}});
  Control("article", QJsonObject{{"operation", "modify"}, {"id", id}, {"title", "重新发布"}});
  GetExclusivePublisher()->RequestArticleListOperation(column, on_op);
  ASSERT_TRUE(ops.WaitFor(2));
  const ExclusiveArticleListOperation back = ops.results[1].second;
  // Shown and then edited between two calls: one entry in `added` with the edited title, and no
  // trace of the earlier removal.
  ASSERT_EQ(back.added.size(), 1u);
  EXPECT_EQ(static_cast<int>(back.added.front().id), id);
  EXPECT_EQ(back.added.front().title, L"重新发布");
  EXPECT_TRUE(back.removed.empty());
}

TEST_F(ExclusiveTest, AnUnloadedColumnAsksForChangesFromNow) {
  Sink<ExclusiveArticleListOperation> ops;
  // Read before anything is asked, from the same machine's clock as the publisher's, so the time
  // the publisher sends cannot be smaller. A position of 0 would fail the check at the end.
  const uint64_t before_ms = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  Control("article", QJsonObject{{"operation", "add"}, {"column_id", 1}});
  GetExclusivePublisher()->RequestArticleListOperation(
      1, [&](unsigned int c, ExclusiveArticleListOperation* op) { ops.Add(c, *op); });
  ASSERT_TRUE(ops.WaitFor(1));
  // With no articles loaded there is nothing to compare changes with, so the call answers with
  // empty lists even though an article was just added to the column.
  EXPECT_TRUE(ops.results[0].second.added.empty());
  EXPECT_TRUE(ops.results[0].second.modified.empty());
  const uint64_t asked = std::stoull(Param(Queries(kInform).front(), "last_time"));
  EXPECT_GE(asked, before_ms);
}

// ---- teardown ----

TEST_F(LiveNewsTest, TeardownWhileRequestsAreInFlightCallsNobodyLate) {
  TelegraphSubscriber flashes;
  GetTelegraphPublisher()->Subscribe(&flashes);
  ASSERT_TRUE(flashes.WaitFor(TEvent::Counts, 1));
  DepthSubscriber articles;
  GetDepthPublisher()->Subscribe(&articles);
  GetDepthPublisher()->Refresh();
  ASSERT_TRUE(articles.WaitFor(DEvent::Counts, 1));

  // Every answer from now on is late: a depth fetch, an earlier depth page,
  // an earlier telegraph page and a column operation are all under way.  The
  // delay outlasts a slow machine's start of all four; an answer that still
  // comes before the teardown is not late.
  for (const char* path : {kRoll, kDepth, kColumnArticles}) {
    ASSERT_TRUE(Service().SetFault(path, R"("delay_ms":1500,"count":0)"));
  }
  // Both routes have been used already, so the waits below are relative to these counts. The
  // column route has not been asked before, so 1 is enough for it.
  const int roll = Service().RequestCount(kRoll);
  const int depth = Service().RequestCount(kDepth);
  std::atomic<bool> torn_down{false};
  std::atomic<int> late{0};
  // Counts only calls made once teardown is complete. Answers may arrive on other threads, which
  // is why both variables are atomic.
  auto answered = [&] {
    if (torn_down) ++late;
  };
  GetDepthPublisher()->Refresh();
  GetDepthPublisher()->RequestEarlierDepth([&](std::list<DepthArticleItem>*) { answered(); });
  GetTelegraphPublisher()->RequestEarlierTelegraph(1, [&](int, std::list<TelegraphItem>*) { answered(); });
  GetExclusivePublisher()->RequestArticleListOperation(
      1, [&](unsigned int, ExclusiveArticleListOperation*) { answered(); });
  // Two more depth requests: the refresh and the earlier page. Teardown must not begin before all
  // four requests are under way, or there would be no late answers to test.
  ASSERT_TRUE(Service().WaitForRequests(kDepth, depth + 2));
  ASSERT_TRUE(Service().WaitForRequests(kRoll, roll + 1));
  ASSERT_TRUE(Service().WaitForRequests(kColumnArticles, 1));

  DestroyAllPublisher();
  base::testing::ReopenServiceRegistries();
  // Set only after the publishers are gone, so a callback that runs during the teardown itself is
  // not counted as late. The event counts are likewise read after it.
  torn_down = true;
  const size_t flash_events = flashes.Events().size();
  const size_t article_events = articles.Events().size();
  DrainTasks();  // the late answers arrive and find their publishers gone
  // The callbacks refer to variables of this function, so the late answers are drained above,
  // before the function can return. The faults are then lifted, as a count of 0 keeps them in
  // force until cleared.
  Service().ClearFaults();
  EXPECT_EQ(late.load(), 0);
  EXPECT_EQ(flashes.Events().size(), flash_events);
  EXPECT_EQ(articles.Events().size(), article_events);
}

}  // namespace

QUORVANE_TEST_ENVIRONMENT(new newstest::ServiceEnvironment);
