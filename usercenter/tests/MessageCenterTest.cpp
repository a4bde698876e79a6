// The message centre against the local service and its push server: unread
// counts, pushed notices with their acknowledgements, reconnection, and the
// subjects' filters and older pages.
#include <QJsonArray>

#include <atomic>
#include <functional>
#include <thread>

#include "MessageCenterImpl.h"
#include "PictureFiles.h"
#include "UserCenterSlots.h"
#include "UserCenterTestSupport.h"
#include "base/TestHooks.h"
#include "network/Http.h"
#include "testsupport/HoldPoint.h"

using namespace usertest;

namespace {

template <class Record>
class Recorder : public IMessageObserver<std::list<Record>> {
 public:
  void OnUpdate(const std::list<Record>& messages, bool initial) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({std::vector<Record>(messages.begin(), messages.end()), initial});
  }
  struct Call {
    std::vector<Record> messages;
    bool initial;
  };
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Every message handed over so far, in order.
  std::vector<Record> All() {
    std::vector<Record> out;
    for (const Call& c : Calls()) out.insert(out.end(), c.messages.begin(), c.messages.end());
    return out;
  }
  bool WaitForMessages(std::size_t n) {
    return testsupport::QtWaitFor([&] { return All().size() >= n; });
  }
  bool WaitForCalls(std::size_t n) {
    return testsupport::QtWaitFor([&] { return Calls().size() >= n; });
  }

 private:
  std::mutex mutex_;
  std::vector<Call> calls_;
};

class Messages : public SignedIn {
 protected:
  void SetUp() override {
    SignedIn::SetUp();
    Control("/__control/messages/add", "{\"clear\":true}");
    Control("/__control/push/reset", "");
    centre_msg_ = static_cast<CMessageCenter*>(GetMessageCenter());
  }
  void TearDown() override {
    centre_msg_->SystemSubject().Detach(&system_);
    centre_msg_->CommentSubject().Detach(&comment_);
    SignedIn::TearDown();
  }
  std::string Control(const std::string& path, const std::string& body) {
    std::string reply;
    Service().Http("POST", path, body, &reply);
    return reply;
  }
  // `timestamp` 0: the service stamps it.
  void AddSystem(const std::string& text, int type = 3, uint64_t timestamp = 0) {
    Control("/__control/messages/add", "{\"kind\":\"system\",\"message\":{\"message\":\"" + text +
                                           "\",\"type\":" + std::to_string(type) + Stamp(timestamp) + "}}");
  }
  void AddComment(const std::string& text, uint64_t timestamp = 0) {
    Control("/__control/messages/add", "{\"kind\":\"comment\",\"message\":{\"uid\":\"100001\",\"uname\":\"晨光\","
                                       "\"reply_comment\":\"" + text + "\",\"sex\":1" + Stamp(timestamp) + "}}");
  }
  static std::string Stamp(uint64_t timestamp) {
    return timestamp == 0 ? std::string() : ",\"timestamp\":\"" + std::to_string(timestamp) + "\"";
  }
  // The service's clock, as its token check tells it.
  uint64_t ServiceTime() {
    std::vector<char> body;
    if (!GetSync(CUserRequestBuilder::GetInstance()->CheckTokenUrl(L"x"), body, CUserRequestBuilder::Params(), 5))
      return 0;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray(body.data(), static_cast<int>(body.size()))).object();
    return static_cast<uint64_t>(root.value("time").toDouble());
  }
  QJsonObject PushState(const std::string& query = std::string()) {
    std::string body;
    Service().Http("GET", "/__control/push/state" + query, "", &body);
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("data").toObject();
  }
  int SignedInConnections() {
    int n = 0;
    for (const QJsonValue& c : PushState().value("connections").toArray())
      n += c.toObject().value("signed_in").toBool() && c.toObject().value("open").toBool() ? 1 : 0;
    return n;
  }
  bool Push(int pushType, const std::string& mode = "frame") {
    const std::string json = "{\"name\":\"notify_message\",\"mid\":7,\"mode\":\"" + mode +
                             "\",\"notify\":{\"channel_type\":8,\"push_type\":" + std::to_string(pushType) +
                             ",\"title\":\"新消息\",\"content\":\"有人回复了你\"}}";
    return Control("/__control/push/send", json).find("\"errno\":0") != std::string::npos;
  }
  // One kind of message as a test drives it: added to the service (its text
  // and time), announced by a push of its type, fetched, and what reached
  // the observer and the subject.
  struct Kind {
    const char* name;
    std::function<void(const std::string& text, uint64_t timestamp)> add;
    int push;
    std::function<void(int count)> fetchUnread;
    std::function<void()> refresh;
    std::function<std::vector<std::wstring>()> listed;  // the texts handed over, in order
    std::function<std::size_t()> held;
  };
  std::vector<Kind> Kinds() {
    return {
        {"system", [this](const std::string& text, uint64_t time) { AddSystem(text, 3, time); }, 2,
         [this](int count) { centre_msg_->SystemSubject().GetSystemMsg(count, false); },
         [this] { centre_msg_->SystemSubject().Refresh(); },
         [this] {
           std::vector<std::wstring> texts;
           for (const SystemMessage& m : system_.All()) texts.push_back(m.message);
           return texts;
         },
         [this] { return centre_msg_->SystemSubject().Held().size(); }},
        {"comment", [this](const std::string& text, uint64_t time) { AddComment(text, time); }, 3,
         [this](int count) { centre_msg_->CommentSubject().GetCommentMsg(count, false); },
         [this] { centre_msg_->CommentSubject().Refresh(); },
         [this] {
           std::vector<std::wstring> texts;
           for (const CommentMessage& m : comment_.All()) texts.push_back(m.reply_comment);
           return texts;
         },
         [this] { return centre_msg_->CommentSubject().Held().size(); }},
    };
  }
  void StartCentre() {
    centre_msg_->SystemSubject().Attach(&system_, false);
    centre_msg_->CommentSubject().Attach(&comment_, false);
    centre_msg_->Init();
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return SignedInConnections() == 1; }));
  }

  CMessageCenter* centre_msg_ = nullptr;
  Recorder<SystemMessage> system_;
  Recorder<CommentMessage> comment_;
};

TEST_F(Messages, UnreadCountsFillTheSubjectsAndPushesBringNewMessages) {
  AddSystem("欢迎");
  AddSystem("维护通知");
  StartCentre();
  // Two unread system messages arrive as unread; no unread comments: the
  // newest (none here) as already known.
  ASSERT_TRUE(system_.WaitForMessages(2));
  EXPECT_FALSE(system_.Calls().at(0).initial);
  EXPECT_EQ(L"维护通知", system_.All().at(0).message);
  EXPECT_EQ("2", Requests("/pc/msg/syslist").at(0).value("query").toObject().value("rn").toString().toStdString());
  ASSERT_TRUE(Service().WaitForRequests("/pc/msg/comment_remind_list", 1));
  EXPECT_EQ("3", Requests("/pc/msg/comment_remind_list").at(0).value("query").toObject().value("rn").toString().toStdString());
  EXPECT_EQ("100002", PushState().value("tickets").toArray().at(0).toObject().value("uid").toString().toStdString());

  AddSystem("新公告");
  ASSERT_TRUE(Push(2));
  ASSERT_TRUE(system_.WaitForMessages(3));
  EXPECT_EQ(L"新公告", system_.Calls().back().messages.at(0).message);
  EXPECT_FALSE(system_.Calls().back().initial);
  EXPECT_EQ(3u, centre_msg_->SystemSubject().Held().size());

  AddComment("说得好");
  ASSERT_TRUE(Push(3));
  ASSERT_TRUE(comment_.WaitForMessages(1));
  const CommentMessage reply = comment_.All().at(0);
  EXPECT_EQ(L"说得好", reply.reply_comment);
  EXPECT_EQ(100001u, reply.uid);
  EXPECT_EQ(kManPicture, reply.avatarPath);

  // Every notice is acknowledged with mid 0, its own name and 08 00.
  ASSERT_TRUE(testsupport::QtWaitFor(
      [&] { return PushState("?name=notify_message").value("received").toArray().size() >= 2; }));
  for (const QJsonValue& ack : PushState("?name=notify_message").value("received").toArray()) {
    EXPECT_EQ("0800", ack.toObject().value("content_hex").toString().toStdString());
    EXPECT_EQ("0", ack.toObject().value("mid").toVariant().toString().toStdString());
  }
  // A second Init with the connection in place asks for nothing.
  const int before = Service().RequestCount("/pc/msg/center");
  centre_msg_->Init();
  EXPECT_EQ(before, Service().RequestCount("/pc/msg/center"));
  // Contents reach the program log, the connection's token never.
  const std::wstring log = LogText();
  EXPECT_NE(std::wstring::npos, log.find(L"title = 新消息, content = 有人回复了你"));
  const QString token = PushState().value("tickets").toArray().at(0).toObject().value("token").toString();
  EXPECT_EQ(std::wstring::npos, log.find(token.toStdWString()));
}

// The server drops the socket: the connection comes back, and a repeated
// notice brings no message twice.
TEST_F(Messages, AReconnectedPushBringsNoDuplicates) {
  StartCentre();
  AddSystem("一");
  ASSERT_TRUE(Push(2));
  ASSERT_TRUE(system_.WaitForMessages(1));

  ASSERT_TRUE(Push(0, "close"));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return PushState().value("connections").toArray().size() >= 2 &&
                                                  SignedInConnections() == 1; }));
  AddSystem("二");
  const int before = Service().RequestCount("/pc/msg/syslist");
  ASSERT_TRUE(Push(2));
  ASSERT_TRUE(Push(2));
  ASSERT_TRUE(Service().WaitForRequests("/pc/msg/syslist", before + 2));
  ASSERT_TRUE(system_.WaitForMessages(2));
  // Both fetches have answered; the second found nothing new.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return centre_msg_->SystemSubject().Held().size() == 2; }));
  const std::vector<SystemMessage> all = system_.All();
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ(L"一", all[0].message);
  EXPECT_EQ(L"二", all[1].message);
}

// Messages announced while the link is down come with the reconnect: the
// unread counts and the newest messages are fetched again, as at start.
TEST_F(Messages, MessagesSentWhileTheLinkIsDownArriveAfterTheReconnect) {
  StartCentre();
  ASSERT_TRUE(Service().WaitForRequests("/pc/msg/comment_remind_list", 1));
  ASSERT_EQ(1, Service().RequestCount("/pc/msg/center"));
  ASSERT_TRUE(Push(0, "close"));
  AddSystem("断线时的公告");
  AddComment("断线时的回复");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return PushState().value("connections").toArray().size() >= 2 &&
                                                  SignedInConnections() == 1; }));
  ASSERT_TRUE(system_.WaitForMessages(1));
  ASSERT_TRUE(comment_.WaitForMessages(1));
  EXPECT_EQ(L"断线时的公告", system_.All().at(0).message);
  EXPECT_EQ(L"断线时的回复", comment_.All().at(0).reply_comment);
  EXPECT_EQ(2, Service().RequestCount("/pc/msg/center"));
}

// A notice's fetch that fails is made again, after 1 s and then 2 s (scaled),
// until it lands; whatever way it failed.
TEST_F(Messages, ANoticesFailedFetchIsMadeAgainUntilItLands) {
  const char* const faults[] = {R"("status":502,"count":2)", R"("body":"drop","count":2)",
                                R"("errno":500,"count":2)", R"("body":"malformed","count":2)"};
  AddSystem("开始");
  StartCentre();
  ASSERT_TRUE(system_.WaitForMessages(1));
  for (std::size_t i = 0; i < std::size(faults); ++i) {
    const std::string text = "第" + std::to_string(i) + "条";
    const int before = Service().RequestCount("/pc/msg/syslist");
    ASSERT_TRUE(Service().SetFault("/pc/msg/syslist", faults[i]));
    AddSystem(text);
    ASSERT_TRUE(Push(2));
    ASSERT_TRUE(system_.WaitForMessages(i + 2)) << faults[i];
    EXPECT_EQ(QString::fromStdString(text).toStdWString(), system_.Calls().back().messages.at(0).message);
    EXPECT_FALSE(system_.Calls().back().initial);
    const std::vector<QJsonObject> sent = Requests("/pc/msg/syslist");
    ASSERT_EQ(before + 3, static_cast<int>(sent.size())) << faults[i];
    for (int k = before; k < before + 3; ++k)
      EXPECT_EQ("10", sent[k].value("query").toObject().value("rn").toString().toStdString()) << faults[i];
  }
  const std::wstring log = LogText();
  EXPECT_NE(std::wstring::npos, log.find(L"MessageCenter::GetSystemMsg again in 1000 ms"));
  EXPECT_NE(std::wstring::npos, log.find(L"MessageCenter::GetSystemMsg again in 2000 ms"));
  EXPECT_EQ(std::wstring::npos, log.find(L"MessageCenter::GetSystemMsg again in 4000 ms"));
}

// The link comes back while the comment list fails: the reconnect's fetch
// is made again until the list answers, and brings the reply made meanwhile.
TEST_F(Messages, AReconnectWhileTheListFailsBringsTheMessageOnceItAnswers) {
  AddComment("之前");
  StartCentre();
  ASSERT_TRUE(comment_.WaitForMessages(1));
  ASSERT_TRUE(Service().SetFault("/pc/msg/comment_remind_list", R"("status":502,"count":0)"));
  const int before = Service().RequestCount("/pc/msg/comment_remind_list");
  ASSERT_TRUE(Push(0, "close"));
  AddComment("断线时的回复");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return PushState().value("connections").toArray().size() >= 2 &&
                                                  SignedInConnections() == 1; }));
  // The reconnect's fetch and at least two more, all failing.
  ASSERT_TRUE(Service().WaitForRequests("/pc/msg/comment_remind_list", before + 3));
  EXPECT_EQ(1u, comment_.All().size());
  ASSERT_TRUE(Service().ClearFaults("/pc/msg/comment_remind_list"));
  ASSERT_TRUE(comment_.WaitForMessages(2));
  EXPECT_EQ(L"断线时的回复", comment_.All().at(1).reply_comment);
  EXPECT_FALSE(comment_.Calls().back().initial);
}

// A retry still under way when the reconnect's fetch goes out: that fetch
// asks for as many as the retry did.  The first failure has marked "二" read,
// so the unread count names "三" only, and the retry then fails too.
TEST_F(Messages, AFetchThatOvertakesOneUnderWayAsksForItsMessagesToo) {
  AddSystem("一");
  StartCentre();
  ASSERT_TRUE(system_.WaitForMessages(1));
  const int before = Service().RequestCount("/pc/msg/syslist");
  ASSERT_TRUE(Service().SetFault("/pc/msg/syslist", R"("status":502,"count":1)"));
  ASSERT_TRUE(Service().SetFault("/pc/msg/syslist", R"("hold":true,"status":502,"count":1)"));
  AddSystem("二");
  ASSERT_TRUE(Push(2));
  ASSERT_TRUE(Service().WaitForRequests("/pc/msg/syslist", before + 2));
  AddSystem("三");
  ASSERT_TRUE(Push(0, "close"));
  ASSERT_TRUE(Service().WaitForRequests("/pc/msg/syslist", before + 3));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return centre_msg_->SystemSubject().Held().size() >= 2; }));
  ASSERT_TRUE(Service().Release());
  ASSERT_TRUE(system_.WaitForMessages(3));
  std::vector<std::wstring> held;
  for (const SystemMessage& m : centre_msg_->SystemSubject().Held()) held.push_back(m.message);
  EXPECT_EQ((std::vector<std::wstring>{L"三", L"二", L"一"}), held);
}

// A fault on every path leaves the push server's controls alone: a soak
// announces its messages and reads the links while the client's paths fail.
TEST_F(Messages, ThePushControlsAnswerUnderAFaultOnEveryPath) {
  StartCentre();
  ASSERT_TRUE(Service().SetFault("*", R"("errno":7,"count":0)"));
  EXPECT_TRUE(Push(0));
  EXPECT_TRUE(PushState().contains("push_port"));
  EXPECT_NE(std::string::npos, Control("/__control/push/script", R"({"hi":"answer"})").find("\"errno\":0"));
  ASSERT_TRUE(Service().ClearFaults("*"));
}

// Unread counts that cannot be read at start are asked again; their
// messages then come.
TEST_F(Messages, FailedUnreadCountsAreAskedAgain) {
  AddSystem("未读");
  ASSERT_TRUE(Service().SetFault("/pc/msg/center", R"("status":503,"count":2)"));
  StartCentre();
  ASSERT_TRUE(system_.WaitForMessages(1));
  EXPECT_EQ(L"未读", system_.All().at(0).message);
  EXPECT_FALSE(system_.Calls().at(0).initial);
  EXPECT_EQ(3, Service().RequestCount("/pc/msg/center"));
}

// What a failed fetch owes is fetched on demand, with the count and the
// unread flag it asked for; with nothing owed nothing is asked.
TEST_F(Messages, FetchMissingMakesTheOwedFetchOnly) {
  AddSystem("一");
  StartCentre();
  ASSERT_TRUE(system_.WaitForMessages(1));
  int before = Service().RequestCount("/pc/msg/syslist");
  centre_msg_->SystemSubject().FetchMissing();
  ASSERT_TRUE(Push(0));
  ASSERT_TRUE(testsupport::QtWaitFor(
      [&] { return LogText().find(L"MessageCenter::OnRecieve PushType = 0") != std::wstring::npos; }));
  EXPECT_EQ(before, Service().RequestCount("/pc/msg/syslist"));

  ASSERT_TRUE(Service().SetFault("/pc/msg/syslist", R"("status":502,"count":0)"));
  AddSystem("二");
  ASSERT_TRUE(Push(2));
  ASSERT_TRUE(Service().WaitForRequests("/pc/msg/syslist", before + 1));
  ASSERT_TRUE(testsupport::QtWaitFor(
      [&] { return LogText().find(L"MessageCenter::GetSystemMsg again in") != std::wstring::npos; }));
  ASSERT_TRUE(Service().ClearFaults("/pc/msg/syslist"));
  before = Service().RequestCount("/pc/msg/syslist");
  centre_msg_->SystemSubject().FetchMissing();
  ASSERT_TRUE(system_.WaitForMessages(2));
  EXPECT_FALSE(system_.Calls().back().initial);
  const std::vector<QJsonObject> sent = Requests("/pc/msg/syslist");
  ASSERT_LT(before, static_cast<int>(sent.size()));
  EXPECT_EQ("10", sent[before].value("query").toObject().value("rn").toString().toStdString());
}

TEST_F(Messages, NoticesOfOtherKindsAreAcknowledgedAndLogged) {
  StartCentre();
  ASSERT_TRUE(Push(0));
  ASSERT_TRUE(Control("/__control/push/send", "{\"name\":\"other\",\"content_hex\":\"0102\"}").find("\"errno\":0") !=
              std::string::npos);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return PushState("?name=other").value("received").toArray().size() == 1; }));
  ASSERT_TRUE(testsupport::QtWaitFor(
      [&] { return LogText().find(L"MessageCenter::OnRecieve PushType = 0") != std::wstring::npos; }));
  EXPECT_EQ(0u, system_.Calls().size());
}

// Filters: system types 1 to 8 only; a message with a page only for article
// types -1, 2, 3; nothing at or before the newest held.
TEST_F(Messages, TheFiltersDropWhatTheViewsCannotShow) {
  const char* body =
      "{\"errno\":0,\"data\":["
      "{\"message\":\"a\",\"type\":3,\"timestamp\":\"40\"},"
      "{\"message\":\"b\",\"type\":9,\"timestamp\":\"39\"},"
      "{\"message\":\"c\",\"type\":0,\"timestamp\":\"38\"},"
      "{\"message\":\"d\",\"type\":2,\"showurl\":\"http://x\",\"article_type\":5,\"timestamp\":\"37\"},"
      "{\"message\":\"e\",\"type\":2,\"showurl\":\"http://x\",\"article_type\":2,\"article_columnid\":4,\"timestamp\":\"36\"},"
      "{\"message\":\"f\",\"type\":1,\"timestamp\":\"0\"},"
      "{\"message\":\"g\",\"type\":1,\"flush_user\":2,\"timestamp\":\"35\"}]}";
  centre_msg_->SystemSubject().Attach(&system_, false);
  ASSERT_TRUE(ReplyRaw("/pc/msg/syslist", body));
  centre_msg_->SystemSubject().GetSystemMsg(4, false);
  ASSERT_TRUE(system_.WaitForCalls(1));
  std::wstring got;
  for (const SystemMessage& m : system_.All()) got += m.message;
  EXPECT_EQ(L"aeg", got);
  EXPECT_EQ(2, system_.All().at(1).article_type);
  EXPECT_EQ(4, system_.All().at(1).article_columnid);
  EXPECT_EQ(-1, system_.All().at(0).article_type);
  EXPECT_FALSE(system_.All().at(2).flush_user);
}

// A message stamped far ahead of the clock is shown once (and logged), and
// hides none of the messages that come after it, of either kind.
TEST_F(Messages, AMessageStampedFarAheadHidesNoLaterMessage) {
  StartCentre();
  ASSERT_TRUE(Service().WaitForRequests("/pc/msg/comment_remind_list", 1));
  constexpr uint64_t kFarAhead = 99999999999ull;
  AddSystem("来自未来", 3, kFarAhead);
  AddComment("来自未来的回复", kFarAhead);
  ASSERT_TRUE(Push(2));
  ASSERT_TRUE(Push(3));
  ASSERT_TRUE(system_.WaitForMessages(1));
  ASSERT_TRUE(comment_.WaitForMessages(1));
  EXPECT_EQ(kFarAhead, system_.All().at(0).timestamp);
  EXPECT_EQ(kFarAhead, comment_.All().at(0).timestamp);

  const uint64_t now = ServiceTime();
  ASSERT_NE(0u, now);
  AddSystem("之后的公告", 3, now);
  AddComment("之后的回复", now);
  ASSERT_TRUE(Push(2));
  ASSERT_TRUE(Push(3));
  ASSERT_TRUE(system_.WaitForMessages(2));
  ASSERT_TRUE(comment_.WaitForMessages(2));
  // Each fetch brought the later message alone: the one ahead is not new again.
  ASSERT_EQ(2u, system_.All().size());
  EXPECT_EQ(L"之后的公告", system_.All().at(1).message);
  ASSERT_EQ(2u, comment_.All().size());
  EXPECT_EQ(L"之后的回复", comment_.All().at(1).reply_comment);
  EXPECT_EQ(2u, centre_msg_->SystemSubject().Held().size());
  EXPECT_EQ(2u, centre_msg_->CommentSubject().Held().size());
  const std::wstring log = LogText();
  EXPECT_NE(std::wstring::npos, log.find(L"MessageCenter::NotifySystemMsg timestamp 99999999999 lies beyond the server time"));
  EXPECT_NE(std::wstring::npos, log.find(L"MessageCenter::NotifyCommentMsg timestamp 99999999999 lies beyond the server time"));
}

// A message is new unless the same one is held: two stamped the same second
// both come, and so does one stamped before a message a minute ahead.
TEST_F(Messages, MessagesSharingASecondOrStampedBeforeOneAheadAreEachListed) {
  StartCentre();
  ASSERT_TRUE(Service().WaitForRequests("/pc/msg/comment_remind_list", 1));
  const uint64_t now = ServiceTime();
  ASSERT_NE(0u, now);
  const std::pair<const char*, uint64_t> sent[] = {
      {"同一秒之一", now}, {"同一秒之二", now}, {"一分钟之后", now + 60}, {"此刻", now + 1}};
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    std::vector<std::wstring> want;
    for (const auto& [text, time] : sent) {
      kind.add(text, time);
      ASSERT_TRUE(Push(kind.push));
      want.push_back(QString::fromUtf8(text).toStdWString());
      ASSERT_TRUE(testsupport::QtWaitFor([&] { return kind.listed().size() >= want.size(); })) << text;
    }
    EXPECT_EQ(want, kind.listed());
    EXPECT_EQ(want.size(), kind.held());
  }
}

// The first page ends inside the second of the three oldest messages: the
// next older page still brings the two it left out.
TEST_F(Messages, OlderPagesBringWhatSharesTheOldestHeldSecond) {
  centre_msg_->SystemSubject().Attach(&system_, false);
  centre_msg_->CommentSubject().Attach(&comment_, false);
  const uint64_t now = ServiceTime();
  ASSERT_NE(0u, now);
  const uint64_t start = now - 100;
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    std::vector<std::wstring> want;
    for (int i = 0; i < 12; ++i) {
      kind.add("m" + std::to_string(i), start + std::max(0, i - 2));
      want.insert(want.begin(), L"m" + std::to_wstring(i));
    }
    kind.fetchUnread(10);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return kind.listed().size() >= 10; }));
    kind.refresh();
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return kind.listed().size() >= 12; }));
    EXPECT_EQ(want, kind.listed());
    EXPECT_EQ(12u, kind.held());
  }
}

// Observers are called outside the subject's locks: one may detach from
// inside its update, the attach's own or a fetch's, and hears no more.
TEST_F(Messages, AnObserverMayDetachFromInsideItsUpdate) {
  class Leaving : public Recorder<SystemMessage> {
   public:
    explicit Leaving(CMessageCenter* centre) : centre_(centre) {}
    void OnUpdate(const std::list<SystemMessage>& messages, bool initial) override {
      Recorder<SystemMessage>::OnUpdate(messages, initial);
      centre_->SystemSubject().Detach(this);
    }

   private:
    CMessageCenter* centre_;
  };
  const char* body = "{\"errno\":0,\"data\":[{\"message\":\"a\",\"type\":3,\"timestamp\":\"40\"}]}";
  Leaving at_fetch(centre_msg_);
  centre_msg_->SystemSubject().Attach(&at_fetch, false);
  centre_msg_->SystemSubject().Attach(&system_, false);
  ASSERT_TRUE(ReplyRaw("/pc/msg/syslist", body));
  centre_msg_->SystemSubject().GetSystemMsg(4, false);
  ASSERT_TRUE(system_.WaitForCalls(1));
  Leaving at_attach(centre_msg_);
  centre_msg_->SystemSubject().Attach(&at_attach, true);  // the held messages at once
  ASSERT_TRUE(ReplyRaw("/pc/msg/syslist", "{\"errno\":0,\"data\":[{\"message\":\"b\",\"type\":3,\"timestamp\":\"41\"}]}"));
  centre_msg_->SystemSubject().GetSystemMsg(4, false);
  ASSERT_TRUE(system_.WaitForCalls(2));
  EXPECT_EQ(1u, at_fetch.Calls().size());
  ASSERT_EQ(1u, at_attach.Calls().size());
  EXPECT_TRUE(at_attach.Calls().at(0).initial);
}

// Older pages: an all-filtered newest page with nothing unread leads to
// older pages; a server that keeps sending the same filtered page is left
// after a bounded number of pages, and observers still hear (empty) news.
TEST_F(Messages, OlderPagesStopWhenTheCursorStandsStill) {
  centre_msg_->SystemSubject().Attach(&system_, false);
  const char* filtered = "{\"errno\":0,\"data\":[{\"message\":\"x\",\"type\":9,\"timestamp\":\"50\"}]}";
  ASSERT_TRUE(ReplyRaw("/pc/msg/syslist", filtered, 0));
  centre_msg_->SystemSubject().GetSystemMsg(3, true);
  ASSERT_TRUE(system_.WaitForCalls(1));
  EXPECT_TRUE(system_.Calls().at(0).initial);
  EXPECT_TRUE(system_.Calls().at(0).messages.empty());
  const std::vector<QJsonObject> sent = Requests("/pc/msg/syslist");
  // The newest fetch, the first older page from the all-ones time, then one
  // page at the cursor 50 that did not move it.
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ("18446744073709551615", sent[1].value("query").toObject().value("last_time").toString().toStdString());
  EXPECT_EQ("0", sent[1].value("query").toObject().value("refresh_type").toString().toStdString());
  EXPECT_EQ("50", sent[2].value("query").toObject().value("last_time").toString().toStdString());
  EXPECT_EQ("1", sent[2].value("query").toObject().value("refresh_type").toString().toStdString());
  Service().ClearFaults("/pc/msg/syslist");

  // With messages held, the next older page starts from the oldest of them.
  for (int i = 0; i < 12; ++i) AddSystem("m" + std::to_string(i));
  centre_msg_->SystemSubject().GetSystemMsg(10, false);
  ASSERT_TRUE(system_.WaitForMessages(10));
  centre_msg_->SystemSubject().Refresh();
  ASSERT_TRUE(system_.WaitForMessages(12));
  EXPECT_TRUE(system_.Calls().back().initial);
  EXPECT_EQ(L"m0", system_.All().back().message);
  EXPECT_EQ(12u, centre_msg_->SystemSubject().Held().size());
}

// The older pages' cursor moves only on a last time that reads as a whole
// number within range.  A full page of filtered messages whose last time
// does not read ends the walk (and says so) instead of asking again from
// the newest page or from a wrapped time; one at or past the cursor ends it
// as a cursor standing still does; a time that reads brings the next page.
// What was held before stays, in order.
TEST_F(Messages, OlderPagesGoOnOnlyFromALastTimeThatReads) {
  const std::string path = "/pc/msg/syslist";
  const std::wstring unreadable = L"MessageCenter::GetSystemMsg older pages end below ";
  struct Case {
    const char* name;
    const char* last;  // the last element's "timestamp" member; null: none
    bool reads;
    const char* next;  // the next page's time asked; null: no next page
  } cases[] = {
      {"a time below the cursor", "\"981\"", true, "981"},
      {"the largest time", "\"18446744073709551615\"", true, nullptr},
      {"a negative time", "\"-5\"", false, nullptr},
      {"a text", "\"abc\"", false, nullptr},
      {"no time", nullptr, false, nullptr},
  };
  for (const bool holding : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (holding ? ", two messages held" : ", none held"));
      ASSERT_TRUE(Service().ClearFaults(path));
      CSystemMessageSubject subject;
      Recorder<SystemMessage> seen;
      subject.Attach(&seen, false);
      std::vector<std::wstring> want;
      if (holding) {
        ASSERT_TRUE(ReplyRaw(path, "{\"errno\":0,\"data\":[{\"message\":\"h1\",\"type\":3,\"timestamp\":\"1000\"},"
                                   "{\"message\":\"h2\",\"type\":3,\"timestamp\":\"999\"}]}"));
        subject.GetSystemMsg(2, false);
        ASSERT_TRUE(seen.WaitForCalls(1));
        want = {L"h1", L"h2"};
      }
      // A full page the type filter empties, then the page below it.
      std::string page = "{\"errno\":0,\"data\":[";
      for (int i = 0; i < 9; ++i) {
        page += "{\"message\":\"x\",\"type\":9,\"timestamp\":\"" + std::to_string(990 - i) + "\"},";
      }
      page += std::string("{\"message\":\"x\",\"type\":9") + (c.last ? std::string(",\"timestamp\":") + c.last : "") +
              "}]}";
      ASSERT_TRUE(ReplyRaw(path, page));
      ASSERT_TRUE(ReplyRaw(path, "{\"errno\":0,\"data\":[{\"message\":\"older\",\"type\":3,\"timestamp\":\"500\"}]}"));
      const std::size_t asked = Requests(path).size();
      const std::size_t calls = seen.Calls().size();
      const int logged = testsupport::CountOf(LogText(), unreadable);
      subject.Refresh();
      ASSERT_TRUE(seen.WaitForCalls(calls + 1));
      const std::vector<QJsonObject> sent = Requests(path);
      ASSERT_EQ(sent.size() - asked, c.next ? 2u : 1u);
      EXPECT_EQ(sent[asked].value("query").toObject().value("last_time").toString().toStdString(),
                holding ? "1000" : "18446744073709551615");
      if (c.next) {
        EXPECT_EQ(sent.back().value("query").toObject().value("last_time").toString().toStdString(), c.next);
        want.push_back(L"older");
      }
      EXPECT_TRUE(seen.Calls().back().initial);
      std::vector<std::wstring> held;
      for (const SystemMessage& m : subject.Held()) held.push_back(m.message);
      EXPECT_EQ(held, want);
      EXPECT_EQ(testsupport::CountOf(LogText(), unreadable) - logged, c.reads ? 0 : 1);
      subject.Detach(&seen);
    }
  }
  ASSERT_TRUE(Service().ClearFaults(path));
}

// Downloads still under way in `folder`: the transport's and our staging files.
bool Busy(const std::wstring& folder) {
  if (!usercenter::FileExists(folder)) return false;
  for (const std::string& name : Names(folder)) {
    if (name.find(".tmp") != std::string::npos || name.find(".part") != std::string::npos) return true;
  }
  return false;
}

// A commenter's avatar address is the server's: whatever it names and
// serves, the client keeps only a picture, under a name of its own.
TEST_F(Messages, AvatarsAreKeptUnderOurNameOnlyWhenTheyDecode) {
  struct Case {
    const char* path;
    std::string body;  // served at the path; empty: the service's own picture
    bool kept;
  } cases[] = {
      {"/files/evil.html", "<html><script>fetch('registry.ini')</script></html>", false},
      {"/files/fake.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not a picture", false},
      {"/files/none.jpg", "-", false},
      {"/static/avatar/77.png", "", true},
  };
  const std::wstring folder = AvatarFolder() + L"/table";
  ASSERT_TRUE(usercenter::MakeFolder(folder));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.body.empty()) {
      ASSERT_TRUE(Service().PutFile(c.path, c.body));
    }
    const std::wstring url = Url(c.path);
    const std::wstring name = usercenter::PictureFileName(url);
    std::atomic<int> result{-1};
    usercenter::DownloadPicture(url, folder, name, [&result](bool ok) { result = ok ? 1 : 0; });
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return result != -1; }));
    EXPECT_EQ(c.kept ? 1 : 0, result.load());
    EXPECT_EQ(c.kept ? std::set<std::string>{Utf8(name)} : std::set<std::string>{}, Names(folder));
    if (c.kept) std::filesystem::remove(std::filesystem::path(Utf8(folder + L"/" + name)));
  }

  // Through a pushed comment message, as the message page gets it.
  StartCentre();
  Control("/__control/messages/add",
          "{\"kind\":\"comment\",\"message\":{\"uid\":\"100004\",\"uname\":\"x\",\"reply_comment\":\"看\","
          "\"showurl\":\"file:///proc/self/cwd/registry.ini\",\"article_type\":2,\"avatar\":\"" +
              Utf8(Url("/files/evil.html")) + "\"}}");
  ASSERT_TRUE(Push(3));
  ASSERT_TRUE(comment_.WaitForMessages(1));
  const std::wstring path = comment_.All().at(0).avatarPath;
  const std::wstring avatars = path.substr(0, path.rfind(L'/'));
  EXPECT_EQ(path, avatars + L"/" + usercenter::PictureFileName(Url("/files/evil.html")));
  ASSERT_TRUE(Service().WaitForRequests("/files/evil.html", 2));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !Busy(avatars); }));
  EXPECT_TRUE(!usercenter::FileExists(avatars) || Names(avatars).empty());
}

// The user centre with a hold point in the call for the signed-in user's
// id, which the message centre's calls into it make.
class HeldUserCentre : public CUserCenter {
 public:
  explicit HeldUserCentre(testsupport::HoldPoint* point) : point_(point) { point_->Made(); }
  ~HeldUserCentre() override { point_->Gone(); }
  uint32_t GetUid() override { return point_->Reach() ? CUserCenter::GetUid() : 0; }

 private:
  testsupport::HoldPoint* const point_;
};

class MessageCentreTeardown : public SignedIn {
 protected:
  // Signed in later, on the held centre.
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"usertest");
    ASSERT_TRUE(Service().Reset());
  }
  std::string Control(const std::string& path, const std::string& body) {
    std::string reply;
    Service().Http("POST", path, body, &reply);
    return reply;
  }
  static constexpr wchar_t kWaits[] = L"UserCenter: teardown waits for a call under way.";
  testsupport::HoldPoint point_;
};

// The teardown deletes the user centre first, while the message centre's
// replies may still be calling it: it waits for such a call to return.
TEST_F(MessageCentreTeardown, TheTeardownWaitsForACallIntoTheUserCentre) {
  const struct {
    const char* call;
    std::function<void(CMessageCenter*)> start;
  } cases[] = {
      {"the push connection's start", [](CMessageCenter* centre) { centre->Init(); }},
      // Without its commenter's uid a comment's avatar is looked up as the
      // signed-in user's, whose uid the lookup asks for.
      {"a comment's avatar",
       [this](CMessageCenter* centre) {
         Control("/__control/messages/add",
                 "{\"kind\":\"comment\",\"message\":{\"uid\":\"0\",\"reply_comment\":\"好\",\"sex\":1,"
                 "\"avatar\":\"" + Utf8(Url("/static/avatar/77.png")) + "\"}}");
         centre->CommentSubject().GetCommentMsg(1, false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    usercenter::Services().Acquire<CUserCenter>(usercenter::ServiceSlot::UserCenter, 0,
                                                [this] { return new HeldUserCentre(&point_); });
    SignIn(kUser);
    point_.Arm();
    c.start(static_cast<CMessageCenter*>(GetMessageCenter()));
    ASSERT_TRUE(point_.WaitReached());
    const int waits = testsupport::CountOf(LogText(), kWaits);
    std::atomic<bool> done{false};
    std::thread teardown([&done] {
      DestroyUserCenter();
      done = true;
    });
    EXPECT_TRUE(testsupport::QtWaitFor(
        [&] { return testsupport::CountOf(LogText(), kWaits) > waits || point_.IsGone(); }));
    point_.Release();
    EXPECT_TRUE(testsupport::QtWaitFor([&done] { return done.load(); }));
    teardown.join();
    EXPECT_FALSE(point_.WentWhileHeld()) << "the user centre was deleted under the call";
    base::testing::ReopenServiceRegistries();
    base::TaskManagerInstance().RevokeAllTasks(false);
  }
}

}  // namespace
