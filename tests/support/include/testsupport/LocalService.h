#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

#include "testsupport/TestEnv.h"

namespace testsupport {

// Runs the built quorvane-localservice (from BinDir()) on a free loopback
// port for the lifetime of the object.  The service dies with the test
// process even if the test crashes; it is tied to the thread that creates
// the object, so create it on a thread that outlives it (the test's own).
// Test programs that use it add `add_dependencies(<test> quorvane-localservice)`.
class LocalService {
 public:
  explicit LocalService(const std::vector<std::string>& extra_args = {});
  ~LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  bool Running() const { return port_ > 0; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string BaseUrl() const;
  std::wstring WideUrl(const std::string& path) const;

  // Points the client's host settings (QUORVANE_API_HOST, QUORVANE_TEST_API_HOST,
  // QUORVANE_STATIC_HOST, QUORVANE_QUERY_HOST, QUORVANE_HOME_HOST) at this service.
  void ApplyToEnvironment() const;

  // Appends a fault script step for `path`; `members` are the JSON members of
  // POST /__control/fault besides "path", e.g. R"("status":500,"count":1)".
  bool SetFault(const std::string& path, const std::string& members);
  // Clears the fault script of `path`, or of every path when empty.
  bool ClearFaults(const std::string& path = std::string());
  // Lets every request held by a "hold":true fault step answer.
  bool Release();
  // Faults, recorded requests and clock back to the start (held requests go on).
  bool Reset();
  // Serves `bytes` at `path` (must start with "/files/"), as Content-Type
  // `type` when one is given.
  bool PutFile(const std::string& path, const std::string& bytes, const std::string& type = std::string());

  // The JSON array of recorded requests (all paths when `path` is empty).
  std::string Requests(const std::string& path = std::string());
  // How many requests to `path` were recorded.
  int RequestCount(const std::string& path = std::string());
  bool WaitForRequests(const std::string& path, int count, std::chrono::milliseconds timeout = WaitLimit());

  // Plain HTTP/1.0 exchange with the service; the status, and the body in `body`.
  int Http(const std::string& method, const std::string& target, const std::string& request_body,
           std::string* body);

  // A further line the service printed, starting with `prefix` (e.g. "push-port").
  std::string AnnouncedLine(const std::string& prefix, std::chrono::milliseconds timeout = WaitLimit());

 private:
  bool ReadLine(std::string& line, std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int port_ = 0;
  std::string pending_;
  std::vector<std::string> lines_;
};

}  // namespace testsupport
