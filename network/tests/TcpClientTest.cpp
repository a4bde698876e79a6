/*
 * Runs CTcpClient against a real loopback socket and checks its framing, callbacks and shutdown
 * from the outside. A test normally creates a Peer, hands its port to the client, accepts the
 * connection, then exchanges raw bytes whose expected form comes from Frame. Callbacks can arrive
 * on the client's I/O thread, so Events stores them under a mutex and the test thread polls copies
 * through WaitFor. Peer and Events are declared ahead of the client so that they outlive it,
 * because the callbacks hold pointers into them.
 */
#include "network/TcpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "testsupport/TestEnv.h"

using namespace std::chrono_literals;

namespace {

// Builds the nine header bytes (kind, tag, length) and appends the body: Frame("one") gives 01 49
// 96 02 d3 00 00 00 03 and then the text. A length of UINT32_MAX means "take the body's size";
// another value lets a test send a header that disagrees with its body.
std::string Frame(const std::string& body, unsigned char kind = 1, uint32_t tag = 0x499602D3u,
                  uint32_t length = UINT32_MAX) {
  if (length == UINT32_MAX) length = static_cast<uint32_t>(body.size());
  std::string out;
  out.push_back(static_cast<char>(kind));
  for (uint32_t v : {tag, length}) {
    // Shifts of 24, 16, 8 and 0 emit the highest byte first, whatever the byte order of the host.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
  return out + body;
}

std::string Hex(const std::string& bytes) { return testsupport::Hex(bytes); }

// A one-connection peer on 127.0.0.1 with blocking calls bounded by time-outs.
class Peer {
 public:
  Peer() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system pick a free port, so tests running side by side do not collide;
    // getsockname below finds out which one it was.
    addr.sin_port = 0;
    EXPECT_EQ(0, bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    // From here on the kernel completes handshakes by itself, so a client can connect before the
    // test reaches Accept.
    EXPECT_EQ(0, listen(listen_, 4));
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = std::to_string(ntohs(addr.sin_port));
  }
  ~Peer() {
    CloseConnection();
    if (listen_ >= 0) close(listen_);
  }

  const char* Port() const { return port_.c_str(); }

  // Polls before accepting, so a client that never connects fails the test after the time-out
  // instead of blocking it.
  bool Accept(std::chrono::milliseconds timeout = 5s) {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
    conn_ = accept(listen_, nullptr, nullptr);
    int one = 1;
    // Without this, small sends could be held back and merged, and the tests that split a frame
    // would exercise less.
    setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return conn_ >= 0;
  }

  // Exactly `n` bytes, or what arrived before the time-out or end of stream.
  std::string Read(std::size_t n, std::chrono::milliseconds timeout = 5s) {
    std::string out;
    // One deadline covers the whole call; each pass polls only for the time left, so bytes
    // trickling in cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{conn_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) != 1) break;
      char buf[4096];
      // Capped at what is still wanted, so the bytes of a following frame stay in the socket for
      // the next Read.
      const ssize_t got = recv(conn_, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) break;
      out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
  }

  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test process. A failed ASSERT_EQ returns from Send only; the calling test
  // carries on.
  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
  }

  void CloseConnection() {
    if (conn_ >= 0) close(conn_);
    // The reset makes a second call harmless, which the destructor relies on after a test has
    // closed the connection itself.
    conn_ = -1;
  }

  void CloseListener() {
    close(listen_);
    listen_ = -1;
  }

 private:
  int listen_ = -1;
  int conn_ = -1;
  std::string port_;
};

// What the client's callbacks reported, readable from the test thread.
struct Events {
  // Guards connected, data and errors; the two atomics below are used without it.
  std::mutex lock;
  int connected = 0;
  std::vector<std::string> data;
  std::vector<std::string> errors;
  // Set by a test once Dispose has returned; a callback that starts after that adds to lateCalls.
  std::atomic<bool> disposed{false};
  std::atomic<int> lateCalls{0};

  CTcpClient::ConnectCallback OnConnected() {
    return [this] {
      if (disposed) ++lateCalls;
      std::lock_guard<std::mutex> g(lock);
      ++connected;
    };
  }
  CTcpClient::DataCallback OnData() {
    return [this](const void* p, unsigned int n) {
      if (disposed) ++lateCalls;
      std::lock_guard<std::mutex> g(lock);
      // Copies the bytes, so nothing depends on the client's buffer later. An empty frame still
      // adds an entry, which lets tests count it.
      data.emplace_back(static_cast<const char*>(p), n);
    };
  }
  CTcpClient::ErrorCallback OnError() {
    return [this](const char* text) {
      if (disposed) ++lateCalls;
      std::lock_guard<std::mutex> g(lock);
      errors.emplace_back(text);
    };
  }
  bool Init(CTcpClient& client, const char* port, const char* host = "127.0.0.1") {
    return client.Init(host, port, OnConnected(), OnData(), OnError());
  }
  int Connected() {
    std::lock_guard<std::mutex> g(lock);
    return connected;
  }
  // Returns a copy made under the lock, so the test can index it while callbacks go on appending.
  std::vector<std::string> Data() {
    std::lock_guard<std::mutex> g(lock);
    return data;
  }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> g(lock);
    return errors;
  }
};

class TcpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"TcpClientTest");
    logPath_ = base::testing::ProgramLogPath();
  }
  void TearDown() override { CloseProgramLog(); }

  // True when the log holds `text` (ASCII) somewhere.
  bool LogHas(const std::string& text) {
    const std::string raw = testsupport::ReadFile(logPath_);
    std::string narrow;
    // Treats the log as two-byte characters, low byte first, and keeps the low byte where the high
    // one is zero: 54 00 becomes "T". Other characters turn into "?", and an odd last byte is
    // ignored.
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
      narrow.push_back(raw[i + 1] == 0 ? raw[i] : '?');
    }
    return narrow.find(text) != std::string::npos;
  }

  std::string logPath_;
};

// ---------------------------------------------------------------- writing

TEST_F(TcpClientTest, FramesHandedOverBeforeTheConnectGoOutOnceItIsUp) {
  Peer peer;
  Events ev;
  CTcpClient client;
  ASSERT_TRUE(ev.Init(client, peer.Port()));
  // Handed over at once, before the connect can have completed.
  const std::string bodies[] = {"hello world!", "", std::string(2048, 'x')};
  for (const std::string& body : bodies) client.Write(const_cast<char*>(body.data()), body.size());

  ASSERT_TRUE(peer.Accept());
  const std::string first = peer.Read(9 + 12);
  // Spelled out in hex so that the wire layout is pinned independently of Frame, which the other
  // expectations use. The last byte, 0c, is the body's 12.
  EXPECT_EQ("01 49 96 02 d3 00 00 00 0c", Hex(first.substr(0, 9)));
  EXPECT_EQ("hello world!", first.substr(9));
  EXPECT_EQ(Frame(""), peer.Read(9));
  EXPECT_EQ(Frame(std::string(2048, 'x')), peer.Read(9 + 2048));
  EXPECT_TRUE(testsupport::WaitFor([&] { return ev.Connected() == 1; }));
  EXPECT_TRUE(ev.Errors().empty());
  client.Dispose();
}

TEST_F(TcpClientTest, OverlongBodyIsRefusedAndLogged) {
  Peer peer;
  Events ev;
  CTcpClient client;
  ASSERT_TRUE(ev.Init(client, peer.Port()));
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(testsupport::WaitFor([&] { return ev.Connected() == 1; }));

  // One byte above the 2048 that the test before this one gets through.
  std::string big(2049, 'b');
  std::string after = "after";
  client.Write(big.data(), big.size());
  client.Write(after.data(), after.size());
  // Frames keep their order, so the next frame on the wire shows that the
  // long one was never sent, not even cut.
  EXPECT_EQ(Frame("after"), peer.Read(9 + 5));
  EXPECT_TRUE(LogHas("TcpClient can write data less than 2048byte"));
  client.Dispose();
}

TEST_F(TcpClientTest, WritesFromTwoThreadsStayWholeFrames) {
  Peer peer;
  Events ev;
  CTcpClient client;
  ASSERT_TRUE(ev.Init(client, peer.Port()));
  ASSERT_TRUE(peer.Accept());
  constexpr int kEach = 200;
  auto writer = [&client](char who) {
    for (int i = 0; i < kEach; ++i) {
      // Bodies look like "a7" followed by 300 times "a": the number exposes lost or reordered
      // frames, the filler exposes bytes mixed in from the other writer.
      std::string body = std::string(1, who) + std::to_string(i) + std::string(300, who);
      client.Write(body.data(), body.size());
    }
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  // Both writers finish before the first Read, so up to 124,980 bytes may be waiting between
  // client and peer.
  a.join();
  b.join();

  int next[2] = {0, 0};
  for (int n = 0; n < 2 * kEach; ++n) {
    const std::string header = peer.Read(9);
    ASSERT_EQ(9u, header.size());
    ASSERT_EQ(Frame("").substr(0, 5), header.substr(0, 5));
    // The uint8_t casts stop a signed char from spreading its sign bit into the higher bytes. For
    // body "a0…" the bytes 00 00 01 2e give 302.
    const uint32_t length = (uint32_t(uint8_t(header[5])) << 24) | (uint32_t(uint8_t(header[6])) << 16) |
                            (uint32_t(uint8_t(header[7])) << 8) | uint32_t(uint8_t(header[8]));
    const std::string body = peer.Read(length);
    ASSERT_EQ(length, body.size());
    const int who = body[0] == 'a' ? 0 : 1;
    // The two writers may interleave in any order, but each one's frames must keep theirs, hence a
    // counter per writer.
    EXPECT_EQ(std::string(1, body[0]) + std::to_string(next[who]) + std::string(300, body[0]), body);
    ++next[who];
  }
  EXPECT_EQ(kEach, next[0]);
  EXPECT_EQ(kEach, next[1]);
  client.Dispose();
}

// ---------------------------------------------------------------- reading

TEST_F(TcpClientTest, FramesAreDeliveredOnePerCallbackWhateverTheSegments) {
  Peer peer;
  Events ev;
  CTcpClient client;
  ASSERT_TRUE(ev.Init(client, peer.Port()));
  ASSERT_TRUE(peer.Accept());

  peer.Send(Frame("one") + Frame("two"));  // two frames in one segment
  const std::string split = Frame(std::string(1500, 's'));
  // The cuts fall inside the header, after 4 of its 9 bytes, and inside the body: the next 700
  // bytes hold 5 of header and 695 of body, and the last 805 finish it.
  peer.Send(split.substr(0, 4));
  peer.Send(split.substr(4, 700));
  peer.Send(split.substr(704));
  peer.Send(Frame(""));

  ASSERT_TRUE(testsupport::WaitFor([&] { return ev.Data().size() == 4; }));
  const std::vector<std::string> got = ev.Data();
  EXPECT_EQ("one", got[0]);
  EXPECT_EQ("two", got[1]);
  EXPECT_EQ(std::string(1500, 's'), got[2]);
  EXPECT_EQ("", got[3]);
  EXPECT_TRUE(ev.Errors().empty());
  client.Dispose();
}

TEST_F(TcpClientTest, AForeignHeaderGivesOneErrorAndStopsReading) {
  struct Case {
    const char* what;
    std::string header;
  } cases[] = {
      {"kind 2", Frame("", 2)},
      {"other tag", Frame("", 1, 0x499602D4u)},
      {"length 2049", Frame("", 1, 0x499602D3u, 2049)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Peer peer;
    Events ev;
    CTcpClient client;
    ASSERT_TRUE(ev.Init(client, peer.Port()));
    ASSERT_TRUE(peer.Accept());
    // A valid frame follows directly, so a client that merely skipped the bad header would deliver
    // it and fail the check below.
    peer.Send(c.header + Frame("valid"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return ev.Errors().size() == 1; }));
    // The bytes themselves were read without a socket error, so the text is that of an error code
    // holding no error.
    EXPECT_EQ("Success", ev.Errors()[0]);
    EXPECT_TRUE(LogHas("TcpClient do_read_header fail: ec.message() = Success"));
    // A client still reading would now see the valid frame and the end of the stream.
    peer.Send(Frame("more"));
    peer.CloseConnection();
    // Expects nothing to happen, so each passing case takes the full 300 ms.
    EXPECT_FALSE(testsupport::WaitFor([&] { return !ev.Data().empty() || ev.Errors().size() > 1; }, 300ms));
    client.Dispose();
  }
}

TEST_F(TcpClientTest, PeerClosingReportsTheReadError) {
  Peer peer;
  Events ev;
  CTcpClient client;
  ASSERT_TRUE(ev.Init(client, peer.Port()));
  ASSERT_TRUE(peer.Accept());
  // Twelve bytes are the whole header plus "abc", so the stream ends during the body read, as the
  // log text below confirms.
  peer.Send(Frame("abcdef").substr(0, 12));  // the body stops half way
  peer.CloseConnection();
  ASSERT_TRUE(testsupport::WaitFor([&] { return ev.Errors().size() == 1; }));
  EXPECT_EQ("End of file", ev.Errors()[0]);
  EXPECT_TRUE(LogHas("TcpClient do_read_body fail: ec.message() = End of file"));
  EXPECT_TRUE(ev.Data().empty());
  client.Dispose();
}

// ---------------------------------------------------------------- lifecycle

TEST_F(TcpClientTest, RefusedConnectReportsAnError) {
  std::string port;
  {
    // Leaving the block closes the listener, so the port was valid a moment ago but nobody answers
    // on it now. It is copied out because Port() points into the Peer.
    Peer closed;
    port = closed.Port();
  }
  Events ev;
  CTcpClient client;
  // Init still succeeds here: the connect runs on afterwards and its failure arrives through the
  // error callback.
  ASSERT_TRUE(ev.Init(client, port.c_str()));
  ASSERT_TRUE(testsupport::WaitFor([&] { return ev.Errors().size() == 1; }));
  EXPECT_EQ("Connection refused", ev.Errors()[0]);
  EXPECT_TRUE(LogHas("TcpClient do_connect fail: strError = Connection refused"));
  EXPECT_EQ(0, ev.Connected());
  client.Dispose();
}

TEST_F(TcpClientTest, InitThatCannotResolveFailsAndReportsBeforeReturning) {
  Events ev;
  CTcpClient client;
  // An unknown service name fails locally, without asking any name server.
  EXPECT_FALSE(ev.Init(client, "no-such-service-quorvane"));
  // Checked without WaitFor, because this error must have been reported by the time Init returns.
  ASSERT_EQ(1u, ev.Errors().size());
  EXPECT_FALSE(ev.Errors()[0].empty());
  EXPECT_TRUE(LogHas("CTcpClient::Impl::Init fail! e.what = "));
  std::string body = "x";
  client.Write(body.data(), body.size());  // nothing to write to; must not crash
  client.Dispose();
}

TEST_F(TcpClientTest, DisposeOfAnIdleConnectionIsPromptAndFinal) {
  Peer peer;
  Events ev;
  auto* client = new CTcpClient;
  ASSERT_TRUE(ev.Init(*client, peer.Port()));
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(testsupport::WaitFor([&] { return ev.Connected() == 1; }));

  // The peer stays silent and keeps the socket open: Dispose must not wait
  // for it (a wait for the pending read would never end).
  std::atomic<bool> returned{false};
  // Runs on a thread of its own so that WaitFor can put a limit on how long Dispose takes.
  std::thread disposer([&] {
    client->Dispose();
    returned = true;
  });
  EXPECT_TRUE(testsupport::WaitFor([&] { return returned.load(); }));
  disposer.join();
  ev.disposed = true;

  // The socket is closed, and the spent client stays silent.
  EXPECT_EQ("", peer.Read(1, 2s));
  peer.Send(Frame("late"));
  std::string body = "x";
  client->Write(body.data(), body.size());
  // Dispose is final: the same object cannot be started again.
  EXPECT_FALSE(ev.Init(*client, peer.Port()));
  EXPECT_EQ(0, ev.lateCalls.load());
  delete client;
}

TEST_F(TcpClientTest, DestructorWithoutDisposeStopsTheClient) {
  Peer peer;
  Events ev;
  {
    CTcpClient client;
    ASSERT_TRUE(ev.Init(client, peer.Port()));
    ASSERT_TRUE(peer.Accept());
    // The block ends with the connection up and the peer silent, so the destructor alone has to
    // stop the client.
    ASSERT_TRUE(testsupport::WaitFor([&] { return ev.Connected() == 1; }));
  }
  EXPECT_EQ("", peer.Read(1, 2s));
}

// An owner may delete its client from inside any of the client's callbacks
// (the I/O thread cannot join itself): the client ends after that callback,
// closes the socket and calls nothing more.
TEST_F(TcpClientTest, DeletedFromItsOwnCallbackItEndsAfterThatCallback) {
  enum class In { Connect, Data, Error };
  for (In where : {In::Connect, In::Data, In::Error}) {
    SCOPED_TRACE(static_cast<int>(where));
    Peer peer;
    CTcpClient* client = new CTcpClient;
    std::atomic<bool> deleted{false};
    std::atomic<int> lateCalls{0};
    std::atomic<int> frames{0};
    auto on = [&](In event) {
      if (deleted) {
        ++lateCalls;
      } else if (event == where) {
        CTcpClient* doomed = client;  // read before the test thread may go on
        // Set before the delete, so a callback made during or after destruction counts as late.
        // The test thread may therefore move on while the delete is still running.
        deleted = true;
        delete doomed;
      }
    };
    ASSERT_TRUE(client->Init(
        "127.0.0.1", peer.Port(), [&] { on(In::Connect); },
        [&](const void*, unsigned int) {
          ++frames;
          on(In::Data);
        },
        [&](const char*) { on(In::Error); }));
    ASSERT_TRUE(peer.Accept());
    // Both frames go out together, so the second may already have reached the client when the
    // first callback deletes it; it must not be delivered, hence the expected count of 1 below.
    if (where == In::Data) peer.Send(Frame("one") + Frame("two"));
    if (where == In::Error) peer.Send(Frame("x", 2));
    ASSERT_TRUE(testsupport::WaitFor([&] { return deleted.load(); }));
    // The socket is closed by the client's own thread once the callback ended.
    EXPECT_EQ("", peer.Read(1, 5s));
    EXPECT_EQ(0, lateCalls.load());
    EXPECT_EQ(where == In::Data ? 1 : 0, frames.load());
  }
}

}  // namespace
