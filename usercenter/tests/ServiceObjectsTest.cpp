// The service objects, their teardown, and how every operation maps the
// ways a request can end to the caller's AccessError.
#include <atomic>
#include <fstream>
#include <thread>

#include "UserCenterTestSupport.h"
#include "base/ServiceRegistry.h"
#include "base/TestHooks.h"
#include "testsupport/TestEnvironment.h"

namespace usertest {
namespace {

QUORVANE_TEST_ENVIRONMENT(new Environment);

// Teardown must tolerate having nothing to destroy and being called again, both before an object
// exists and after one has been destroyed.
TEST(ServiceObjects, TeardownBeforeAnyFactoryAndTwiceDoesNothing) {
  DestroyUserCenter();
  DestroyUserCenter();
  // Teardown leaves the factories closed and returning null. Without this call GetUserCenter would
  // give no object, here or in any test that runs later in the process.
  base::testing::ReopenServiceRegistries();
  IUserCenter* centre = GetUserCenter();
  ASSERT_NE(nullptr, centre);
  EXPECT_EQ(centre, GetUserCenter());
  DestroyUserCenter();
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
}

// The pointers taken first are compared with those of later calls to show that a factory does not
// create a second object. After the teardown they are not used again, since the objects behind
// them are gone.
TEST(ServiceObjects, EachFactoryKeepsItsObjectUntilTeardown) {
  IUserCollection* collection = GetUserCollection();
  IUserComment* comment = GetUserComment();
  IUserOptionalStock* stocks = GetUserOptionalStock();
  IMessageCenter* messages = GetMessageCenter();
  for (IUserCollection* p : {GetUserCollection(), GetUserCollection()}) EXPECT_EQ(collection, p);
  EXPECT_EQ(comment, GetUserComment());
  EXPECT_EQ(stocks, GetUserOptionalStock());
  EXPECT_EQ(messages, GetMessageCenter());
  ASSERT_NE(nullptr, messages->GetSystemMessageSubject());
  ASSERT_NE(nullptr, messages->GetCommentMessageSubject());
  DestroyUserCenter();
  // Closed after teardown: no factory brings an object back.
  EXPECT_EQ(nullptr, GetUserCenter());
  EXPECT_EQ(nullptr, GetUserCollection());
  EXPECT_EQ(nullptr, GetUserComment());
  EXPECT_EQ(nullptr, GetUserOptionalStock());
  EXPECT_EQ(nullptr, GetMessageCenter());
  base::testing::ReopenServiceRegistries();

  // A fresh object once reopened: its state starts anew.
  CUserCenter* centre = static_cast<CUserCenter*>(GetUserCenter());
  // Leaves a mark in the object's state. A zero uid after the next teardown then proves a new
  // object, which comparing addresses could not, because the allocator may hand out the same
  // address again.
  centre->StoreSignedInUser(77, L"a");
  EXPECT_EQ(77u, centre->GetUid());
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
  EXPECT_EQ(0u, GetUserCenter()->GetUid());
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
  // The request builder is a separate singleton with its own uid, so it is put back by hand
  // instead of relying on the teardown of the user centre.
  CUserRequestBuilder::GetInstance()->SetUid(0);
}

// The user centre's constructor reaches the message centre through its
// factory; racing first calls of both factories neither deadlock nor make two.
TEST(ServiceObjects, FirstCallsFromManyThreadsShareOneObjectEach) {
  constexpr int kThreads = 8;
  // Sized in advance so that each thread writes just its own element and the vectors need no lock.
  std::vector<IMessageCenter*> centres(kThreads);
  std::vector<IUserCollection*> collections(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop changes it while the threads run; the rest
    // is shared by reference and outlives them through the join.
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      centres[i] = GetMessageCenter();
      collections[i] = GetUserCollection();
    });
  }
  // Released once all the threads exist, so that their first factory calls fall close together
  // instead of one after another.
  go = true;
  IUserCenter* user = GetUserCenter();  // on the GUI thread, as the program does
  // The results are read after the join, which makes the threads' writes visible here.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(centres[0], centres[i]);
    EXPECT_EQ(collections[0], collections[i]);
  }
  EXPECT_EQ(centres[0], GetMessageCenter());
  EXPECT_EQ(user, GetUserCenter());
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
}

// The system-message subject hands its list to an observer that attaches
// with the notify flag, once; the user centre attached itself.
TEST(ServiceObjects, MessageSubjectsNotifyOnAttachOnce) {
  // Records the number of calls and the last value of the initial flag, which is what tells a
  // notification caused by attaching from a later change.
  struct Probe : ISystemMessageObserver {
    int calls = 0;
    bool initial = false;
    void OnUpdate(const std::list<SystemMessage>&, bool init) override {
      ++calls;
      initial = init;
    }
  } probe;
  ISystemMessageSubject* subject = GetMessageCenter()->GetSystemMessageSubject();
  subject->Attach(&probe, true);
  // The observer is already attached, so this call must not deliver the list again; the count
  // stays at 1.
  subject->Attach(&probe, true);
  EXPECT_EQ(1, probe.calls);
  EXPECT_TRUE(probe.initial);
  // Detaching first makes the next Attach a new one, so the unchanged count there is due to the
  // false flag and not to the duplicate check above.
  subject->Detach(&probe);
  subject->Attach(&probe, false);
  EXPECT_EQ(1, probe.calls);
  // The probe lives on this test's stack and must leave the subject before it goes out of scope.
  subject->Detach(&probe);
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
}

// Every operation, however its request ends.
class Operations : public SignedIn {
 protected:
  // One uniform shape for operations whose callbacks differ: start reduces the answer to its
  // AccessError, and path is what the tests use to script faults and count requests. That lets a
  // test loop over the operations without knowing their result types.
  struct Operation {
    const char* name;
    std::string path;
    std::function<void(const std::function<void(AccessError)>&)> start;
  };

  // The wrappers that receive a record also expect it to be empty, so they suit requests that fail
  // or are not sent; a successful answer with data would trip those checks. They hold a plain
  // pointer to the centre and must not be started after its teardown.
  std::vector<Operation> All() {
    const std::string picture = testsupport::TestHome() + "/card.png";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before an upload reads it.
    std::ofstream(picture) << "picture bytes";
    CUserCenter* c = centre_;
    return {
        {"RequestUserDetail", "/pc/user_detail/information",
         [c](const std::function<void(AccessError)>& done) {
           // The completion is copied into the callback because the answer arrives after start has
           // returned.
           c->RequestUserDetail(0, [done](AccessError e, UserDetail d) {
             EXPECT_EQ(L"", d.uname);  // a default record on failure
             done(e);
           });
         }},
        {"ModifyUserDetail", "/pc/user_detail/modify",
         [c](const std::function<void(AccessError)>& done) {
           UserDetail d;
           d.uname = L"x";
           c->ModifyUserDetail(d, done);
         }},
        {"RequestAuthenticatedInfo", "/pc/authenticate/info",
         [c](const std::function<void(AccessError)>& done) {
           c->RequestAuthenticatedInfo(0, [done](AccessError e, UserAuthenticationInfo i) {
             EXPECT_EQ(L"", i.realname);
             done(e);
           });
         }},
        {"ApplyAuthentication", "/pc/authenticate/apply",
         [c](const std::function<void(AccessError)>& done) {
           UserAuthenticationInfo i;
           i.realname = L"张三";
           i.card = L"http://127.0.0.1:1/card.png";
           c->ApplyAuthentication(i, done);
         }},
        {"RequestSysAuthConfig", "/pc/authenticate/config",
         [c](const std::function<void(AccessError)>& done) {
           c->RequestSysAuthConfig([done](AccessError e, AuthenticationConfig cfg) {
             EXPECT_TRUE(cfg.plate.empty());
             done(e);
           });
         }},
        {"UploadImage", "/pc/upload",
         [c, picture](const std::function<void(AccessError)>& done) {
           const std::wstring file(picture.begin(), picture.end());
           c->UploadImage(file.c_str(), L"card", [done](AccessError e, std::wstring url) {
             EXPECT_EQ(L"", url);
             done(e);
           });
         }},
    };
  }
};

// Six operations times six faults give 36 requests. A non-zero errno such as 5 passes through with
// the server's message, or with kServerText when there is none. Errno -1 is treated like a
// transport failure: the server's own text gives way to kNetworkText. A body that is not JSON also
// gives -1, but with kServerText.
TEST_F(Operations, EveryWayARequestEndsReachesTheCaller) {
  struct Fault {
    const char* name;
    // A fragment of JSON members without braces, so that the count can be appended: "status":500
    // becomes "status":500,"count":1.
    std::string members;  // of the fault script step
    int code;
    std::wstring message;
  } faults[] = {
      {"errno with errmsg", R"("errno":5,"errmsg":"坏了")", 5, L"坏了"},
      {"errno without errmsg", R"("raw":"{\"errno\":7}")", 7, kServerText},
      {"errno -1", R"("raw":"{\"errno\":-1,\"errmsg\":\"server text\"}")", -1, kNetworkText},
      {"dropped connection", R"("body":"drop")", -1, kNetworkText},
      {"HTTP 500", R"("status":500)", -1, kNetworkText},
      {"not JSON", R"("body":"malformed")", -1, kServerText},
  };
  for (const Operation& op : All()) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(op.name) + ": " + fault.name);
      // The count of 1 uses the fault up on this request, so the next combination does not meet a
      // leftover from this one.
      ASSERT_TRUE(Service().SetFault(op.path, fault.members + R"(,"count":1)"));
      Result<AccessError> result;
      op.start(result.Callback());
      ASSERT_TRUE(result.Wait());
      const AccessError error = std::get<0>(result.Get());
      EXPECT_EQ(fault.code, error.code);
      EXPECT_EQ(fault.message, error.message);
    }
  }
}

// Four operations fail in different ways, and one Result collects all four answers.
TEST_F(Operations, FailuresAreLoggedWithTheOperationsTexts) {
  ASSERT_TRUE(Service().SetFault("/pc/user_detail/modify", R"("errno":5,"count":1)"));
  ASSERT_TRUE(Service().SetFault("/pc/authenticate/config", R"("body":"malformed","count":1)"));
  ASSERT_TRUE(Service().SetFault("/pc/upload", R"("body":"drop","count":1)"));
  ASSERT_TRUE(Service().SetFault("/pc/user_detail/information", R"("errno":9,"count":1)"));
  std::vector<Operation> ops = All();
  Result<AccessError> result;
  for (const Operation& op : ops) {
    // The two operations left out have no fault set, and Wait(4) below counts on exactly these
    // four answers.
    if (op.path == "/pc/user_detail/modify" || op.path == "/pc/authenticate/config" || op.path == "/pc/upload" ||
        op.path == "/pc/user_detail/information")
      op.start(result.Callback());
  }
  ASSERT_TRUE(result.Wait(4));
  const std::wstring log = LogText();
  EXPECT_NE(std::wstring::npos, log.find(L"UserCenter::ModifyUserDetail Response Error Code: 5"));
  EXPECT_NE(std::wstring::npos, log.find(L"UserCenter::RequestSysAuthConfig Json Parse Error Code: "));
  EXPECT_NE(std::wstring::npos, log.find(L"UserCenter::UploadImage failed."));
  // A server error of the profile request is not logged.
  EXPECT_EQ(std::wstring::npos, log.find(L"RequestUserDetail Response Error"));
}

// Before the first sign-in of the process nothing is sent and nobody is called back.
TEST_F(Operations, NothingIsSentWhileNobodyHasSignedIn) {
  // Clearing the builder's uid alone is enough to hold the requests back, and restoring it below
  // lets them through again.
  CUserRequestBuilder::GetInstance()->SetUid(0);
  Result<AccessError> early;
  std::vector<Operation> ops = All();
  for (const Operation& op : ops) op.start(early.Callback());

  // A request started afterwards arrives; the earlier calls never left.
  CUserRequestBuilder::GetInstance()->SetUid(kUser);
  Result<AccessError> later;
  // That something was not sent cannot be waited for directly, so this request serves as the
  // marker: once it is answered, the earlier calls have had their chance.
  centre_->RequestSysAuthConfig([&](AccessError e, AuthenticationConfig) { later.Callback()(e); });
  ASSERT_TRUE(later.Wait());
  EXPECT_EQ(0, std::get<0>(later.Get()).code);
  EXPECT_EQ(0u, early.Count());
  // The configuration path is skipped because the marker request uses it; its total of exactly 1
  // below shows that the early call to it did not go out.
  for (const Operation& op : ops) {
    if (op.path != "/pc/authenticate/config") {
      EXPECT_EQ(0, Service().RequestCount(op.path)) << op.name;
    }
  }
  EXPECT_EQ(1, Service().RequestCount("/pc/authenticate/config"));
}

// After teardown a late answer reaches no freed object and no completion.
TEST_F(Operations, AnAnswerAfterTeardownIsDropped) {
  // The delay leaves time to tear the centre down between the arrival of the request and its
  // answer.
  ASSERT_TRUE(Service().SetFault("/pc/user_detail/information", R"("delay_ms":300,"count":1)"));
  std::atomic<int> calls{0};
  centre_->RequestUserDetail(0, [&](AccessError, UserDetail) { ++calls; });
  // Without this wait the teardown could come before the request was sent, and no late answer
  // would exist to test.
  ASSERT_TRUE(Service().WaitForRequests("/pc/user_detail/information", 1));
  DestroyUserCenter();
  base::testing::ReopenServiceRegistries();
  // The completion refers to the local counter, so outstanding tasks are revoked while that
  // variable still exists.
  base::TaskManagerInstance().RevokeAllTasks(false);
  EXPECT_EQ(0, calls.load());
}

}  // namespace
}  // namespace usertest
