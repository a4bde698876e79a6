// Bytes from the push server: the framed TCP client reads them from a real
// loopback socket and every frame's body is decoded as the push connection
// and the message centre decode it (envelope, then the message it names).
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/client_push.pb.h"
#include "client/connect.pb.h"
#include "client/hi.pb.h"
#include "common/data.pb.h"
#include "msg.pb.h"
#include "network/TcpClient.h"

namespace {

void Decode(const void* data, unsigned int length) {
  im::Msg msg;
  if (!msg.ParseFromArray(data, static_cast<int>(length))) return;
  if (msg.name() == "connect") {
    im::client::ConnectResponse response;
    response.ParseFromString(msg.content());
  } else if (msg.name() == "hi") {
    im::client::HiResponse response;
    response.ParseFromString(msg.content());
  } else {
    im::client::NotifyMessageRequest request;
    if (!request.ParseFromString(msg.content())) return;
    im::common::PushMessage push;
    if (push.ParseFromString(request.msg().data())) push.extra().push_type();
  }
}

// One listening socket on 127.0.0.1 for the whole run.
int Listener(std::string* port) {
  static int fd = -1;
  static std::string bound;
  if (fd < 0) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      __builtin_trap();
    }
    bound = std::to_string(ntohs(addr.sin_port));
  }
  *port = bound;
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string port;
  const int listener = Listener(&port);
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
  CTcpClient client;
  const bool started = client.Init(
      "127.0.0.1", port.c_str(), [] {}, [](const void* body, unsigned int length) { Decode(body, length); },
      [&](const char*) {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        ended_cv.notify_all();
      });
  if (!started) __builtin_trap();
  const int peer = accept(listener, nullptr, nullptr);
  if (peer < 0) __builtin_trap();
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = send(peer, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the client gave up on a header that is not ours
    sent += static_cast<size_t>(n);
  }
  close(peer);
  {
    // The client reports the end of the stream (or a foreign header).
    std::unique_lock<std::mutex> lock(mutex);
    ended_cv.wait_for(lock, std::chrono::seconds(10), [&] { return ended; });
  }
  client.Dispose();
  return 0;
}
