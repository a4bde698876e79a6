#pragma once

// The long-lived connection to the push server: fetches a connection ticket
// over HTTP, connects with CTcpClient, signs in with a "connect" envelope,
// keeps the link alive with "hi" heartbeats, reconnects after errors and
// after heartbeats that go unanswered, and hands every other received
// envelope to the owner.
//
// The link is plain TCP, as the push server speaks it: the ticket's token
// travels in the clear.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qtservices/Export.h"

class CTcpClient;

// (mid, name, content, content length) of a received envelope; the pointers
// are valid only during the call.
typedef std::function<void(uint64_t mid, const char* name, const void* data, uint32_t length)>
    LongConnectReceiveCallback;

// Called after every successful sign-in with their number so far (1 for the
// first, more after a reconnect), on the socket client's I/O thread, outside
// the connection's locks.
typedef std::function<void(unsigned int signIns)> SignedInCallback;

class LUMISK_EXPORT CLongConnnect {
 public:
  enum Status {
    ES_IDLE = 0,        // no usable connection; the next action fetches a ticket
    ES_INITING = 1,     // socket client started, waiting for its connect
    ES_CONNECTING = 2,  // connect request sent, waiting for the answer
    ES_CONNECTED = 3,   // signed in; heartbeats go out
  };

  // The connection ticket handed out by "/v2/conn_info/get" (UTF-8).
  struct Ticket {
    std::string ip;
    std::string port;
    std::string conn_id;
    std::string token;
  };

  CLongConnnect();
  // Does what Dispose does if the owner has not called it.
  ~CLongConnnect();

  CLongConnnect(const CLongConnnect&) = delete;
  CLongConnnect& operator=(const CLongConnnect&) = delete;

  // Keeps a non-empty callback and starts the worker, which connects at once.
  bool Init(const LongConnectReceiveCallback& callback);
  // Call before Init.
  void SetSignedInCallback(const SignedInCallback& callback);
  // The user id sent as `uid` with every ticket request; call before Init.
  void SetUid(const std::string& uid);
  // Wraps `data` in an envelope and sends it; without a socket client the
  // envelope waits for the next successful sign-in.  Any thread, also from
  // inside the receive callback.
  void Write(uint64_t mid, const char* name, const void* data, uint32_t length);
  // Stops the worker and the socket; no callback runs after it returns.
  // Never call it from inside the receive callback.
  void Dispose();

  // The sign of a connect request: md5hex(sha1hex("conn_id=<id>&token=<token>")).
  static std::string ConnectSign(const std::string& conn_id, const std::string& token);

 private:
  struct TicketRequest;

  void Run();
  void ConnectAttempt();
  bool RequestTicket(const std::string& uid, std::vector<char>& reply);
  void DisposeClient();
  void OnConnect();
  void OnError(const char* error);
  void OnRecieve(const void* data, unsigned int length);
  void SendConnect();
  void SendHi();
  void SetStatus(Status status, int countdown);
  bool Interrupted() const { return m_stop.load(); }

  Ticket m_ticket;
  CTcpClient* m_pTcpClient = nullptr;
  std::thread m_worker;
  // The worker holds the connection lock while it starts a socket client,
  // whose failed Init reports through OnError on the same thread.
  std::thread::id m_workerId;

  std::mutex m_connLock;  // status, countdown, user id
  int m_countdown = 0;
  Status m_status = ES_IDLE;
  std::condition_variable m_cycle;
  std::string m_uid;
  LongConnectReceiveCallback m_callback;
  SignedInCallback m_signedIn;
  int m_unansweredHi = 0;     // heartbeats sent since the last envelope received (connection lock)
  unsigned int m_signIns = 0;  // successful sign-ins (connection lock)

  std::mutex m_queueLock;  // the write queue and m_pTcpClient as writers use it
  std::list<std::vector<char>> m_writeQueue;

  std::atomic<bool> m_stop{false};
  std::mutex m_requestLock;  // the ticket request in flight, for Dispose to abandon
  std::shared_ptr<TicketRequest> m_request;
};

// Checks a ticket reply and fills `ticket`; false (with a log line) when the
// reply is not usable.
LUMISK_EXPORT bool PraseParam(const std::vector<char>& reply, CLongConnnect::Ticket& ticket);

// The reply as it may be logged: the value of every "token" member left out.
LUMISK_EXPORT std::string MaskTicketReply(const std::string& reply);
