// The push server: hands out connection tickets at "/v2/conn_info/get" and
// speaks the framed push protocol on 127.0.0.1 (port announced as
// "push-port N"; --push-port=N fixes it).  Tests steer it through
// /__control/push/* (see README.md).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "Service.h"
#include "client/client_push.pb.h"
#include "client/connect.pb.h"
#include "client/hi.pb.h"
#include "common/data.pb.h"
#include "msg.pb.h"

namespace localservice {
namespace {

// The word expected in bytes 1 to 4 of a frame's header. ReadLoop drops a connection that sends
// another one, and Send's "bad_tag" mode sends this value plus 1.
constexpr uint32_t kTag = 0x499602D3u;
// The longest body ReadLoop accepts. Send does not hold its own frames to it, and "length2049"
// goes one byte over on purpose.
constexpr uint32_t kMaxBody = 2048;

// The loop variable is an unsigned char: with a signed one, bytes from 0x80 up would give a
// negative index into digits.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The reverse of Hex for content given by a test. An odd last digit is dropped, and a pair that is
// no hex number becomes a zero byte, as strtol returns 0 for it.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  return out;
}

// Builds the 9 bytes before a body: kind, tag and length, the last two with the high byte first. A
// length of 300 ends the header in 00 00 01 2c. The defaults make a correct header; Send overrides
// them for its faulty frames.
std::string Header(uint32_t length, unsigned char kind = 1, uint32_t tag = kTag) {
  std::string out(1, static_cast<char>(kind));
  for (uint32_t v : {tag, length}) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
  return out;
}

uint32_t BigEndian(const unsigned char* p) {
  // Widened before shifting: a byte from 0x80 up moved left by 24 would not fit the int it is
  // promoted to.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

std::string Envelope(uint64_t mid, const std::string& name, const std::string& content) {
  im::Msg msg;
  msg.set_mid(mid);
  msg.set_name(name);
  msg.set_content(content);
  return msg.SerializeAsString();
}

// A ConnectResponse with any code, also one the schema does not list.
std::string ConnectResponseBytes(long long code) {
  // Written by hand in protobuf's wire format: 0x08 announces field 1 as a varint, and the number
  // follows in groups of 7 bits, lowest first, with the top bit set while more follow. Code 300
  // gives ac 02. The unsigned copy lets the shifts of a negative code reach zero, and do/while
  // still writes one byte for code 0.
  std::string out(1, '\x08');
  uint64_t v = static_cast<uint64_t>(code);
  do {
    unsigned char byte = v & 0x7F;
    v >>= 7;
    if (v) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (v);
  return out;
}

// recv may return fewer bytes than asked, so it is repeated until n have come. False stands for a
// closed link as well as an error, and bytes read until then are lost to the caller.
bool ReadExactly(int fd, unsigned char* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = recv(fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

QJsonObject ParseBody(const Call& call) {
  // A body that is no JSON object yields an empty object, so the callers' defaults apply instead
  // of an error.
  return QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
}

// How the next "connect" requests are answered, one step per request.
struct ConnectStep {
  // An empty mode, as in a default step, means no script: OnConnect then answers by the request's
  // own validity.
  std::string mode;  // "code", "silent", "empty"
  long long code = 0;
  int remaining = 1;  // 0: for good
};

// One thread accepts and one per connection reads, while the HTTP handlers issue tickets, script
// answers and send frames. They meet in the members under mutex_ and in each Conn. Where locks
// nest, the order is mutex_ before a Conn's lock, and frames before lock; the reverse could
// deadlock. Bytes are sent without holding mutex_, so a slow peer does not stop the readers from
// recording.
class PushServer {
 public:
  explicit PushServer(Service& service) : service_(service), started_(std::chrono::steady_clock::now()) {}
  // Stop may have run already through the service's stop hook; its first line makes the second
  // call harmless. Without it, destroying a thread that is still joinable would end the process.
  ~PushServer() { Stop(); }

  void Start() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below then reads back which one it
    // was.
    addr.sin_port = htons(static_cast<uint16_t>(std::atoi(service_.Option("push-port", "0").c_str())));
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 16) != 0) {
      std::fprintf(stderr, "push: cannot listen on 127.0.0.1\n");
      // Without a listener no thread starts and no port is announced; port_ stays 0, while the
      // HTTP routes still answer.
      return;
    }
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
    // Announced last, when the socket already listens, so whoever reads the line can connect at
    // once.
    service_.Announce("push-port " + std::to_string(port_));
  }

  // The order matters: wake and join the acceptor first, so that no connection can be added, then
  // close its socket, then end the readers.
  void Stop() {
    if (stopping_.exchange(true)) return;
    // shutdown makes the blocked accept return. The descriptor is closed after the join, so the
    // loop cannot call accept on a number that has been given to something else.
    if (listen_ >= 0) shutdown(listen_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    if (listen_ >= 0) close(listen_);
    std::list<std::shared_ptr<Conn>> conns;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // The list is copied and the lock released before joining: a reader may be waiting for
      // mutex_ in Record, and joining it with the lock held would hang both.
      conns = conns_;
    }
    for (auto& conn : conns) {
      conn->Shutdown();
      if (conn->reader.joinable()) conn->reader.join();
    }
  }

  // GET /v2/conn_info/get: a fresh ticket for this server.
  void Ticket(const Call& call, httplib::Response& res) {
    QJsonObject data;
    {
      // The lock also covers rng_, which would otherwise be advanced by several handlers at once.
      std::lock_guard<std::mutex> guard(mutex_);
      const std::string connId = "conn-" + std::to_string(++ticketCount_);
      // Room for 16 hex digits and the closing zero; %016llx pads a small number, so the token's
      // length is fixed.
      char token[17];
      std::snprintf(token, sizeof token, "%016llx", static_cast<unsigned long long>(rng_()));
      tickets_.push_back({connId, token, call.Param("uid")});
      data.insert("ip", "127.0.0.1");
      data.insert("port", port_);
      data.insert("conn_id", QString::fromStdString(connId));
      data.insert("token", QString::fromStdString(token));
    }
    ReplyData(res, data);
  }

  // POST /__control/push/script
  void Script(const Call& call, httplib::Response& res) {
    const QJsonObject body = ParseBody(call);
    std::lock_guard<std::mutex> guard(mutex_);
    // A body without "hi" leaves the setting alone; "ignore" turns the answers off and another
    // value turns them on again.
    if (body.contains("hi")) answerHi_ = body.value("hi").toString() != "ignore";
    ConnectStep step;
    // One request unless "count" says otherwise; 0 keeps the step in force until Reset.
    step.remaining = body.value("count").toInt(1);
    // A code wins if both keys are present. It is read as a double, so codes beyond the range of
    // int get through.
    if (body.contains("connect_err")) {
      step.mode = "code";
      step.code = static_cast<long long>(body.value("connect_err").toDouble());
    } else if (body.contains("connect")) {
      step.mode = body.value("connect").toString().toStdString();
    }
    // Steps queue up behind earlier ones. An unknown or absent mode adds nothing, so a body with
    // "hi" alone leaves the queue unchanged.
    if (step.mode == "code" || step.mode == "silent" || step.mode == "empty") connectSteps_.push_back(step);
    ReplyData(res, QJsonValue());
  }

  // POST /__control/push/reset
  void Reset(httplib::Response& res) {
    // Tickets, connections and the counter seq_ are kept. Since numbering goes on, a test's old
    // "after" value still separates old messages from new ones.
    std::lock_guard<std::mutex> guard(mutex_);
    answerHi_ = true;
    connectSteps_.clear();
    received_.clear();
    ReplyData(res, QJsonValue());
  }

  // GET /__control/push/state[?name=hi&after=SEQ]
  void State(const Call& call, httplib::Response& res) {
    const std::string name = call.Param("name");
    const long long after = std::strtoll(call.Param("after", "0").c_str(), nullptr, 10);
    QJsonObject data;
    std::lock_guard<std::mutex> guard(mutex_);
    data.insert("push_port", port_);
    QJsonArray tickets;
    for (const IssuedTicket& t : tickets_) {
      tickets.append(QJsonObject{{"conn_id", QString::fromStdString(t.connId)},
                                 {"token", QString::fromStdString(t.token)},
                                 {"uid", QString::fromStdString(t.uid)}});
    }
    data.insert("tickets", tickets);
    QJsonArray conns;
    for (const auto& conn : conns_) {
      // Taken inside mutex_, the order Send follows too. The lock gives a consistent view of
      // fields that the reader thread changes.
      std::lock_guard<std::mutex> c(conn->lock);
      conns.append(QJsonObject{{"id", conn->id},
                               {"open", conn->open},
                               {"signed_in", conn->signedIn},
                               {"conn_id", QString::fromStdString(conn->connId)},
                               {"error", QString::fromStdString(conn->error)}});
    }
    data.insert("connections", conns);
    QJsonArray received;
    for (const Received& r : received_) {
      // "after" is exclusive: with after=5 the first message shown is number 6. Numbers start at
      // 1, so the default 0 shows the whole record.
      if (r.seq <= after || (!name.empty() && r.name != name)) continue;
      received.append(QJsonObject{{"seq", r.seq},
                                  {"conn", r.conn},
                                  {"ms", r.ms},
                                  {"mid", QString::number(r.mid)},
                                  {"name", QString::fromStdString(r.name)},
                                  {"content_hex", QString::fromStdString(Hex(r.content))},
                                  {"raw_hex", QString::fromStdString(Hex(r.raw))}});
    }
    data.insert("received", received);
    ReplyData(res, data);
  }

  // POST /__control/push/send
  void Send(const Call& call, httplib::Response& res) {
    const QJsonObject body = ParseBody(call);
    // The shared pointer keeps the connection's object alive after mutex_ is released, so the
    // sending below can run without it.
    std::shared_ptr<Conn> conn;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      const int wanted = body.value("conn").toInt(0);
      for (auto it = conns_.rbegin(); it != conns_.rend(); ++it) {
        std::lock_guard<std::mutex> c((*it)->lock);
        // Searched from the newest. Without "conn" the newest open connection is taken; ids start
        // at 1, so 0 matches none by itself. A connection asked for by id is taken even if closed,
        // and sending to it then ends in the 410 below.
        if ((wanted == 0 && (*it)->open) || (*it)->id == wanted) {
          conn = *it;
          break;
        }
      }
    }
    if (!conn) {
      ReplyError(res, 404, "no push connection");
      return;
    }

    std::string content;
    if (body.contains("notify")) {
      // Three layers: the PushMessage is serialized into the data of a message inside
      // NotifyMessageRequest, and that request becomes the content of the envelope.
      const QJsonObject n = body.value("notify").toObject();
      im::common::PushMessage push;
      push.set_title(n.value("title").toString().toStdString());
      push.set_content(n.value("content").toString().toStdString());
      // Set only when given, because mutable_extra() would create the sub-message and put it on
      // the wire.
      if (n.contains("push_type")) push.mutable_extra()->set_push_type(n.value("push_type").toInt());
      im::client::NotifyMessageRequest request;
      request.mutable_msg()->set_channel_type(
          static_cast<im::common::ChannelType>(n.value("channel_type").toInt(im::common::PUSH)));
      request.mutable_msg()->set_data(push.SerializeAsString());
      content = request.SerializeAsString();
    } else {
      content = Unhex(body.value("content_hex").toString().toStdString());
    }
    // Large ids come as text: a JSON number cannot hold every 64-bit value.
    const QJsonValue midValue = body.value("mid");
    const uint64_t mid = midValue.isString() ? midValue.toString().toULongLong()
                                             : static_cast<uint64_t>(midValue.toDouble());
    const std::string name = body.value("name").toString("notify_message").toStdString();
    std::string envelope = Envelope(mid, name, content);
    const std::string mode = body.value("mode").toString("frame").toStdString();
    const std::string frame = Header(static_cast<uint32_t>(envelope.size())) + envelope;

    bool ok = true;
    if (mode == "frame") {
      ok = conn->SendAll(frame);
    } else if (mode == "split") {
      // Header and body in several pieces, each its own segment.
      const std::size_t cuts[] = {0, 4, 9, 9 + envelope.size() / 2, frame.size()};
      std::vector<std::string> pieces;
      // The first cut falls inside the tag and the second at the end of the header. For an
      // envelope of 20 bytes the cuts are 0, 4, 9, 19 and 29, which gives pieces of 4, 5, 10 and
      // 10 bytes.
      for (int i = 0; i + 1 < 5; ++i) pieces.push_back(frame.substr(cuts[i], cuts[i + 1] - cuts[i]));
      ok = conn->SendPieces(pieces, std::chrono::milliseconds(5));
    } else if (mode == "coalesce") {
      // Several whole frames go out as one block, so a client may receive more than one frame from
      // a single read.
      std::string all;
      for (int i = 0, n = body.value("repeat").toInt(2); i < n; ++i) all += frame;
      ok = conn->SendAll(all);
    } else if (mode == "truncated") {
      // A whole frame whose envelope stops inside its last field.
      envelope.resize(envelope.size() - 1);
      // The header is built anew with the shorter length. The framing is thus correct, and the
      // fault shows only when the envelope is parsed.
      ok = conn->SendAll(Header(static_cast<uint32_t>(envelope.size())) + envelope);
    } else if (mode == "bad_header") {
      ok = conn->SendAll(Header(static_cast<uint32_t>(envelope.size()), 2) + envelope);
    } else if (mode == "bad_tag") {
      ok = conn->SendAll(Header(static_cast<uint32_t>(envelope.size()), 1, kTag + 1) + envelope);
    } else if (mode == "length2049") {
      // The zeros match the announced length, so the size is the first thing a reader meets that
      // breaks the limit.
      ok = conn->SendAll(Header(kMaxBody + 1) + std::string(kMaxBody + 1, '\0'));
    } else if (mode == "close") {
      conn->Shutdown();
    } else {
      ReplyError(res, 400, "unknown mode");
      return;
    }
    if (!ok) {
      ReplyError(res, 410, "send failed");
      return;
    }
    // The id is read without a lock: it is set before the connection enters the list and does not
    // change afterwards.
    ReplyData(res, QJsonObject{{"conn", conn->id}});
  }

 private:
  // Kept for good, also after use and after Reset, so the same ticket can serve a reconnect.
  struct IssuedTicket {
    std::string connId;
    std::string token;
    std::string uid;
  };

  struct Received {
    // Numbered from 1 across all connections; ms counts from the server's construction on a clock
    // that is never set back. raw is the whole envelope and content the bytes inside it.
    long long seq;
    int conn;
    long long ms;
    uint64_t mid;
    std::string name;
    std::string content;
    std::string raw;
  };

  // Shared by the list, its reader thread and a running Send. Closed connections stay in the list,
  // so State can still report their error.
  struct Conn {
    int id = 0;
    // Set before the reader thread starts and closed by that thread alone. Others must check open
    // under lock first, as the number may be reused after closing.
    int fd = -1;
    std::thread reader;
    // One frame at a time on the wire: a heartbeat answer must not land
    // between the pieces of a frame sent in parts.  Taken before `lock`.
    std::mutex frames;
    std::mutex lock;  // the fields below and writes to fd
    bool open = true;
    bool signedIn = false;
    std::string connId;
    std::string error;

    bool SendAll(const std::string& bytes) {
      std::lock_guard<std::mutex> frame(frames);
      return WriteBytes(bytes);
    }
    // Sends each piece as its own segment, `pause` apart, as one frame.
    bool SendPieces(const std::vector<std::string>& pieces, std::chrono::milliseconds pause) {
      // Held across the pauses, while lock is taken anew for each piece. State and Shutdown can
      // therefore get in between pieces, but another frame cannot.
      std::lock_guard<std::mutex> frame(frames);
      for (const std::string& piece : pieces) {
        if (!WriteBytes(piece)) return false;
        std::this_thread::sleep_for(pause);
      }
      return true;
    }
    bool WriteBytes(const std::string& bytes) {
      std::lock_guard<std::mutex> guard(lock);
      if (!open) return false;
      std::size_t sent = 0;
      while (sent < bytes.size()) {
        // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a link closed by the
        // peer into an error here; otherwise SIGPIPE could end the whole process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
      }
      return true;
    }
    // Ends the connection; the reader closes the descriptor as it leaves.
    void Shutdown() {
      std::lock_guard<std::mutex> guard(lock);
      // Shutting down wakes the reader from recv, which then leaves its loop and closes the
      // descriptor. A second call finds open false and does nothing.
      if (open) shutdown(fd, SHUT_RDWR);
      open = false;
    }
  };

  void AcceptLoop() {
    while (!stopping_) {
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      int one = 1;
      // Turns off Nagle's algorithm, which could hold back small pieces and merge them; the
      // "split" mode depends on their leaving separately.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto conn = std::make_shared<Conn>();
      conn->fd = fd;
      std::lock_guard<std::mutex> guard(mutex_);
      // Stop may have begun after accept returned. No reader exists yet to close this descriptor,
      // so it is closed here.
      if (stopping_) {
        close(fd);
        return;
      }
      conn->id = ++connCount_;
      conns_.push_back(conn);
      // The thread's copy of conn keeps the object that ReadLoop refers to alive for as long as it
      // runs.
      conn->reader = std::thread([this, conn] { ReadLoop(*conn); });
    }
  }

  void ReadLoop(Conn& conn) {
    for (;;) {
      unsigned char header[9];
      if (!ReadExactly(conn.fd, header, sizeof header)) break;
      const uint32_t length = BigEndian(header + 5);
      // The length is checked before the body is allocated, so a wrong header cannot ask for up to
      // 4 GB.
      if (header[0] != 1 || BigEndian(header + 1) != kTag || length > kMaxBody) {
        CloseWithError(conn, "bad frame header");
        break;
      }
      std::string body(length, '\0');
      if (length > 0 && !ReadExactly(conn.fd, reinterpret_cast<unsigned char*>(&body[0]), length)) break;
      im::Msg msg;
      if (!msg.ParseFromString(body)) {
        CloseWithError(conn, "bad envelope");
        break;
      }
      // Recorded before it is answered: a client that has the reply in hand will find its request
      // in State. Messages with names other than the two below are just recorded.
      Record(conn, msg, body);
      if (msg.name() == "connect") {
        OnConnect(conn, msg);
      } else if (msg.name() == "hi") {
        bool answer;
        {
          // The flag is copied out so that mutex_ is free again before the answer is sent.
          std::lock_guard<std::mutex> guard(mutex_);
          answer = answerHi_;
        }
        if (answer) {
          im::client::HiResponse hi;
          hi.set_msg("hi");
          const std::string envelope = Envelope(0, "hi", hi.SerializeAsString());
          conn.SendAll(Header(static_cast<uint32_t>(envelope.size())) + envelope);
        }
      }
    }
    {
      // Marked closed under lock before the descriptor is closed. A writer either finishes first
      // or sees open false, so none can write to a reused number.
      std::lock_guard<std::mutex> guard(conn.lock);
      conn.open = false;
    }
    close(conn.fd);
  }

  void OnConnect(Conn& conn, const im::Msg& msg) {
    im::client::ConnectRequest request;
    const bool parsed = request.ParseFromString(msg.content());
    // A request that does not parse, has no signature or is signed wrongly is not dropped; it is
    // answered with ILLEGAL_REQUEST unless a step says otherwise.
    bool valid = parsed && !request.sign().empty() &&
                 request.sign() == SignOf({{"conn_id", request.conn_id()}, {"token", request.token()}});
    ConnectStep step;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // A ticket of ours must come back with its own token.
      for (const IssuedTicket& t : tickets_) {
        // Only a known conn_id with a different token is refused here. An id this server did not
        // issue passes if its signature is right.
        if (t.connId == request.conn_id() && t.token != request.token()) valid = false;
      }
      if (!connectSteps_.empty()) {
        // Copied before counting down, so the last use still applies. With count 2, two requests
        // get this answer and the second removes the step. A step with 0 stays in front and holds
        // back those behind it.
        step = connectSteps_.front();
        if (step.remaining > 0 && --connectSteps_.front().remaining == 0) connectSteps_.pop_front();
      }
    }
    std::string content;
    // Leaves before conn_id is stored, so State shows this connection without one and not signed
    // in.
    if (step.mode == "silent") return;
    if (step.mode == "empty") {
      // The envelope is still sent, with no content; protobuf reads that as a message whose fields
      // have their defaults.
      content.clear();
    } else if (step.mode == "code") {
      content = ConnectResponseBytes(step.code);
    } else {
      content = ConnectResponseBytes(valid ? im::OK : im::ILLEGAL_REQUEST);
    }
    {
      std::lock_guard<std::mutex> guard(conn.lock);
      conn.connId = request.conn_id();
    }
    const std::string envelope = Envelope(0, "connect", content);
    // Signed in only once the answer is on its way: a test that closes the
    // link as soon as it reads "signed_in" must not cut the answer off.
    if (!conn.SendAll(Header(static_cast<uint32_t>(envelope.size())) + envelope)) return;
    std::lock_guard<std::mutex> guard(conn.lock);
    // A scripted answer outweighs the request's validity: an empty one or code OK counts as signed
    // in even for a bad signature, and another code does not.
    conn.signedIn = step.mode.empty() ? valid : (step.mode == "empty" || step.code == im::OK);
  }

  void Record(const Conn& conn, const im::Msg& msg, const std::string& raw) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started_)
                             .count();
    std::lock_guard<std::mutex> guard(mutex_);
    // The number is given under the same lock as the append, so received_ stays in rising order of
    // seq.
    received_.push_back({++seq_, conn.id, ms, msg.mid(), msg.name(), msg.content(), raw});
  }

  void CloseWithError(Conn& conn, const std::string& error) {
    std::lock_guard<std::mutex> guard(conn.lock);
    // Notes the reason for State; the link itself is closed by ReadLoop, whose caller branch
    // breaks out right after this.
    conn.error = error;
  }

  // Must stay declared above rng_: members are initialized in this order, and rng_ calls
  // service_.Rng.
  Service& service_;
  const std::chrono::steady_clock::time_point started_;
  std::mt19937_64 rng_{service_.Rng("push")};
  int listen_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  // Atomic because the accept loop reads it without holding mutex_.
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;  // everything below
  std::list<std::shared_ptr<Conn>> conns_;
  int connCount_ = 0;
  int ticketCount_ = 0;
  std::vector<IssuedTicket> tickets_;
  bool answerHi_ = true;
  std::deque<ConnectStep> connectSteps_;
  std::vector<Received> received_;
  long long seq_ = 0;
};

}  // namespace

void RegisterPush(Service& service) {
  // The hooks and handlers share ownership, so the server lives until the last of them is gone.
  // The socket is opened by the start hook, not here.
  auto server = std::make_shared<PushServer>(service);
  service.OnStart([server] { server->Start(); });
  service.OnStop([server] { server->Stop(); });
  service.Get("/v2/conn_info/get", [server](const Call& call, httplib::Response& res) { server->Ticket(call, res); });
  // Controls, as the core's: a fault script (also "*") never reaches them.
  service.Control("GET", "/__control/push/state",
                  [server](const Call& call, httplib::Response& res) { server->State(call, res); });
  service.Control("POST", "/__control/push/script",
                  [server](const Call& call, httplib::Response& res) { server->Script(call, res); });
  service.Control("POST", "/__control/push/send",
                  [server](const Call& call, httplib::Response& res) { server->Send(call, res); });
  service.Control("POST", "/__control/push/reset", [server](const Call&, httplib::Response& res) { server->Reset(res); });
}

}  // namespace localservice
