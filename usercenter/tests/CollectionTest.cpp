// Article collections against the local service: add, remove, and the list:
// every type the service gives, ten entries of a page, one request a page.
#include "ListsTestSupport.h"
#include "testsupport/TestEnvironment.h"

using namespace usertest;

namespace {

// Exercises adding, removing and listing collections, checking both what the caller receives and
// what the service recorded of the request. The fixture's Add, Remove and List block until the
// asynchronous call has answered. Lists come newest first and are paged by time: 0 asks for the
// first page, and the time of the last entry received asks for the one after it. The lists are
// emptied before each test, and entries then come from Add, from Seed or from a scripted reply.
QUORVANE_TEST_ENVIRONMENT(new Environment);

typedef Result<AccessError> Done;
typedef Result<AccessError, std::vector<CollectionItem>> Page;

class Collections : public AccountLists {
 protected:
  void SetUp() override {
    AccountLists::SetUp();
    // Fetched anew for each test, once the base set-up has signed in and emptied the lists. The
    // fixture does not delete it.
    collections_ = GetUserCollection();
  }
  AccessError Add(unsigned long article) {
    Done done;
    collections_->Add(article, done.Callback());
    EXPECT_TRUE(done.Wait());
    return std::get<0>(done.Get());
  }
  AccessError Remove(unsigned long article) {
    Done done;
    collections_->Remove(article, done.Callback());
    EXPECT_TRUE(done.Wait());
    return std::get<0>(done.Get());
  }
  // A test that leaves out the error pointer sees only the items, so a failed call then looks like
  // an empty list.
  std::vector<CollectionItem> List(unsigned long uid, unsigned long long time, AccessError* error = nullptr) {
    Page page;
    collections_->GetList(uid, time, page.Callback());
    EXPECT_TRUE(page.Wait());
    if (error) *error = std::get<0>(page.Get());
    return std::get<1>(page.Get());
  }
  static std::vector<uint32_t> Articles(const std::vector<CollectionItem>& items) {
    std::vector<uint32_t> ids;
    for (const CollectionItem& i : items) ids.push_back(i.articleid);
    return ids;
  }
  // Control entries for the signed-in user.
  void Seed(const QJsonArray& entries) {
    const QJsonObject body{{"uid", static_cast<double>(kUser)}, {"entries", entries}};
    // A failing ASSERT leaves only Seed itself; the calling test runs on, though it is marked as
    // failed.
    ASSERT_EQ(200, Control("/__control/collections", QJsonDocument(body).toJson().toStdString()));
  }
  // The article number serves as both id and articleid. Ids and time are sent as text and the type
  // as a number, the forms the client is expected to read.
  static QJsonObject Entry(int type, const QString& time, int article) {
    return QJsonObject{{"id", QString::number(article)}, {"articleid", QString::number(article)},
                       {"type", type}, {"time", time}, {"title", "t"}};
  }

  IUserCollection* collections_ = nullptr;
};

// Article kinds follow the id: 5k -> -1, 5k+1 -> 0, 5k+2 -> 1, 5k+3 -> 2.
TEST_F(Collections, AddRemoveAndListEveryKind) {
  for (unsigned long article : {1ul, 2ul, 3ul, 5ul}) EXPECT_EQ(0, Add(article).code) << article;
  // Article 1 is already in the list, and the service's code for that reaches the caller.
  EXPECT_EQ(40030, Add(1).code);

  AccessError error;
  const std::vector<CollectionItem> items = List(0, 0, &error);
  EXPECT_EQ(0, error.code);
  EXPECT_EQ(L"", error.message);
  EXPECT_EQ((std::vector<uint32_t>{5, 3, 2, 1}), Articles(items));  // newest first, every kind
  ASSERT_EQ(4u, items.size());
  // By the rule above, article 5 is 5*1 and so of kind -1, article 3 is 5*0+3 and so of kind 2,
  // and article 2 is of kind 1.
  EXPECT_EQ(-1, items[0].type);
  EXPECT_EQ(2, items[1].type);
  EXPECT_EQ(1, items[2].type);
  EXPECT_EQ(L"文章 3", items[1].title);
  EXPECT_EQ(900003u, items[1].id);
  EXPECT_EQ(1700000003ull, items[1].ctime);
  EXPECT_GT(items[0].time, items[1].time);

  const QJsonObject request = Requests("/pc/collection/get_collection").back();
  // List was called with uid 0, which goes out as the signed-in user's uid.
  EXPECT_EQ("100002", Query(request, "uid"));
  EXPECT_EQ("0", Query(request, "time"));
  // Twenty entries are asked for, though at most ten are handed over.
  EXPECT_EQ("20", Query(request, "rn"));
  EXPECT_EQ("0", Query(request, "refresh_type"));
  EXPECT_EQ("100002", Query(Requests("/pc/collection/add_collection").back(), "uid"));

  EXPECT_EQ(0, Remove(3).code);
  const AccessError again = Remove(3);
  EXPECT_EQ(40031, again.code);
  EXPECT_EQ(L"没有收藏这篇文章", again.message);
  EXPECT_EQ((std::vector<uint32_t>{5, 2, 1}), Articles(List(0, 0)));
  // Another user's list by uid.
  EXPECT_TRUE(List(kWithPicture, 0).empty());
  EXPECT_EQ("100001", Query(Requests("/pc/collection/get_collection").back(), "uid"));
}

TEST_F(Collections, DeliversTenOfEachPageAndTheNextPageFollowsTheTenth) {
  std::vector<uint32_t> added;
  for (int i = 0; i < 25; ++i) {
    const uint32_t article = 5 * i + 1;  // kind 0
    ASSERT_EQ(0, Add(article).code);
    // Inserting at the front keeps this list newest first, like the replies: 121, 116, and so on
    // down to 1.
    added.insert(added.begin(), article);
  }
  const std::vector<CollectionItem> first = List(0, 0);
  EXPECT_EQ(std::vector<uint32_t>(added.begin(), added.begin() + 10), Articles(first));
  // The cursor is the time of the tenth entry delivered, not of the last one the service sent. The
  // first page holds articles 121 to 76, so the second must start at 71 and end at 26; a cursor
  // from the twentieth entry would lose those ten.
  const std::vector<CollectionItem> second = List(0, first.back().time);
  EXPECT_EQ(std::vector<uint32_t>(added.begin() + 10, added.begin() + 20), Articles(second));
  const QJsonObject request = Requests("/pc/collection/get_collection").back();
  EXPECT_EQ(std::to_string(first.back().time), Query(request, "time"));
  // A time other than 0 turns refresh_type from 0 into 1.
  EXPECT_EQ("1", Query(request, "refresh_type"));
}

// A page of types the client has no look of its own for is delivered as it
// came (the first ten), with one request.
TEST_F(Collections, APageOfAnyTypeIsDeliveredWithOneRequest) {
  QJsonArray entries;
  entries.append(Entry(7, "101", 6));
  QJsonObject untyped = Entry(0, "100", 8);
  untyped.remove("type");  // no kind counts as 0
  untyped.insert("id", 8);  // a number, not a text: reads 0
  untyped.insert("is_del", 1);
  entries.append(untyped);
  // Times 99 down to 80 place these twenty behind the two special entries, so the tenth item
  // delivered is the eighth of them, article 1007.
  for (int i = 0; i < 20; ++i) entries.append(Entry(1, QString::number(99 - i), 1000 + i));
  Seed(entries);

  Page page;
  collections_->GetList(0, 0, page.Callback());
  ASSERT_TRUE(page.Wait());
  // The callback must run exactly once.
  EXPECT_EQ(1u, page.Count());
  const std::vector<CollectionItem> items = std::get<1>(page.Get());
  ASSERT_EQ(10u, items.size());
  EXPECT_EQ(6u, items[0].articleid);
  EXPECT_EQ(7, items[0].type);
  EXPECT_EQ(8u, items[1].articleid);
  EXPECT_EQ(0u, items[1].id);
  EXPECT_EQ(0, items[1].type);
  EXPECT_TRUE(items[1].is_del);
  EXPECT_EQ(1, items[2].type);
  EXPECT_EQ(1007u, items[9].articleid);
  EXPECT_EQ(1, Service().RequestCount("/pc/collection/get_collection"));
}

// A page whose cursor cannot move on is still delivered, and nothing more is
// asked for.
TEST_F(Collections, APageWhoseCursorStandsStillIsDelivered) {
  struct Case {
    const char* name;
    std::string reply;
    unsigned long long time;
  };
  const Case cases[] = {
      {"no number", R"({"errno":0,"data":[{"type":1,"time":"soon","articleid":"4"}]})", 0},
      {"same cursor", R"({"errno":0,"data":[{"type":1,"time":"500","articleid":"4"}]})", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the request count afresh; otherwise the second case would also count the first one's
    // request.
    ASSERT_TRUE(Service().Reset());
    // With a count of 0 the reply stays in place, so a client that wrongly went on paging would
    // keep getting this page and show up in the request count.
    ASSERT_TRUE(ReplyRaw("/pc/collection/get_collection", c.reply, 0));
    AccessError error;
    EXPECT_EQ((std::vector<uint32_t>{4}), Articles(List(0, c.time, &error)));
    EXPECT_EQ(0, error.code);
    EXPECT_EQ(1, Service().RequestCount("/pc/collection/get_collection"));
  }
}

TEST_F(Collections, FailuresReachTheCaller) {
  struct Case {
    const char* name;
    std::string fault;
    int code;
    std::wstring message;
    std::wstring log;
  };
  // A lost connection and an unreadable body both give code -1 and differ only in message and log
  // line; an error from the service passes through with its own code and text.
  const Case cases[] = {
      {"transport", R"("body":"drop")", -1, kNetworkText, L"UserCollection::Add failed."},
      {"not json", R"("body":"malformed")", -1, kServerText, L"UserCollection::Add Json Parse Error Code: "},
      {"errno", R"("errno":7,"errmsg":"不行")", 7, L"不行", L"UserCollection::Add Response Error Code: 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count limits the fault to one request, so each case meets only its own.
    ASSERT_TRUE(Service().SetFault("/pc/collection/add_collection", c.fault + R"(,"count":1)"));
    const AccessError error = Add(11);
    EXPECT_EQ(c.code, error.code);
    EXPECT_EQ(c.message, error.message);
    EXPECT_NE(std::wstring::npos, LogText().find(c.log));
  }
  ASSERT_TRUE(Service().SetFault("/pc/collection/get_collection", R"("body":"drop","count":1)"));
  AccessError error;
  EXPECT_TRUE(List(0, 0, &error).empty());
  EXPECT_EQ(kNetworkText, error.message);
  EXPECT_NE(std::wstring::npos, LogText().find(L"UserCollection::GetList failed."));
}

}  // namespace
