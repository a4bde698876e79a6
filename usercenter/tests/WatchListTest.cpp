// The account's watch-list against the local service: fetch, add at the top,
// remove, reorder, message 1005 on the GUI thread, the server's list kept
// whole while the local list was never loaded, sends tried again until they
// land, and the last change sent at quit.
#include <atomic>

#include "ListsTestSupport.h"
#include "base/ServiceRegistry.h"
#include "base/TestHooks.h"

using namespace usertest;

namespace {

typedef std::vector<std::wstring> Symbols;

class SymbolRecorder : public IUserOptionalStock::Observer {
 public:
  void OnUpdate(const Symbols& symbols) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(symbols);
  }
  std::vector<Symbols> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<Symbols> calls_;
};

class WatchList : public AccountLists {
 protected:
  void SetUp() override {
    AccountLists::SetUp();
    base::DispatcherInstance().Register<OptionalStockMessage>(
        boost::function<void(OptionalStockMessage*)>([this](OptionalStockMessage* m) {
          std::lock_guard<std::mutex> lock(mutex_);
          announced_.emplace_back(m->GetOperation(), m->GetSymbol());
        }),
        this);
    list_ = static_cast<CUserOptionalStock*>(GetUserOptionalStock());
  }
  void TearDown() override {
    DetachUserOptionalStock(&observer_);
    base::DispatcherInstance().Unregister(OptionalStockMessage::kType, this);
    AccountLists::TearDown();
  }
  void SetServerList(const QJsonArray& stock) {
    const QJsonObject body{{"uid", static_cast<double>(kUser)}, {"stock", stock}};
    ASSERT_EQ(200, Control("/__control/optional", QJsonDocument(body).toJson().toStdString()));
  }
  QJsonArray ServerList() {
    std::string body;
    Service().Http("GET", "/__control/optional?uid=" + std::to_string(kUser), "", &body);
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("data").toObject().value("stock").toArray();
  }
  bool WaitForServerList(const QJsonArray& expected) {
    return testsupport::QtWaitFor([&] { return ServerList() == expected; });
  }
  AccessError Fetch() {
    Result<AccessError> done;
    list_->FetchStockSymbols(done.Callback());
    EXPECT_TRUE(done.Wait());
    return std::get<0>(done.Get());
  }
  std::vector<std::pair<int, std::wstring>> Announced() {
    std::lock_guard<std::mutex> lock(mutex_);
    return announced_;
  }
  bool WaitForAnnounced(std::size_t n) {
    return testsupport::QtWaitFor([&] { return Announced().size() >= n; });
  }
  int Updates() { return Service().RequestCount("/api.php/v1/optional/update"); }
  std::string LastSent() { return Query(Requests("/api.php/v1/optional/update").back(), "stock"); }

  CUserOptionalStock* list_ = nullptr;
  SymbolRecorder observer_;
  std::mutex mutex_;
  std::vector<std::pair<int, std::wstring>> announced_;
};

TEST_F(WatchList, FetchAddAtTheTopRemoveAndAnnounce) {
  SetServerList({"sh600000", "sh000001"});
  list_->Attach(&observer_);
  EXPECT_TRUE(observer_.Calls().empty());  // nothing to hand over yet
  EXPECT_EQ(0, Fetch().code);
  EXPECT_TRUE(list_->IsLoaded());
  ASSERT_EQ(1u, observer_.Calls().size());
  EXPECT_EQ((Symbols{L"sh600000", L"sh000001"}), observer_.Calls()[0]);
  list_->Attach(&observer_);
  list_->Attach(nullptr);
  EXPECT_EQ(1u, observer_.Calls().size());

  list_->AddStockSymbol(L"sz000001");
  const Symbols added{L"sz000001", L"sh600000", L"sh000001"};
  EXPECT_EQ(added, observer_.Calls().back());  // before the call returns
  EXPECT_TRUE(WaitForServerList({"sz000001", "sh600000", "sh000001"}));
  EXPECT_EQ(R"(["sz000001","sh600000","sh000001"])", LastSent());
  ASSERT_TRUE(WaitForAnnounced(1));
  EXPECT_EQ(std::make_pair(0, std::wstring(L"sz000001")), Announced()[0]);

  list_->RemoveStockSymbol(L"sh600000");
  EXPECT_EQ((Symbols{L"sz000001", L"sh000001"}), observer_.Calls().back());
  EXPECT_TRUE(WaitForServerList({"sz000001", "sh000001"}));
  ASSERT_TRUE(WaitForAnnounced(2));
  EXPECT_EQ(std::make_pair(1, std::wstring(L"sh600000")), Announced()[1]);
  EXPECT_NE(std::wstring::npos, LogText().find(L"Remove Stock Is: sh600000"));
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return LogText().find(L"Update Stock Count Is: 2") != std::wstring::npos; }));

  EXPECT_TRUE(list_->IsOptionalStock(L"sz000001"));
  EXPECT_FALSE(list_->IsOptionalStock(L"SZ000001"));
  // Present or absent: nothing is sent, told or announced.
  const int updates = Updates();
  const std::size_t calls = observer_.Calls().size();
  list_->AddStockSymbol(L"sz000001");
  list_->RemoveStockSymbol(L"sh600000");
  EXPECT_EQ(calls, observer_.Calls().size());
  EXPECT_EQ(updates, Updates());
  list_->Detach(&observer_);
}

TEST_F(WatchList, ReorderingSendsTheWholeListAndAnnouncesNothing) {
  SetServerList({"sh600000", "sz000001", "sh600000"});
  list_->Attach(&observer_);
  ASSERT_EQ(0, Fetch().code);
  EXPECT_EQ((Symbols{L"sh600000", L"sz000001", L"sh600000"}), observer_.Calls().back());  // kept as fetched
  list_->RemoveStockSymbol(L"sh600000");
  EXPECT_EQ((Symbols{L"sz000001", L"sh600000"}), observer_.Calls().back());
  list_->UpdateStockSymbols({L"sh600000", L"sz000001"});
  EXPECT_EQ((Symbols{L"sh600000", L"sz000001"}), observer_.Calls().back());
  EXPECT_TRUE(WaitForServerList({"sh600000", "sz000001"}));
  ASSERT_TRUE(WaitForAnnounced(1));
  // Only the remove is announced; a message of the reorder would come after it.
  list_->RemoveStockSymbol(L"sz000001");
  ASSERT_TRUE(WaitForAnnounced(2));
  EXPECT_EQ(1, Announced()[1].first);
  EXPECT_EQ(L"sz000001", Announced()[1].second);
  list_->Detach(&observer_);
}

// Symbols reach the list (and so the JSON sent) only in a known form.
TEST_F(WatchList, OnlySymbolsOfAKnownFormAreAccepted) {
  ASSERT_EQ(0, Fetch().code);
  for (const std::wstring& bad : {std::wstring(L"sh\"]}&x"), std::wstring(L""), std::wstring(L"xx600000"),
                                 std::wstring(L"sh6000001"), std::wstring(L"sh60000\u00e90"),
                                 std::wstring(L"sh600000\0x", 10)}) {
    list_->AddStockSymbol(bad);
    EXPECT_FALSE(list_->IsOptionalStock(bad));
  }
  EXPECT_EQ(0, Updates());
  list_->UpdateStockSymbols({L"sh600000", L"sh\",\"x", L"bk100001", L"sz399001"});
  ASSERT_TRUE(Service().WaitForRequests("/api.php/v1/optional/update", 1));
  EXPECT_EQ(R"(["sh600000","bk100001","sz399001"])", LastSent());
}

TEST_F(WatchList, FetchedListsSkipEmptyAndNonTextElements) {
  list_->Attach(&observer_);
  ASSERT_TRUE(ReplyRaw("/api.php/v1/optional/get_list",
                       R"({"errno":0,"data":{"stock":["sh600000",5,"",null,{"a":1},"sz000001"]}})"));
  ASSERT_EQ(0, Fetch().code);
  EXPECT_EQ((Symbols{L"sh600000", L"sz000001"}), observer_.Calls().back());
  // A successful reply without "stock" empties the list and tells the observers.
  ASSERT_TRUE(ReplyRaw("/api.php/v1/optional/get_list", R"({"errno":0,"data":{}})"));
  ASSERT_EQ(0, Fetch().code);
  EXPECT_TRUE(observer_.Calls().back().empty());
  list_->Detach(&observer_);
}

// After a failed fetch the local list does not stand for the server's: a
// change is kept until a fetch succeeds and then goes onto the server's list.
TEST_F(WatchList, AFailedFetchLeavesTheServersListWhole) {
  SetServerList({"sh600000", "sz000002"});
  ASSERT_TRUE(Service().SetFault("/api.php/v1/optional/get_list", R"("body":"drop","count":0)"));
  list_->Attach(&observer_);
  const AccessError failed = Fetch();
  EXPECT_EQ(-1, failed.code);
  EXPECT_EQ(kNetworkText, failed.message);
  EXPECT_FALSE(list_->IsLoaded());

  list_->AddStockSymbol(L"sz000001");  // starts a fetch, which fails too
  EXPECT_EQ((Symbols{L"sz000001"}), observer_.Calls().back());
  ASSERT_TRUE(WaitForAnnounced(1));  // the local change is announced as usual
  ASSERT_TRUE(Service().WaitForRequests("/api.php/v1/optional/get_list", 2));
  list_->UpdateStockSymbols({L"sh000001", L"sz000001"});
  base::TaskManagerInstance().RevokeAllTasks(false);  // the fetches under way have failed
  EXPECT_FALSE(list_->IsLoaded());
  EXPECT_EQ(0, Updates());
  EXPECT_EQ((QJsonArray{"sh600000", "sz000002"}), ServerList());
  ASSERT_TRUE(Service().ClearFaults("/api.php/v1/optional/get_list"));

  // The next successful fetch replays the changes onto the server's list.
  ASSERT_EQ(0, Fetch().code);
  const Symbols merged{L"sh000001", L"sz000001", L"sh600000", L"sz000002"};
  EXPECT_EQ(merged, observer_.Calls().back());
  EXPECT_TRUE(WaitForServerList({"sh000001", "sz000001", "sh600000", "sz000002"}));
  EXPECT_EQ(1, Updates());
  list_->Detach(&observer_);
}

TEST_F(WatchList, ARefusedUpdateKeepsTheChangeAndIsOnlyLogged) {
  ASSERT_EQ(0, Fetch().code);
  ASSERT_TRUE(Service().SetFault("/api.php/v1/optional/update", R"("errno":12,"count":1)"));
  list_->AddStockSymbol(L"sh600000");
  ASSERT_TRUE(WaitForAnnounced(1));
  EXPECT_TRUE(list_->IsOptionalStock(L"sh600000"));
  ASSERT_TRUE(testsupport::QtWaitFor(
      [&] { return LogText().find(L"UserOptionalStock::UpdateStockSymbols Response Error Code: 12") != std::wstring::npos; }));
}

// A send that does not land goes again, with a growing pause, until it does.
TEST_F(WatchList, AFailedSendIsTriedAgainUntilItLands) {
  const struct {
    const char* name;
    const char* fault;
    const wchar_t* symbol;
  } cases[] = {{"dropped", R"("body":"drop")", L"sz000001"},
               {"refused", R"("errno":12)", L"sz000002"},
               {"unreadable", R"("body":"malformed")", L"sz000003"},
               {"empty", R"("body":"empty")", L"sz000004"}};
  SetServerList({"sh600000"});
  ASSERT_EQ(0, Fetch().code);
  QJsonArray expected{"sh600000"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Service().SetFault("/api.php/v1/optional/update", std::string(c.fault) + R"(,"count":0)"));
    const int before = Updates();
    list_->AddStockSymbol(c.symbol);
    ASSERT_TRUE(Service().WaitForRequests("/api.php/v1/optional/update", before + 3));  // first send and two more
    ASSERT_TRUE(Service().ClearFaults("/api.php/v1/optional/update"));
    expected.prepend(QString::fromStdWString(c.symbol));
    EXPECT_TRUE(WaitForServerList(expected));
  }
  EXPECT_NE(std::wstring::npos, LogText().find(L"UserOptionalStock::UpdateStockSymbols again in 1000 ms"));
  EXPECT_NE(std::wstring::npos, LogText().find(L"UserOptionalStock::UpdateStockSymbols again in 2000 ms"));
}

// Changes made while the service is away: the last list lands once it is
// back, never an older one after it.
TEST_F(WatchList, ChangesMadeWhileTheServiceIsAwayLandAsTheLastList) {
  SetServerList({"sh600000", "sz000002"});
  ASSERT_EQ(0, Fetch().code);
  ASSERT_TRUE(Service().SetFault("/api.php/v1/optional/update", R"("body":"drop","count":0)"));
  list_->AddStockSymbol(L"sz000001");
  ASSERT_TRUE(Service().WaitForRequests("/api.php/v1/optional/update", 1));
  list_->RemoveStockSymbol(L"sz000002");
  list_->UpdateStockSymbols({L"sh600000", L"sz000001"});
  ASSERT_TRUE(Service().WaitForRequests("/api.php/v1/optional/update", 3));
  EXPECT_EQ((QJsonArray{"sh600000", "sz000002"}), ServerList());
  ASSERT_TRUE(Service().ClearFaults("/api.php/v1/optional/update"));
  EXPECT_TRUE(WaitForServerList({"sh600000", "sz000001"}));
  EXPECT_EQ(R"(["sh600000","sz000001"])", LastSent());
}

// At quit the last change goes out before transfers end: sent again when it
// has not landed (also while a send of it is still under way), and nothing
// is sent when it has.  (After a failure a retry may land it first.)
TEST_F(WatchList, TheLastChangeIsSentBeforeQuit) {
  const struct {
    const char* name;
    const char* fault;  // of the first send
    int least, most;    // sends made by the quit
  } cases[] = {{"landed", nullptr, 0, 0}, {"failed", R"("body":"drop","count":0)", 0, 1},
               {"under way", R"("hold":true,"count":1)", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Service().Reset());
    list_ = static_cast<CUserOptionalStock*>(GetUserOptionalStock());
    SetServerList({"sh600000"});
    ASSERT_EQ(0, Fetch().code);
    if (c.fault) {
      ASSERT_TRUE(Service().SetFault("/api.php/v1/optional/update", c.fault));
    }
    list_->AddStockSymbol(L"sz000001");
    ASSERT_TRUE(Service().WaitForRequests("/api.php/v1/optional/update", 1));
    if (c.fault) {
      ASSERT_TRUE(Service().ClearFaults("/api.php/v1/optional/update"));
    } else {
      ASSERT_TRUE(WaitForServerList({"sz000001", "sh600000"}));
    }
    const int before = Updates();
    SendUserOptionalStockBeforeQuit(std::chrono::seconds(2));
    EXPECT_EQ((QJsonArray{"sz000001", "sh600000"}), ServerList());  // landed before the call returned
    EXPECT_LE(before + c.least, Updates());
    EXPECT_GE(before + c.most, Updates());
    ASSERT_TRUE(Service().Release());
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
    base::TaskManagerInstance().RevokeAllTasks(false);  // the teardown's send has arrived
    SignIn(kUser);
  }
}

// The teardown sends the list once more, but only a loaded one.
TEST_F(WatchList, TeardownSendsOnlyALoadedList) {
  struct Case {
    const char* name;
    bool loaded;
  };
  for (const Case c : {Case{"loaded", true}, Case{"never loaded", false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Service().Reset());
    list_ = static_cast<CUserOptionalStock*>(GetUserOptionalStock());
    if (!c.loaded) {
      ASSERT_TRUE(Service().SetFault("/api.php/v1/optional/get_list", R"("body":"drop","count":0)"));
    }
    SetServerList({"sz000002"});
    Fetch();
    ASSERT_EQ(c.loaded, list_->IsLoaded());
    list_->AddStockSymbol(L"sh600000");
    const int before = c.loaded ? 1 : 0;
    ASSERT_TRUE(Service().WaitForRequests("/api.php/v1/optional/get_list", c.loaded ? 1 : 2));
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
    EXPECT_FALSE(usercenter::OptionalStockExists());
    base::TaskManagerInstance().RevokeAllTasks(false);  // every send started has arrived
    EXPECT_EQ(before + (c.loaded ? 1 : 0), Updates());
    EXPECT_EQ(c.loaded ? (QJsonArray{"sh600000", "sz000002"}) : (QJsonArray{"sz000002"}), ServerList());
    SignIn(kUser);
  }
}

// Observers are called outside the list's locks: one that detaches from
// inside its update (the market's watch-list quotes leaving) neither
// deadlocks nor hears the next change, and the others still do.
TEST_F(WatchList, AnObserverMayDetachFromInsideItsUpdate) {
  struct Leaving : IUserOptionalStock::Observer {
    explicit Leaving(CUserOptionalStock* l) : list(l) {}
    void OnUpdate(const Symbols&) override {
      ++calls;
      list->Detach(this);
    }
    CUserOptionalStock* list;
    std::atomic<int> calls{0};
  };
  SetServerList({"sh600000"});
  Leaving on_attach(list_), on_change(list_);
  list_->Attach(&on_change);  // nothing to hand over yet
  EXPECT_EQ(0, on_change.calls.load());
  ASSERT_EQ(0, Fetch().code);  // told of the fetched list
  EXPECT_EQ(1, on_change.calls.load());
  list_->Attach(&on_attach);  // the loaded list is handed over at once
  EXPECT_EQ(1, on_attach.calls.load());
  list_->Attach(&observer_);
  list_->AddStockSymbol(L"sz000001");
  list_->RemoveStockSymbol(L"sh600000");
  EXPECT_EQ(1, on_attach.calls.load());
  EXPECT_EQ(1, on_change.calls.load());
  ASSERT_FALSE(observer_.Calls().empty());
  EXPECT_EQ((Symbols{L"sz000001"}), observer_.Calls().back());
  list_->Detach(&observer_);
}

TEST_F(WatchList, DetachingAfterTeardownCreatesNothing) {
  list_->Attach(&observer_);
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
  DetachUserOptionalStock(&observer_);
  EXPECT_FALSE(usercenter::OptionalStockExists());
  SignIn(kUser);
}

}  // namespace
