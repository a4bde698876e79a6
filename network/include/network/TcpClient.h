#pragma once

// A client for one TCP connection that carries length-prefixed frames:
//   byte 1, tag 0x499602D3 (big-endian), body length (4 bytes, big-endian,
//   at most 2048), body.
// All socket work and all callbacks run on one I/O thread owned by the client
// (except the error callback of a failed Init, which runs on the caller).
#include <functional>
#include <mutex>

#include "network/Export.h"

class SKELLAN_EXPORT CTcpClient {
 public:
  typedef std::function<void()> ConnectCallback;
  // Called once per received frame; `data` is valid only during the call.
  typedef std::function<void(const void* data, unsigned int length)> DataCallback;
  typedef std::function<void(const char* message)> ErrorCallback;

  // Largest body a frame may carry, and the size of the frame header.
  static constexpr unsigned int kMaxBody = 2048;
  static constexpr unsigned int kHeaderSize = 9;

  CTcpClient();
  // Disposes the client if the owner has not done so.
  ~CTcpClient();

  CTcpClient(const CTcpClient&) = delete;
  CTcpClient& operator=(const CTcpClient&) = delete;

  // Resolves `host`:`port` on the calling thread and starts connecting.  True
  // when the attempt has started.  Call once per client.
  bool Init(const char* host, const char* port, const ConnectCallback& on_connected,
            const DataCallback& on_data, const ErrorCallback& on_error);

  // Sends `length` bytes as one frame.  Frames handed over before the
  // connection is up wait for it; a body over kMaxBody bytes is refused.
  // Any thread, also from inside a callback.
  void Write(void* data, unsigned int length);

  // Ends the connection and the I/O thread; no callback runs after it returns.
  // From inside a callback (also by deleting the client there) it returns at
  // once and the I/O thread ends the connection after that callback.
  void Dispose();

  class Impl;

 private:
  std::mutex m_lock;  // guards m_pImpl between Write/Init and Dispose
  Impl* m_pImpl;
};
