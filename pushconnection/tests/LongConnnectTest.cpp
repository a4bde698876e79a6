/*
 * Runs CLongConnnect against a local service and checks sign-in, retries, heartbeats, delivery and
 * disposal. PushStand starts the service and points the environment at it, so it has to exist
 * before Init. The tests set up faults or scripts first, start the connection, then poll what the
 * service saw, what the program log says and what reached the Inbox. Times are measured in scaled
 * worker cycles, with lower bounds for retries because a loaded machine only makes cycles longer.
 * PraseParam and MaskTicketReply are called directly, without a connection.
 */
#include "pushconnection/LongConnnect.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "base/TimeScale.h"
#include "common/Strings.h"
#include "testsupport/LocalService.h"
#include "testsupport/TestEnv.h"

using namespace std::chrono_literals;

namespace {

// Without separators, which is the form the service uses in raw_hex and content_hex.
std::string Hex(const std::string& bytes) { return testsupport::Hex(bytes, false); }

// One cycle of the worker under this test's time scale.
std::chrono::milliseconds Cycle() { return base::ScaledMs(10000); }

// The program log of the current test case, opened in its fresh HOME.
class TestLog {
 public:
  TestLog() {
    InitLog(L"Hollorin", L"Quorvane", L"LongConnnectTest");
    path_ = base::testing::ProgramLogPath();
  }
  ~TestLog() { CloseProgramLog(); }

  // Rereads the whole file on each call, so Has, Count and WaitFor also see lines written since
  // the last look.
  std::string Text() const {
    return common::ws2s(testsupport::DecodeUtf16Le(testsupport::ReadFile(path_)));
  }
  bool Has(const std::string& text) const { return Text().find(text) != std::string::npos; }
  int Count(const std::string& text) const {
    const std::string all = Text();
    int n = 0;
    // The search moves on by one character after a hit, so overlapping occurrences count too.
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = testsupport::WaitLimit()) const {
    return testsupport::WaitFor([&] { return Has(text); }, timeout, 20ms);
  }

 private:
  std::string path_;
};

// What the owner's receive callback saw.
struct Inbox {
  // Guards `got`, which the callback fills on the socket client's I/O thread while the test thread
  // reads it.
  std::mutex lock;
  std::vector<std::pair<uint64_t, std::string>> got;
  // Read without the lock, so set it before Init starts the threads; null means no answer is sent.
  CLongConnnect* ackVia = nullptr;  // answers like the user centre does

  LongConnectReceiveCallback Callback() {
    return [this](uint64_t mid, const char* name, const void*, uint32_t) {
      {
        std::lock_guard<std::mutex> g(lock);
        got.emplace_back(mid, name);
      }
      // The answer goes out after the inbox lock is released, so a slow Write does not hold up
      // Got. The length 2 is passed because the second byte is zero and would end a C string.
      if (ackVia) ackVia->Write(0, name, "\x08\x00", 2);
    };
  }
  // Returns a copy, so callers can compare it while further envelopes arrive.
  std::vector<std::pair<uint64_t, std::string>> Got() {
    std::lock_guard<std::mutex> g(lock);
    return got;
  }
};

// The local service with its push server, and a view of what that saw.
class PushStand {
 public:
  PushStand() {
    service_.ApplyToEnvironment();
    const std::string line = service_.AnnouncedLine("push-port");
    // The number starts after the first space; without a space, npos + 1 wraps to 0 and the line
    // is read from its start. No line at all leaves port 0, which SetUp turns into a failure.
    pushPort_ = line.empty() ? 0 : std::stoi(line.substr(line.find(' ') + 1));
  }

  testsupport::LocalService& Service() { return service_; }
  int PushPort() const { return pushPort_; }

  // Asks the service afresh each time. A failed request or an unreadable body ends as an empty
  // object, so the readers below give empty arrays and zero counts, and a polling wait simply
  // tries again.
  QJsonObject State(const std::string& query = std::string()) {
    std::string body;
    service_.Http("GET", "/__control/push/state" + query, "", &body);
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("data").toObject();
  }
  QJsonArray Received(const std::string& name) { return State("?name=" + name).value("received").toArray(); }
  QJsonArray Connections() { return State().value("connections").toArray(); }
  QJsonArray Tickets() { return State().value("tickets").toArray(); }
  // Counts closed connections as well, as long as they had signed in. That is why tests wait for
  // SignedIn() == 2 together with Open() == 1 to recognise a finished reconnect.
  int SignedIn() {
    int n = 0;
    for (const QJsonValue& c : Connections()) n += c.toObject().value("signed_in").toBool() ? 1 : 0;
    return n;
  }
  int Open() {
    int n = 0;
    for (const QJsonValue& c : Connections()) n += c.toObject().value("open").toBool() ? 1 : 0;
    return n;
  }
  // The next ticket reply names this address, with conn_id "c1" and token "t1";
  // a numeric port is written as a JSON number, as the server does.
  bool NextTicketIs(const std::string& ip, const std::string& port) {
    // A port that is not a number goes out as a JSON string, which lets a test hand the client a
    // service name that does not resolve.
    bool numeric = false;
    const int number = QString::fromStdString(port).toInt(&numeric);
    const QJsonObject data{{"ip", QString::fromStdString(ip)},
                           {"port", numeric ? QJsonValue(number) : QJsonValue(QString::fromStdString(port))},
                           {"conn_id", "c1"}, {"token", "t1"}};
    const QJsonObject reply{{"errno", 0}, {"data", data}};
    // The whole reply is embedded as a text. The count of 1 limits it to a single request, so a
    // retry gets an ordinary ticket from the service.
    const QJsonObject fault{{"raw", QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))},
                            {"count", 1}};
    const std::string members = QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString();
    // SetFault is given bare members without the enclosing braces, so the first and last
    // characters are cut off: {"count":1} would become "count":1.
    return service_.SetFault("/v2/conn_info/get", members.substr(1, members.size() - 2));
  }
  bool Script(const std::string& json) { return service_.Http("POST", "/__control/push/script", json, nullptr) == 200; }
  // True only if the service accepts the request and also reports errno 0 in the body; a status of
  // 200 alone does not mean the envelope went out.
  bool Send(const std::string& json) {
    std::string body;
    return service_.Http("POST", "/__control/push/send", json, &body) == 200 &&
           body.find("\"errno\":0") != std::string::npos;
  }
  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = testsupport::WaitLimit()) {
    return testsupport::WaitFor(condition, timeout, 10ms);
  }
  // Arrival times (ms on the server's clock) of the envelopes named `name`.
  std::vector<long long> Times(const std::string& name) {
    std::vector<long long> out;
    for (const QJsonValue& r : Received(name)) out.push_back(r.toObject().value("ms").toVariant().toLongLong());
    return out;
  }

 private:
  testsupport::LocalService service_;
  int pushPort_ = 0;
};

// The median keeps one stretched gap from deciding the result. `skip` drops leading arrivals: the
// first heartbeat is sent by the sign-in, not by a cycle, so the gap after it can be short. With
// 100 ms cycles, arrivals at 0, 100, 300, 500 and 900 and skip 1 give gaps of 2, 2 and 4, hence 2.
// An even number of gaps yields the upper middle one, and no gaps yield 0.
double MedianGapInCycles(const std::vector<long long>& times, std::size_t skip) {
  std::vector<double> gaps;
  for (std::size_t i = skip + 1; i < times.size(); ++i) {
    gaps.push_back(double(times[i] - times[i - 1]) / double(Cycle().count()));
  }
  std::sort(gaps.begin(), gaps.end());
  return gaps.empty() ? 0 : gaps[gaps.size() / 2];
}

class LongConnnectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(stand.PushPort(), 0); }

  // Members are destroyed after the test body's locals. A connection declared in the body is
  // therefore disposed, even when an ASSERT returns early, before the inbox its callback writes to
  // goes away.
  TestLog log;
  PushStand stand;
  Inbox inbox;
};

// ------------------------------------------------------------------ sign-in

TEST_F(LongConnnectTest, AskForATicketAtOnceAndSignInWithIt) {
  CLongConnnect conn;
  conn.SetUid("42");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(conn.Init(inbox.Callback()));
  ASSERT_TRUE(stand.Service().WaitForRequests("/v2/conn_info/get", 1));
  // The countdown starts at 0, so the worker asks for a ticket without first waiting a cycle.
  EXPECT_LT(std::chrono::steady_clock::now() - start, Cycle());

  const QJsonObject request =
      QJsonDocument::fromJson(QByteArray::fromStdString(stand.Service().Requests("/v2/conn_info/get")))
          .array()
          .at(0)
          .toObject();
  EXPECT_EQ("42", request.value("query").toObject().value("uid").toString().toStdString());
  EXPECT_TRUE(request.value("sign_ok").toBool());
  const QJsonObject tickets0 = stand.Tickets().at(0).toObject();
  EXPECT_EQ("42", tickets0.value("uid").toString().toStdString());

  ASSERT_TRUE(stand.WaitFor([&] { return stand.SignedIn() == 1; }));
  const std::string connId = tickets0.value("conn_id").toString().toStdString();
  const std::string token = tickets0.value("token").toString().toStdString();
  const QJsonArray connects = stand.Received("connect");
  ASSERT_EQ(1, connects.size());
  {
    // Each field is its tag, its length and its text. The lengths are written as one char, which
    // matches the varint only below 128; the final 20 is the 32 characters of the sign.
    const std::string expected = "0a" + Hex(std::string(1, char(connId.size()))) + Hex(connId) + "12" +
                                 Hex(std::string(1, char(token.size()))) + Hex(token) + "1a20" +
                                 Hex(CLongConnnect::ConnectSign(connId, token));
    EXPECT_EQ(expected, connects.at(0).toObject().value("content_hex").toString().toStdString());
  }
  // Signed in: the first heartbeat follows at once.
  ASSERT_TRUE(stand.WaitFor([&] { return stand.Received("hi").size() >= 1; }));
  // raw_hex holds the whole envelope, while content_hex above holds only the body inside it.
  EXPECT_EQ("080012026869" "1a040a026869", stand.Received("hi").at(0).toObject().value("raw_hex").toString().toStdString());

  // The log shows the ticket reply, never its token.
  EXPECT_TRUE(log.WaitFor("CLongConnnect::OnConnect"));
  EXPECT_TRUE(log.Has("http::GetSync return "));
  EXPECT_TRUE(log.Has("\"token\":\"***\""));
  EXPECT_FALSE(log.Has(token));
  conn.Dispose();
}

TEST_F(LongConnnectTest, ConnectEnvelopeCarriesTheTicketAndItsSign) {
  // A fixed conn_id and token make the complete envelope a constant that can be written out below.
  ASSERT_TRUE(stand.NextTicketIs("127.0.0.1", std::to_string(stand.PushPort())));

  CLongConnnect conn;
  conn.SetUid("7");
  conn.Init(inbox.Callback());
  ASSERT_TRUE(stand.WaitFor([&] { return stand.Received("connect").size() == 1; }));
  // The expected sign is spelled out rather than computed, so a change in ConnectSign cannot hide
  // by altering both sides of the comparison.
  EXPECT_EQ("97469d313301ce39e5cb9b9deee8afac", CLongConnnect::ConnectSign("c1", "t1"));
  // 2a is the body length of 42: four bytes each for "c1" and "t1" with their tags and lengths,
  // then 2 + 32 for the sign.
  EXPECT_EQ("0800" "1207" + Hex("connect") + "1a2a" "0a02" + Hex("c1") + "1202" + Hex("t1") + "1a20" +
                Hex("97469d313301ce39e5cb9b9deee8afac"),
            stand.Received("connect").at(0).toObject().value("raw_hex").toString().toStdString());
  EXPECT_TRUE(stand.WaitFor([&] { return stand.SignedIn() == 1; }));
  conn.Dispose();
}

TEST_F(LongConnnectTest, RefusedSignInLeadsToANewTicketAndSocket) {
  struct Case {
    const char* script;
    const char* logLine;
  } cases[] = {
      {R"({"connect_err":3,"count":1})", "CLongConnnect::OnError pError = connect error: errcode = 3"},
      // A code the schema does not list is a refusal too, not a sign-in.
      {R"({"connect_err":7,"count":1})", "CLongConnnect::OnError pError = connect error: errcode = 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Each case gets its own service, so the ticket and connection counts below start from zero;
    // its constructor also redirects the environment to it.
    PushStand local;
    ASSERT_TRUE(local.Script(c.script));
    CLongConnnect conn;
    conn.Init(inbox.Callback());
    ASSERT_TRUE(log.WaitFor(c.logLine));
    // The refusal sets a countdown of 20, which the worker brings to 0 only on its second cycle,
    // so the retry has not begun when these two checks run.
    EXPECT_EQ(0, local.SignedIn());
    EXPECT_EQ(0u, local.Received("hi").size());
    ASSERT_TRUE(local.WaitFor([&] { return local.SignedIn() == 1; }));
    // One ticket for the refused attempt and one for the retry: a refusal never reuses its ticket.
    EXPECT_EQ(2, local.Tickets().size());
    EXPECT_EQ(2, local.Connections().size());
    conn.Dispose();
  }
}

TEST_F(LongConnnectTest, EmptyConnectAnswerSignsIn) {
  ASSERT_TRUE(stand.Script(R"({"connect":"empty","count":1})"));
  CLongConnnect conn;
  conn.Init(inbox.Callback());
  // A heartbeat is enough to show the sign-in, because the first one is sent only after the
  // connect answer has been accepted.
  ASSERT_TRUE(stand.WaitFor([&] { return stand.Received("hi").size() >= 1; }));
  EXPECT_EQ(1, stand.Tickets().size());
  conn.Dispose();
}

TEST_F(LongConnnectTest, UnansweredSignInIsGivenUpAndRetried) {
  ASSERT_TRUE(stand.Script(R"({"connect":"silent","count":1})"));
  CLongConnnect conn;
  conn.Init(inbox.Callback());
  // OnConnect leaves ES_CONNECTING with a countdown of 20. When that runs out, the worker logs
  // this line and goes idle with another 20, so the second ticket follows two cycles later.
  ASSERT_TRUE(log.WaitFor("CLongConnnect::Init CLongConnnect::ES_CONNECTING"));
  ASSERT_TRUE(stand.WaitFor([&] { return stand.SignedIn() == 1; }));
  EXPECT_EQ(2, stand.Tickets().size());
  conn.Dispose();
}

// ------------------------------------------------------------------ tickets

TEST_F(LongConnnectTest, RejectedTicketIsRetriedAfterTwoCycles) {
  ASSERT_TRUE(stand.Service().SetFault("/v2/conn_info/get", R"("errno":5,"count":1)"));
  CLongConnnect conn;
  conn.Init(inbox.Callback());
  ASSERT_TRUE(stand.Service().WaitForRequests("/v2/conn_info/get", 1));
  const auto first = std::chrono::steady_clock::now();
  // Not before two cycles; after that only that it comes (a slow machine
  // stretches every cycle, so no wall-clock ceiling).
  ASSERT_TRUE(stand.Service().WaitForRequests("/v2/conn_info/get", 2));
  // PraseParam rejects the reply and the countdown becomes 20; each cycle takes off 10, so the
  // retry comes on the second. `first` is noted only after polling has seen the request, which
  // shortens the measured wait; 1.5 cycles allows for that and still excludes a retry after one.
  EXPECT_GE(std::chrono::steady_clock::now() - first, Cycle() * 3 / 2);
  EXPECT_TRUE(log.Has("LongConnnect param error: errno = 5"));
  EXPECT_TRUE(log.Has("CLongConnnect::Init http::GetSync fail"));
  EXPECT_TRUE(stand.WaitFor([&] { return stand.SignedIn() == 1; }));
  conn.Dispose();
}

TEST_F(LongConnnectTest, SocketClientThatCannotStartIsRetriedWithANewTicket) {
  // A ticket whose port no resolver knows: the socket client fails inside its
  // Init, on the worker, which holds its lock meanwhile.
  ASSERT_TRUE(stand.NextTicketIs("127.0.0.1", "no-such-service-quorvane"));

  CLongConnnect conn;
  conn.Init(inbox.Callback());
  // Logged after the client's Init has returned, so the lines written from inside Init are already
  // in the log for the two checks below.
  ASSERT_TRUE(log.WaitFor("CLongConnnect::Init m_pTcpClient->Init fail"));
  EXPECT_TRUE(log.Has("CTcpClient::Impl::Init fail! e.what = "));
  EXPECT_TRUE(log.Has("CLongConnnect::OnError pError = "));
  EXPECT_TRUE(stand.Connections().isEmpty());
  // Two cycles later a fresh ticket leads to a signed-in socket.
  ASSERT_TRUE(stand.WaitFor([&] { return stand.SignedIn() == 1; }));
  EXPECT_EQ(2, stand.Tickets().size());
  conn.Dispose();
}

// A loopback listener whose accept queue is full: connects to it get no
// answer, so a socket client stays connecting.
class DeafListener {
 public:
  DeafListener() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The address carries port 0, so bind picks a free port and getsockname reads it back into
    // addr. With a backlog of 0, Linux still queues one finished connection.
    ok_ = bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(listener_, 0) == 0 &&
          getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    port_ = ntohs(addr.sin_port);
    // One connection fills the queue; it is never accepted.
    filler_ = socket(AF_INET, SOCK_STREAM, 0);
    // Succeeds without an accept, since the kernel completes the handshake for a queued
    // connection.
    ok_ = ok_ && connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~DeafListener() {
    close(filler_);
    close(listener_);
  }
  // Check this before using Port, which means nothing if a step of the setup failed.
  bool Ok() const { return ok_; }
  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
  bool ok_ = false;
};

TEST_F(LongConnnectTest, SocketThatNeverConnectsIsGivenUpAfterTwoCycles) {
  DeafListener deaf;
  ASSERT_TRUE(deaf.Ok());
  ASSERT_TRUE(stand.NextTicketIs("127.0.0.1", std::to_string(deaf.Port())));

  CLongConnnect conn;
  conn.Init(inbox.Callback());
  ASSERT_TRUE(stand.Service().WaitForRequests("/v2/conn_info/get", 1));
  const auto first = std::chrono::steady_clock::now();
  ASSERT_TRUE(log.WaitFor("CLongConnnect::Init CLongConnnect::ES_INITING"));
  // ES_INITING begins with a countdown of 20 and runs out on the second cycle; the bound is lower
  // because `first` is noted a little late.
  EXPECT_GE(std::chrono::steady_clock::now() - first, Cycle() * 3 / 2);
  EXPECT_FALSE(log.Has("CLongConnnect::OnConnect"));
  // Given up after two cycles, the next attempt follows one cycle later
  // (not earlier; no wall-clock ceiling, as above).
  ASSERT_TRUE(stand.Service().WaitForRequests("/v2/conn_info/get", 2));
  // Going idle with 8 lets the very next cycle bring the countdown to -2 and start the attempt:
  // three cycles in all, and 2.5 excludes a start on the second.
  EXPECT_GE(std::chrono::steady_clock::now() - first, Cycle() * 5 / 2);
  ASSERT_TRUE(stand.WaitFor([&] { return stand.SignedIn() == 1; }));
  conn.Dispose();
}

TEST(PraseParamTest, AcceptsOnlyCompleteTickets) {
  TestLog log;
  struct Case {
    const char* reply;
    const char* logLine;  // null: accepted
    const char* port;
  } cases[] = {
      {R"({"errno":0,"data":{"ip":"127.0.0.1","port":9000,"conn_id":"a","token":"b"}})", nullptr, "9000"},
      {R"({"errno":0,"data":{"ip":"127.0.0.1","port":"9001","conn_id":"a","token":"b"}})", nullptr, "9001"},
      // Only the number 0 succeeds: no errno, or a text, is a failure.
      {R"({"data":{"ip":"127.0.0.1","port":"9001","conn_id":"a","token":"b"}})",
       "LongConnnect param error: errno = -1", nullptr},
      {R"({"errno":"0","data":{"ip":"127.0.0.1","port":"9001","conn_id":"a","token":"b"}})",
       "LongConnnect param error: errno = -1", nullptr},
      {R"({"errno":0,"data":{"ip":"127.0.0.1","port":9000,"conn_id":5,"token":"b"}})",
       "LongConnnect some param is empty", nullptr},
      {R"({"errno":0,"data":{"ip":"127.0.0.1","port":9000,"conn_id":"a","token":""}})",
       "LongConnnect some param is empty", nullptr},
      {R"({"errno":0,"data":{"ip":"127.0.0.1","conn_id":"a","token":"b"}})", "LongConnnect some param is empty",
       nullptr},
      {R"({"errno":0,"data":{}})", "LongConnnect no data info", nullptr},
      {R"({"errno":0})", "LongConnnect no data info", nullptr},
      {R"({"errno":12,"data":{"ip":"127.0.0.1","port":9000,"conn_id":"a","token":"b"}})",
       "LongConnnect param error: errno = 12", nullptr},
      {R"({"errno":0,"data":{"ip":"1)", "LongConnnect PraseParam parse data fail", nullptr},
      {R"([1,2])", "LongConnnect param error: errno = -1", nullptr},
      {"", "LongConnnect PraseParam parse data fail", nullptr},
  };
  // PraseParam looks at errno first, then at data, then at the fields, so errno 12 fails even with
  // a complete ticket. A number as conn_id reads as an empty text; only the port may be either a
  // text or a number, and a port that is left out stays empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const std::string text = c.reply;
    // Every field starts with an old value, so an accepted reply has to replace all four.
    CLongConnnect::Ticket ticket{"old-ip", "1", "old-id", "old-token"};
    const bool ok = PraseParam(std::vector<char>(text.begin(), text.end()), ticket);
    EXPECT_EQ(c.logLine == nullptr, ok);
    if (ok) {
      EXPECT_EQ("127.0.0.1", ticket.ip);
      EXPECT_EQ(c.port, ticket.port);
      EXPECT_EQ("a", ticket.conn_id);
      EXPECT_EQ("b", ticket.token);
    } else {
      EXPECT_EQ("old-token", ticket.token);  // a rejected reply changes nothing
      EXPECT_TRUE(log.Has(c.logLine));
    }
  }
  // The reply is logged before it is checked, so an unusable one appears too; the space at the end
  // comes from the log format.
  EXPECT_TRUE(log.Has("http::GetSync return [1,2] "));
}

TEST(PraseParamTest, LoggedReplyLeavesTheTokenOut) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"data":{"token":"s3cr\"et","ip":"x"}})", R"({"data":{"token":"***","ip":"x"}})"},
      {R"({"token" : 12345, "a":1})", R"({"token" : "***", "a":1})"},
      {R"({"token":"a"},{"token":"b"})", R"({"token":"***"},{"token":"***"})"},
      {R"({"tokens":"keep","x":"token"})", R"({"tokens":"keep","x":"token"})"},
      {R"({"token":"cut)", R"({"token":"***")"},
  };
  // A backslash makes the scan skip the next character, so the escaped quote does not end the
  // first value. The bare 12345 ends at the comma and is replaced by a quoted mask. "tokens" does
  // not match because the key is searched with both quotes, and "token" as a value stays because
  // no colon follows it. A value cut off at the end is masked up to the end of the reply.
  for (const Case& c : cases) EXPECT_EQ(c.out, MaskTicketReply(c.in)) << c.in;
}

// ------------------------------------------------------------------ heartbeats

// A silent server gets a heartbeat every cycle; after three unanswered ones
// the link counts as dead and a new ticket and socket replace it.
TEST_F(LongConnnectTest, UnansweredHeartbeatsGiveUpTheLinkAndReconnect) {
  ASSERT_TRUE(stand.Script(R"({"hi":"ignore"})"));
  CLongConnnect conn;
  conn.Init(inbox.Callback());
  // The script has no count, so the replacement link goes unanswered as well and may itself be
  // replaced; hence at least 2 sign-ins, not exactly 2.
  ASSERT_TRUE(stand.WaitFor([&] { return stand.SignedIn() >= 2 && stand.Open() == 1; }));
  EXPECT_FALSE(stand.Connections().at(0).toObject().value("open").toBool());
  EXPECT_TRUE(log.Has("CLongConnnect heartbeat unanswered 3 times, reconnecting"));

  const QJsonValue first = stand.Connections().at(0).toObject().value("id");
  std::vector<long long> firstHis;
  for (const QJsonValue& r : stand.Received("hi")) {
    // The replacement socket sends heartbeats too, so only those of the first connection are kept.
    if (r.toObject().value("conn") == first) firstHis.push_back(r.toObject().value("ms").toVariant().toLongLong());
  }
  // Signing in sends the first and sets the unanswered count to 1. The next two cycles send one
  // each, and the cycle after that finds 3 and reconnects without sending a fourth.
  ASSERT_EQ(3u, firstHis.size());
  // Load only stretches cycles; sending every second cycle would put the
  // gap at 2 or more.
  const double gap = MedianGapInCycles(firstHis, 1);
  // Three arrivals with the first skipped leave a single gap, between two heartbeats that were
  // both sent by worker cycles.
  EXPECT_GE(gap, 0.6);
  EXPECT_LT(gap, 1.9);
  conn.Dispose();
}

TEST_F(LongConnnectTest, HeartbeatEverySecondCycleWhileTheServerAnswers) {
  CLongConnnect conn;
  conn.Init(inbox.Callback());
  // An answer sets the countdown to 16: the next cycle leaves 6 and sends nothing, the one after
  // reaches -4 and sends. Five arrivals, the first skipped, give three gaps for the median.
  ASSERT_TRUE(stand.WaitFor([&] { return stand.Received("hi").size() >= 5; }));
  // Never every cycle (median about 1); every third cycle would reach 3.
  const double gap = MedianGapInCycles(stand.Times("hi"), 1);
  EXPECT_GE(gap, 1.5);
  EXPECT_LT(gap, 2.9);
  // Each answer resets the unanswered count, so the link is never given up.
  EXPECT_EQ(1, stand.Connections().size());
  conn.Dispose();
}

// ------------------------------------------------------------------ messages

TEST_F(LongConnnectTest, OnlyOtherNamesReachTheOwnerWithTheirMid) {
  CLongConnnect conn;
  inbox.ackVia = &conn;
  conn.Init(inbox.Callback());
  ASSERT_TRUE(stand.WaitFor([&] { return stand.SignedIn() == 1; }));

  ASSERT_TRUE(stand.Send(R"({"name":"notify_message","mid":42,"notify":{"push_type":2,"title":"t"}})"));
  // The connection consumes this envelope and the next itself, as a sign-in and as a heartbeat
  // answer, so neither is in the expected list.
  ASSERT_TRUE(stand.Send(R"({"name":"connect","content_hex":"0800"})"));
  ASSERT_TRUE(stand.Send(R"({"name":"hi","content_hex":"0a026869"})"));
  // Names are compared exactly: a capital letter or a trailing space makes an ordinary envelope
  // that goes to the owner.
  ASSERT_TRUE(stand.Send(R"({"name":"Hi","mid":1})"));
  ASSERT_TRUE(stand.Send(R"({"name":"connect ","mid":2})"));
  // The cut-off envelope fails to parse and OnRecieve drops it, which is why mid 3 is not
  // expected.
  ASSERT_TRUE(stand.Send(R"({"name":"lost","mid":3,"content_hex":"0a03616263","mode":"truncated"})"));
  ASSERT_TRUE(stand.Send(R"({"name":"send_message","mid":4,"content_hex":"0a0568656c6c6f","mode":"split"})"));
  // This mid is written as a text because a JSON number held as a double cannot represent 2^64 - 1
  // exactly. The repeat of 2 accounts for the last two expected entries.
  ASSERT_TRUE(stand.Send(R"({"name":"notify_message","mid":"18446744073709551615","mode":"coalesce","repeat":2})"));

  const std::vector<std::pair<uint64_t, std::string>> expected = {
      {42, "notify_message"}, {1, "Hi"}, {2, "connect "}, {4, "send_message"},
      {UINT64_MAX, "notify_message"}, {UINT64_MAX, "notify_message"}};
  ASSERT_TRUE(stand.WaitFor([&] { return inbox.Got().size() >= expected.size(); }))
      << log.Text();
  // Comparing whole lists also checks the order and that nothing extra arrived.
  EXPECT_EQ(expected, inbox.Got());

  // Each one was answered from inside the callback, under its own name.
  ASSERT_TRUE(stand.WaitFor([&] { return stand.Received("send_message").size() == 1; }));
  // 0c is 12, the length of "send_message"; 1a 02 08 00 is the two-byte answer from Inbox, and
  // Write sets mid 0 explicitly, so it appears as 08 00.
  EXPECT_EQ("0800" "120c" + Hex("send_message") + "1a020800",
            stand.Received("send_message").at(0).toObject().value("raw_hex").toString().toStdString());
  // The broken envelope was dropped without harm to the link.
  EXPECT_EQ(1, stand.Connections().size());
  EXPECT_EQ(1, stand.Open());
  conn.Dispose();
}

TEST_F(LongConnnectTest, MessageWrittenBeforeTheFirstSocketGoesOutOnceAfterSignIn) {
  CLongConnnect conn;
  // No socket client exists before Init, so Write puts the envelope in the queue, which OnRecieve
  // empties once the sign-in is accepted.
  conn.Write(0, "early", "\x08\x00", 2);
  EXPECT_TRUE(log.Has("CLongConnnect::Write nullptr == m_pTcpClient"));
  conn.Init(inbox.Callback());
  ASSERT_TRUE(stand.WaitFor([&] { return stand.Received("early").size() == 1; }));
  const long long connectSeq = stand.Received("connect").at(0).toObject().value("seq").toVariant().toLongLong();
  // The sequence numbers give the order of arrival: the queued envelope must come after the
  // connect request.
  EXPECT_GT(stand.Received("early").at(0).toObject().value("seq").toVariant().toLongLong(), connectSeq);

  // The server drops the socket: a new ticket, a new socket, and the early
  // message is not sent again.
  ASSERT_TRUE(stand.Send(R"({"mode":"close"})"));
  ASSERT_TRUE(stand.WaitFor([&] { return stand.SignedIn() == 2 && stand.Open() == 1; }));
  EXPECT_EQ(2, stand.Tickets().size());
  ASSERT_TRUE(stand.WaitFor([&] { return stand.Received("hi").size() >= 2; }));
  // OnRecieve clears the queue once it has been written out, so the second sign-in finds nothing
  // to send.
  EXPECT_EQ(1u, stand.Received("early").size());
  conn.Dispose();
}

TEST_F(LongConnnectTest, ForeignFrameHeaderEndsTheSocketAndReconnects) {
  for (const char* mode : {"bad_header", "bad_tag", "length2049"}) {
    SCOPED_TRACE(mode);
    PushStand local;
    CLongConnnect conn;
    conn.Init(inbox.Callback());
    ASSERT_TRUE(local.WaitFor([&] { return local.SignedIn() == 1; }));
    // The log is shared by the modes: each must add its own error line.
    const int errors = log.Count("CLongConnnect::OnError pError = Success");
    ASSERT_TRUE(local.Send(std::string(R"({"name":"x","mode":")") + mode + "\"}"));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return log.Count("CLongConnnect::OnError pError = Success") > errors; }, 10s, 20ms));
    // The count includes the first, now dead socket, so 2 means one reconnect.
    ASSERT_TRUE(local.WaitFor([&] { return local.SignedIn() == 2; }));
    EXPECT_EQ(2, local.Tickets().size());
    // The first socket was given up when the second attempt began.
    EXPECT_TRUE(local.WaitFor([&] { return local.Open() == 1; }));
    conn.Dispose();
  }
}

// ------------------------------------------------------------------ dispose

TEST_F(LongConnnectTest, DisposeIsPromptDuringATicketRequest) {
  ASSERT_TRUE(stand.Service().SetFault("/v2/conn_info/get", R"("delay_ms":10000,"count":1)"));
  CLongConnnect conn;
  conn.Init(inbox.Callback());
  ASSERT_TRUE(stand.Service().WaitForRequests("/v2/conn_info/get", 1));
  const auto start = std::chrono::steady_clock::now();
  // The worker is waiting in RequestTicket for the held reply. Dispose marks that request
  // abandoned and wakes the worker, so the join does not have to wait for the answer.
  conn.Dispose();
  // Well inside the held reply's delay, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  // The worker writes this line as its last step and Dispose joins it, so the line is there
  // without polling.
  EXPECT_TRUE(log.Has("CLongConnnect::Init error"));
  // ConnectAttempt checks for the stop right after the request returns, before it creates a socket
  // client.
  EXPECT_EQ(0, stand.Connections().size());
}

TEST_F(LongConnnectTest, DisposeOfASignedInConnectionIsPromptAndFinal) {
  // Created with new so that Dispose and destruction are separate steps; the destructor calls
  // Dispose a second time, which must find nothing left to do.
  CLongConnnect* conn = new CLongConnnect;
  conn->Init(inbox.Callback());
  ASSERT_TRUE(stand.WaitFor([&] { return stand.SignedIn() == 1; }));
  const auto start = std::chrono::steady_clock::now();
  conn->Dispose();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // The service notices the closed socket in its own time, so this has to be polled.
  ASSERT_TRUE(stand.WaitFor([&] { return stand.Open() == 0; }));
  EXPECT_FALSE(stand.Send(R"({"name":"late","mid":9})"));
  delete conn;
  // The connect and heartbeat answers are handled inside the connection, so an undisturbed session
  // leaves the inbox empty.
  EXPECT_TRUE(inbox.Got().empty());
}

}  // namespace
