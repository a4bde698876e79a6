#include "pushconnection/LongConnnect.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <utility>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <google/protobuf/stubs/common.h>
#include <google/protobuf/unknown_field_set.h>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "client/connect.pb.h"
#include "client/hi.pb.h"
#include "common/Singleton.h"
#include "common/Strings.h"
#include "msg.pb.h"
#include "network/Http.h"
#include "network/TcpClient.h"
#include "qtservices/Reply.h"
#include "qtservices/UrlHelper.h"

namespace {

constexpr long long kCycleMs = 10000;
// Heartbeats sent without an answer before the link counts as dead: a
// silently broken socket reports no error, and would bring no notices.
constexpr int kMaxUnansweredHi = 3;
// The ticket request's own limit, and how long the worker waits for its
// answer before it counts the request as failed (a refused task never answers).
constexpr unsigned int kTicketTimeoutSeconds = 30;
constexpr auto kTicketWait = std::chrono::seconds(kTicketTimeoutSeconds + 5);

// An err_code the schema does not list is kept among the unknown fields;
// it is a refusal all the same.
bool UnlistedErrCode(const im::client::ConnectResponse& response, long long& code) {
  const google::protobuf::UnknownFieldSet& unknown = response.GetReflection()->GetUnknownFields(response);
  bool found = false;
  for (int i = 0; i < unknown.field_count(); ++i) {
    const google::protobuf::UnknownField& field = unknown.field(i);
    if (field.number() == 1 && field.type() == google::protobuf::UnknownField::TYPE_VARINT) {
      code = static_cast<long long>(field.varint());
      found = true;
    }
  }
  return found;
}

}  // namespace

struct CLongConnnect::TicketRequest {
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  bool ok = false;
  bool abandoned = false;
  std::vector<char> body;
};

// ------------------------------------------------------------------ ticket

std::string MaskTicketReply(const std::string& reply) {
  static const std::string kKey = "\"token\"";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = reply.find(kKey); at != std::string::npos; at = reply.find(kKey, from)) {
    std::size_t pos = at + kKey.size();
    while (pos < reply.size() && std::isspace(static_cast<unsigned char>(reply[pos]))) ++pos;
    if (pos >= reply.size() || reply[pos] != ':') {
      out.append(reply, from, pos - from);
      from = pos;
      continue;
    }
    ++pos;
    while (pos < reply.size() && std::isspace(static_cast<unsigned char>(reply[pos]))) ++pos;
    out.append(reply, from, pos - from);
    std::size_t end = pos;
    if (end < reply.size() && reply[end] == '"') {
      for (++end; end < reply.size() && reply[end] != '"'; ++end) {
        if (reply[end] == '\\') ++end;
      }
      if (end < reply.size()) ++end;
    } else {
      while (end < reply.size() && reply[end] != ',' && reply[end] != '}' && reply[end] != ']' &&
             !std::isspace(static_cast<unsigned char>(reply[end]))) {
        ++end;
      }
    }
    out += "\"***\"";
    from = std::min(end, reply.size());
  }
  out.append(reply, from, std::string::npos);
  return out;
}

bool PraseParam(const std::vector<char>& reply, CLongConnnect::Ticket& ticket) {
  const std::string text(reply.begin(), reply.end());
  WriteProgramLogNoMask(L"http::GetSync return %s ", common::s2ws(MaskTicketReply(text)).c_str());

  static const reply::LogTexts kTexts{nullptr, L"LongConnnect param error: errno = %d",
                                      L"LongConnnect PraseParam parse data fail"};
  const reply::Reply read = reply::ReadBody(text.data(), text.size(), kTexts, reply::EmptyBody::Unreadable);
  if (!read.ok()) return false;
  const QJsonObject data = reply::Object(read.root, "data");
  if (data.isEmpty()) {
    WriteProgramLogNoMask(L"LongConnnect no data info");
    return false;
  }
  // The port comes as a text or a whole number.
  const QJsonValue portValue = data.value(QStringLiteral("port"));
  std::string port = common::ws2s(reply::Text(portValue));
  if (portValue.isDouble()) {
    const int32_t number = reply::Int(portValue, -1);
    if (number >= 0) port = std::to_string(number);
  }
  CLongConnnect::Ticket got;
  got.ip = common::ws2s(reply::Text(data, "ip"));
  got.port = port;
  got.conn_id = common::ws2s(reply::Text(data, "conn_id"));
  got.token = common::ws2s(reply::Text(data, "token"));
  if (got.ip.empty() || got.port.empty() || got.conn_id.empty() || got.token.empty()) {
    WriteProgramLogNoMask(L"LongConnnect some param is empty");
    return false;
  }
  ticket = std::move(got);
  return true;
}

std::string CLongConnnect::ConnectSign(const std::string& conn_id, const std::string& token) {
  // The sign-in is signed like an API request over exactly these two fields.
  return common::ws2s(UrlHelper::Signiture({{"conn_id", conn_id}, {"token", token}}));
}

// ------------------------------------------------------------------ lifecycle

CLongConnnect::CLongConnnect() = default;

CLongConnnect::~CLongConnnect() { Dispose(); }

bool CLongConnnect::Init(const LongConnectReceiveCallback& callback) {
  if (callback) m_callback = callback;
  GOOGLE_PROTOBUF_VERIFY_VERSION;
  // One worker, hence one socket client, per connection object.
  if (!m_worker.joinable() && !Interrupted()) m_worker = std::thread(&CLongConnnect::Run, this);
  return true;
}

void CLongConnnect::SetSignedInCallback(const SignedInCallback& callback) { m_signedIn = callback; }

void CLongConnnect::SetUid(const std::string& uid) {
  std::lock_guard<std::mutex> guard(m_connLock);
  m_uid = uid;
}

void CLongConnnect::Dispose() {
  {
    std::lock_guard<std::mutex> guard(m_connLock);
    m_stop = true;
  }
  m_cycle.notify_all();
  {
    // A ticket request in flight is abandoned; its answer goes nowhere.
    std::lock_guard<std::mutex> guard(m_requestLock);
    if (m_request) {
      std::lock_guard<std::mutex> request(m_request->lock);
      m_request->abandoned = true;
      m_request->answered.notify_all();
    }
  }
  if (m_worker.joinable()) m_worker.join();
  DisposeClient();
  std::lock_guard<std::mutex> guard(m_connLock);
  m_status = ES_IDLE;
  m_countdown = 0;
}

void CLongConnnect::DisposeClient() {
  // Only the worker, or Dispose once the worker has ended, changes the
  // pointer, so reading it here needs no lock.  The client stays reachable
  // for writers until its I/O thread has ended.
  CTcpClient* client = m_pTcpClient;
  if (!client) return;
  client->Dispose();
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_pTcpClient = nullptr;
  }
  delete client;
}

// ------------------------------------------------------------------ worker

void CLongConnnect::Run() {
  // Written before any socket client (and so any I/O thread) exists.
  m_workerId = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(m_connLock);
  while (!Interrupted()) {
    if (m_countdown != 0) {
      m_cycle.wait_for(lock, base::ScaledMs(kCycleMs), [this] { return Interrupted() || m_countdown == 0; });
    }
    if (Interrupted()) break;
    m_countdown -= 10;
    if (m_countdown > 0) continue;

    switch (m_status) {
      case ES_IDLE:
        // The lock is let go while an old client is disposed and while the
        // ticket request is out.
        lock.unlock();
        ConnectAttempt();
        lock.lock();
        break;
      case ES_INITING:
        WriteProgramLogNoMask(L"CLongConnnect::Init CLongConnnect::ES_INITING");
        SetStatus(ES_IDLE, 8);
        break;
      case ES_CONNECTING:
        WriteProgramLogNoMask(L"CLongConnnect::Init CLongConnnect::ES_CONNECTING");
        SetStatus(ES_IDLE, 20);
        break;
      case ES_CONNECTED:
        if (m_unansweredHi >= kMaxUnansweredHi) {
          // The next cycle, at once, disposes of this socket and fetches a new ticket.
          WriteProgramLogNoMask(L"CLongConnnect heartbeat unanswered %d times, reconnecting", m_unansweredHi);
          SetStatus(ES_IDLE, 0);
          break;
        }
        SendHi();
        ++m_unansweredHi;
        SetStatus(ES_CONNECTED, 10);
        break;
    }
  }
  lock.unlock();
  WriteProgramLogNoMask(L"CLongConnnect::Init error");
}

void CLongConnnect::ConnectAttempt() {
  if (Interrupted()) return;
  // The old client's dispose waits for its I/O thread, whose callbacks take
  // the connection lock: it runs without it.
  DisposeClient();

  std::string uid;
  {
    std::lock_guard<std::mutex> guard(m_connLock);
    uid = m_uid;
  }
  std::vector<char> reply;
  const bool fetched = RequestTicket(uid, reply);
  if (Interrupted()) return;

  std::lock_guard<std::mutex> guard(m_connLock);
  if (!fetched || !PraseParam(reply, m_ticket)) {
    WriteProgramLogNoMask(L"CLongConnnect::Init http::GetSync fail");
    SetStatus(ES_IDLE, 20);
    return;
  }
  CTcpClient* client = new CTcpClient;
  {
    std::lock_guard<std::mutex> queue(m_queueLock);
    m_pTcpClient = client;
  }
  const bool started = client->Init(
      m_ticket.ip.c_str(), m_ticket.port.c_str(), [this] { OnConnect(); },
      [this](const void* data, unsigned int length) { OnRecieve(data, length); },
      [this](const char* error) { OnError(error); });
  if (started) {
    SetStatus(ES_INITING, 20);
  } else {
    WriteProgramLogNoMask(L"CLongConnnect::Init m_pTcpClient->Init fail");
    SetStatus(ES_IDLE, 20);
  }
}

bool CLongConnnect::RequestTicket(const std::string& uid, std::vector<char>& reply) {
  std::shared_ptr<TicketRequest> request = std::make_shared<TicketRequest>();
  {
    std::lock_guard<std::mutex> guard(m_requestLock);
    if (Interrupted()) return false;
    m_request = request;
  }
  const std::map<std::string, std::string> params{{"uid", uid}};
  const std::wstring url =
      pattern::CSingleton<UrlHelper>::GetInstance()->GetSigniture(L"/v2/conn_info/get", params);
  // On a task thread, so that Dispose need not wait for a slow server; the
  // answer lands in the shared request, which outlives this object if needed.
  GetAsyn(
      url,
      [request](bool ok, const char* data, unsigned long long size) {
        std::lock_guard<std::mutex> guard(request->lock);
        request->ok = ok;
        if (data && size > 0) request->body.assign(data, data + size);
        request->done = true;
        request->answered.notify_all();
      },
      std::map<std::string, std::string>(), kTicketTimeoutSeconds);

  bool ok = false;
  {
    std::unique_lock<std::mutex> lock(request->lock);
    request->answered.wait_for(lock, kTicketWait, [&] { return request->done || request->abandoned; });
    if (request->done && !request->abandoned) {
      ok = request->ok;
      reply.swap(request->body);
    }
  }
  std::lock_guard<std::mutex> guard(m_requestLock);
  m_request.reset();
  return ok;
}

void CLongConnnect::SetStatus(Status status, int countdown) {
  m_status = status;
  m_countdown = countdown;
}

// ------------------------------------------------------------------ socket events

void CLongConnnect::OnConnect() {
  WriteProgramLogNoMask(L"CLongConnnect::OnConnect");
  SendConnect();
  std::lock_guard<std::mutex> guard(m_connLock);
  SetStatus(ES_CONNECTING, 20);
}

void CLongConnnect::OnError(const char* error) {
  WriteProgramLogNoMask(L"CLongConnnect::OnError pError = %s",
                        common::s2ws(error ? error : "", common::kCodePageAnsi).c_str());
  if (std::this_thread::get_id() == m_workerId) {
    // A socket client that failed to start, reported from inside its Init
    // while the worker holds the lock.
    SetStatus(ES_IDLE, 20);
    return;
  }
  std::lock_guard<std::mutex> guard(m_connLock);
  SetStatus(ES_IDLE, 20);
}

void CLongConnnect::OnRecieve(const void* data, unsigned int length) {
  WriteProgramLogNoMask(L"CLongConnnect::OnRecieve");
  im::Msg msg;
  if (!msg.ParseFromArray(data, static_cast<int>(length))) return;
  WriteProgramLogNoMask(L"CLongConnnect::OnRecieve name = %s content = %s", common::s2ws(msg.name()).c_str(),
                        common::s2ws(msg.content()).c_str());

  if (msg.name() == "connect") {
    im::client::ConnectResponse response;
    if (!response.ParseFromString(msg.content())) return;
    long long code = response.err_code();
    // Only an explicit OK, or no code at all, signs in.
    if (UnlistedErrCode(response, code) || code != im::OK) {
      const std::string text = "connect error: errcode = " + std::to_string(code);
      OnError(text.c_str());
      return;
    }
    SendHi();
    {
      std::lock_guard<std::mutex> guard(m_queueLock);
      if (m_pTcpClient) {
        for (std::vector<char>& bytes : m_writeQueue) {
          m_pTcpClient->Write(bytes.data(), static_cast<unsigned int>(bytes.size()));
        }
        m_writeQueue.clear();
      }
    }
    unsigned int signIns = 0;
    {
      std::lock_guard<std::mutex> guard(m_connLock);
      SetStatus(ES_CONNECTED, 10);
      m_unansweredHi = 1;
      signIns = ++m_signIns;
    }
    if (m_signedIn) m_signedIn(signIns);
    return;
  }
  if (msg.name() == "hi") {
    std::lock_guard<std::mutex> guard(m_connLock);
    SetStatus(ES_CONNECTED, 16);
    m_unansweredHi = 0;
    return;
  }
  {
    // Any envelope shows the link alive, as a heartbeat's answer does.
    std::lock_guard<std::mutex> guard(m_connLock);
    m_unansweredHi = 0;
  }
  if (m_callback) {
    m_callback(msg.mid(), msg.name().c_str(), msg.content().data(), static_cast<uint32_t>(msg.content().size()));
  }
}

// ------------------------------------------------------------------ sending

void CLongConnnect::SendConnect() {
  im::client::ConnectRequest request;
  request.set_conn_id(m_ticket.conn_id);
  request.set_token(m_ticket.token);
  request.set_sign(ConnectSign(m_ticket.conn_id, m_ticket.token));
  const std::string bytes = request.SerializeAsString();
  if (!bytes.empty()) Write(0, "connect", bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CLongConnnect::SendHi() {
  im::client::HiRequest hi;
  hi.set_msg("hi");
  const std::string bytes = hi.SerializeAsString();
  if (!bytes.empty()) Write(0, "hi", bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CLongConnnect::Write(uint64_t mid, const char* name, const void* data, uint32_t length) {
  im::Msg msg;
  msg.set_mid(mid);
  msg.set_name(name ? name : "");
  if (data && length > 0) {
    msg.set_content(data, length);
  } else {
    msg.set_content(std::string());
  }
  std::string bytes;
  if (!msg.SerializeToString(&bytes) || bytes.empty()) return;

  std::lock_guard<std::mutex> guard(m_queueLock);
  if (m_pTcpClient) {
    m_pTcpClient->Write(&bytes[0], static_cast<unsigned int>(bytes.size()));
    return;
  }
  WriteProgramLogNoMask(L"CLongConnnect::Write nullptr == m_pTcpClient");
  m_writeQueue.emplace_back(bytes.begin(), bytes.end());
}
