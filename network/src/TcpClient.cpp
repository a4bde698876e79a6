#include "network/TcpClient.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "base/ProgramLog.h"
#include "common/Strings.h"

namespace {

using boost::asio::ip::tcp;

constexpr unsigned char kKind = 1;
constexpr uint32_t kTag = 0x499602D3u;

void PutBigEndian(unsigned char* out, uint32_t value) {
  out[0] = static_cast<unsigned char>(value >> 24);
  out[1] = static_cast<unsigned char>(value >> 16);
  out[2] = static_cast<unsigned char>(value >> 8);
  out[3] = static_cast<unsigned char>(value);
}

uint32_t GetBigEndian(const unsigned char* in) {
  return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | uint32_t(in[3]);
}

// Error texts come from the C library in the locale's encoding.
std::wstring FromLocal(const std::string& text) { return common::s2ws(text, 0); }

// One socket and its queues.  Everything here runs on the I/O thread, except
// construction and destruction, which happen while that thread is not running.
class Connection {
 public:
  Connection(boost::asio::io_context& io, const CTcpClient::ConnectCallback& on_connected,
             const CTcpClient::DataCallback& on_data, const CTcpClient::ErrorCallback& on_error)
      : m_socket(io), m_onConnected(on_connected), m_onData(on_data), m_onError(on_error) {}

  void Start(const tcp::resolver::results_type& endpoints) {
    boost::asio::async_connect(m_socket, endpoints,
                               [this](const boost::system::error_code& ec, const tcp::endpoint&) {
                                 OnConnect(ec);
                               });
  }

  // Frames wait here until the socket is connected, then go out in order.
  void Enqueue(std::vector<unsigned char> frame) {
    const bool idle = m_writeQueue.empty();
    m_writeQueue.push_back(std::move(frame));
    if (idle && m_connected) DoWrite();
  }

  void Close() {
    boost::system::error_code ignored;
    m_socket.close(ignored);
  }

 private:
  void OnConnect(const boost::system::error_code& ec) {
    if (ec) {
      const std::string text = ec.message();
      WriteProgramLogNoMask(L"TcpClient do_connect fail: strError = %s", FromLocal(text).c_str());
      Fail(text);
      return;
    }
    m_connected = true;
    DoReadHeader();
    if (!m_writeQueue.empty()) DoWrite();
    if (m_onConnected) m_onConnected();
  }

  void DoReadHeader() {
    boost::asio::async_read(m_socket, boost::asio::buffer(m_buffer.data(), CTcpClient::kHeaderSize),
                            [this](const boost::system::error_code& ec, std::size_t) { OnHeader(ec); });
  }

  void OnHeader(const boost::system::error_code& ec) {
    if (!ec) {
      m_bodyLength = GetBigEndian(&m_buffer[5]);
      if (m_buffer[0] == kKind && GetBigEndian(&m_buffer[1]) == kTag && m_bodyLength <= CTcpClient::kMaxBody) {
        DoReadBody();
        return;
      }
    }
    // A header that arrived whole but is not ours reports the read's own
    // (successful) status text.
    const std::string text = ec.message();
    WriteProgramLogNoMask(L"TcpClient do_read_header fail: ec.message() = %s", FromLocal(text).c_str());
    Fail(text);
  }

  void DoReadBody() {
    boost::asio::async_read(m_socket,
                            boost::asio::buffer(m_buffer.data() + CTcpClient::kHeaderSize, m_bodyLength),
                            [this](const boost::system::error_code& ec, std::size_t) { OnBody(ec); });
  }

  void OnBody(const boost::system::error_code& ec) {
    if (ec) {
      const std::string text = ec.message();
      WriteProgramLogNoMask(L"TcpClient do_read_body fail: ec.message() = %s", FromLocal(text).c_str());
      Fail(text);
      return;
    }
    if (m_onData) m_onData(m_buffer.data() + CTcpClient::kHeaderSize, m_bodyLength);
    DoReadHeader();
  }

  void DoWrite() {
    const std::vector<unsigned char>& frame = m_writeQueue.front();
    boost::asio::async_write(m_socket, boost::asio::buffer(frame),
                             [this](const boost::system::error_code& ec, std::size_t) { OnWritten(ec); });
  }

  void OnWritten(const boost::system::error_code& ec) {
    if (ec) {
      // The frame stays at the head, so nothing queued later is written.
      m_writeFailed = true;
      const std::string text = ec.message();
      WriteProgramLogNoMask(L"TcpClient do_write fail: ec.message() = %s", FromLocal(text).c_str());
      Fail(text);
      return;
    }
    m_writeQueue.pop_front();
    if (!m_writeQueue.empty() && !m_writeFailed) DoWrite();
  }

  void Fail(const std::string& text) {
    if (m_onError) m_onError(text.c_str());
  }

  tcp::socket m_socket;
  std::array<unsigned char, CTcpClient::kHeaderSize + CTcpClient::kMaxBody> m_buffer{};
  uint32_t m_bodyLength = 0;
  std::deque<std::vector<unsigned char>> m_writeQueue;
  bool m_connected = false;
  bool m_writeFailed = false;
  CTcpClient::ConnectCallback m_onConnected;
  CTcpClient::DataCallback m_onData;
  CTcpClient::ErrorCallback m_onError;
};

}  // namespace

class CTcpClient::Impl {
 public:
  Impl() : io(1) {}

  // Ends the connection; on the I/O thread once run() has returned, or on
  // the disposing thread after the I/O thread has ended.
  static void Finish(Impl* impl) {
    if (impl->connection) impl->connection->Close();
    impl->connection.reset();
    delete impl;
  }

  boost::asio::io_context io;
  std::unique_ptr<Connection> connection;
  std::thread thread;
  bool initCalled = false;
  // Set on the I/O thread itself when a callback disposed the client: the
  // thread then finishes the teardown after the callback has returned.
  bool disposedFromCallback = false;
};

CTcpClient::CTcpClient() : m_pImpl(new Impl) {}

CTcpClient::~CTcpClient() { Dispose(); }

bool CTcpClient::Init(const char* host, const char* port, const ConnectCallback& on_connected,
                      const DataCallback& on_data, const ErrorCallback& on_error) {
  std::string failure;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pImpl || m_pImpl->initCalled) return false;
    Impl& impl = *m_pImpl;
    impl.initCalled = true;
    try {
      tcp::resolver resolver(impl.io);
      const tcp::resolver::results_type endpoints =
          resolver.resolve(host ? host : "", port ? port : "");
      impl.connection.reset(new Connection(impl.io, on_connected, on_data, on_error));
      impl.connection->Start(endpoints);
      impl.thread = std::thread([&impl] {
        impl.io.run();
        if (impl.disposedFromCallback) Impl::Finish(&impl);
      });
      return true;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // The I/O service never runs for a failed client; a connect that was
    // already started is dropped with it at Dispose.
    impl.connection.reset();
  }
  WriteProgramLogNoMask(L"CTcpClient::Impl::Init fail! e.what = %s", common::s2ws(failure, 65001).c_str());
  if (on_error) on_error(failure.c_str());
  return false;
}

void CTcpClient::Write(void* data, unsigned int length) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_pImpl || !m_pImpl->connection) return;
  if (length > kMaxBody) {
    // A cut message would be garbage at the peer: send nothing.
    WriteProgramLogNoMask(L"TcpClient can write data less than 2048byte");
    return;
  }
  if (length > 0 && !data) return;
  std::vector<unsigned char> frame(kHeaderSize + length);
  frame[0] = kKind;
  PutBigEndian(&frame[1], kTag);
  PutBigEndian(&frame[5], length);
  if (length > 0) std::memcpy(frame.data() + kHeaderSize, data, length);
  Connection* connection = m_pImpl->connection.get();
  boost::asio::post(m_pImpl->io, [connection, frame = std::move(frame)]() mutable {
    connection->Enqueue(std::move(frame));
  });
}

void CTcpClient::Dispose() {
  Impl* impl = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    impl = m_pImpl;
    m_pImpl = nullptr;
  }
  if (!impl) return;
  impl->io.stop();
  if (impl->thread.joinable() && impl->thread.get_id() == std::this_thread::get_id()) {
    // Disposed (or deleted) from one of its own callbacks: the thread cannot
    // join itself.  The handler under way still uses the connection, so the
    // thread finishes the teardown once run() returns; no further handler runs.
    impl->disposedFromCallback = true;
    impl->thread.detach();
    return;
  }
  if (impl->thread.joinable()) impl->thread.join();
  Impl::Finish(impl);
}
