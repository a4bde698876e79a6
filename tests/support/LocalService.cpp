/*
 * Runs a helper HTTP server as a child process and steers it from a test. The constructor forks
 * the server, learns its port from a line on its standard output and waits until it answers a
 * ping; the destructor stops and reaps it. The control calls in between go through Http, which
 * opens a new loopback connection for each request. A port_ of 0 marks a service that cannot be
 * used: Http then returns 0 without connecting, and the calls built on it report failure or an
 * empty list.
 */
#include "testsupport/LocalService.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "testsupport/TestEnv.h"

namespace testsupport {

namespace {

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes above 127 index the hex table correctly: 0xC3 gives C and 3, written
  // as %C3. A slash stays as it is.
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

LocalService::LocalService(const std::vector<std::string>& extra_args) {
  const std::string program = BinDir() + "/quorvane-localservice";
  std::vector<std::string> args = {program, "0", "--exit-with-stdin"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of args, which must not change until execv. The array is
  // built before the fork because the child may not allocate.
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the pipe ends out of other programs this process starts; the copies dup2
  // makes in the child do not carry the flag.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return;
  }
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.  The death signal follows
    // the forking thread, not the whole test process.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent id shows that case.
    if (getppid() != parent) _exit(127);
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  // While this copy of the write end stayed open, reading would never see end of file after the
  // child ended.
  close(out_pipe[1]);
  if (pid < 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    return;
  }
  pid_ = pid;
  stdin_fd_ = in_pipe[1];
  stdout_fd_ = out_pipe[0];

  std::string line;
  while (ReadLine(line, WaitLimit())) {
    if (line.rfind("port ", 0) == 0) {
      port_ = std::atoi(line.c_str() + 5);
      break;
    }
    // Lines printed before the port are kept so that AnnouncedLine can still find them.
    lines_.push_back(line);
  }
  if (port_ <= 0) {
    std::fprintf(stderr, "LocalService: %s did not start\n", program.c_str());
    return;
  }
  // Answering is what counts, not just a bound port; a service that ended
  // ends the wait (its standard error is the test's).
  const auto ended = [this] {
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so the destructor's waitpid still finds it. With
    // WNOHANG the call also succeeds for a running child, but si_pid then stays 0.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  };
  WaitFor([&] { return Http("GET", "/__control/ping", "", nullptr) == 200 || ended(); });
  if (ended()) {
    std::fprintf(stderr, "LocalService: %s ended after it told its port\n", program.c_str());
    port_ = 0;
  }
}

LocalService::~LocalService() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    bool gone = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!gone) {
      kill(pid_, SIGKILL);
      // SIGKILL cannot be ignored, so this wait may block until the child is reaped.
      waitpid(pid_, &status, 0);
    }
  }
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

// Yields one line without its newline and keeps what follows in pending_: after "port 80\nrea" the
// next call starts from "rea". A complete line already pending is returned even when the timeout
// is zero. On timeout, end of file or error it returns false, and a partial line stays pending.
bool LocalService::ReadLine(std::string& line, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || stdout_fd_ < 0) return false;
    pollfd p{stdout_fd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buffer[512];
    ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::string LocalService::AnnouncedLine(const std::string& prefix, std::chrono::milliseconds timeout) {
  for (const auto& l : lines_) {
    if (l.rfind(prefix, 0) == 0) return l;
  }
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Each read gets only the time left, so a stream of lines that do not match cannot stretch the
  // timeout.
  while (ReadLine(line, std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()))) {
    lines_.push_back(line);
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return std::string();
}

std::string LocalService::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::wstring LocalService::WideUrl(const std::string& path) const {
  std::string url = BaseUrl() + path;
  // Widens byte by byte, which is right only for ASCII, so other characters in path must be
  // percent-encoded beforehand.
  return std::wstring(url.begin(), url.end());
}

void LocalService::ApplyToEnvironment() const {
  const std::string url = BaseUrl();
  for (const char* name : {"QUORVANE_API_HOST", "QUORVANE_TEST_API_HOST", "QUORVANE_STATIC_HOST",
                           "QUORVANE_QUERY_HOST", "QUORVANE_HOME_HOST"}) {
    setenv(name, url.c_str(), 1);
  }
}

// Returns the status code, or 0 when no reply with a complete header arrived; body is written only
// in the first case. The request is HTTP/1.0, so the server closing the connection marks the end
// of the reply.
int LocalService::Http(const std::string& method, const std::string& target, const std::string& request_body,
                       std::string* body) {
  if (port_ <= 0) return 0;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A busy machine can hold the service's answer for long: the tests' own
  // limit, not a time of its own, says when it is not coming.
  const auto limit = WaitLimit().count();
  // Milliseconds split into seconds and microseconds: 2500 becomes 2 and 500000. The limit holds
  // for each recv, not for the whole reply.
  timeval tv{static_cast<time_t>(limit / 1000), static_cast<suseconds_t>(limit % 1000 * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return 0;
  }
  std::string request = method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  if (method == "POST") {
    request += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(request_body.size()) +
               "\r\n";
  }
  request += "\r\n" + request_body;
  std::string reply;
  if (WriteAll(fd, request)) {
    char buffer[8192];
    for (;;) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      reply.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  size_t sp = reply.find(' ');
  size_t end = reply.find("\r\n\r\n");
  if (sp == std::string::npos || end == std::string::npos) return 0;
  if (body) *body = reply.substr(end + 4);
  // In "HTTP/1.0 200 OK" the number follows the first space, and atoi stops at the next one.
  return std::atoi(reply.c_str() + sp + 1);
}

bool LocalService::SetFault(const std::string& path, const std::string& members) {
  // Both arguments are spliced in unescaped: path must need no JSON escaping, and members must be
  // ready-made JSON members without braces, such as "n":1.
  std::string json = "{\"path\":\"" + path + "\"" + (members.empty() ? "" : "," + members) + "}";
  return Http("POST", "/__control/fault", json, nullptr) == 200;
}

bool LocalService::ClearFaults(const std::string& path) {
  std::string json = path.empty() ? "{}" : "{\"path\":\"" + path + "\"}";
  return Http("POST", "/__control/clear", json, nullptr) == 200;
}

bool LocalService::Release() { return Http("POST", "/__control/release", "", nullptr) == 200; }

bool LocalService::Reset() { return Http("POST", "/__control/reset", "", nullptr) == 200; }

bool LocalService::PutFile(const std::string& path, const std::string& bytes, const std::string& type) {
  const std::string typed = type.empty() ? std::string() : "&type=" + Encode(type);
  return Http("POST", "/__control/file?path=" + Encode(path) + typed, bytes, nullptr) == 200;
}

std::string LocalService::Requests(const std::string& path) {
  std::string body;
  std::string target = "/__control/requests";
  if (!path.empty()) target += "?path=" + Encode(path);
  if (Http("GET", target, "", &body) != 200) return "[]";
  // {"data":[...],"errmsg":"","errno":0}
  size_t begin = body.find("\"data\":");
  // Searching from the end keeps the same text inside the data from cutting the list short. For
  // {"data":[],"errmsg" begin is 1 and end is 10, which leaves the two characters of [].
  size_t end = body.rfind(",\"errmsg\"");
  if (begin == std::string::npos || end == std::string::npos || end < begin + 7) return "[]";
  return body.substr(begin + 7, end - begin - 7);
}

int LocalService::RequestCount(const std::string& path) {
  const std::string list = Requests(path);
  int count = 0;
  // Counts "seq": keys, so it relies on one in each record. The same text inside a JSON string has
  // escaped quotes and does not match. A failed query yields "[]" and counts as 0.
  for (size_t pos = list.find("\"seq\":"); pos != std::string::npos; pos = list.find("\"seq\":", pos + 1)) ++count;
  return count;
}

bool LocalService::WaitForRequests(const std::string& path, int count, std::chrono::milliseconds timeout) {
  // Met by count or more, since further requests may arrive between two polls.
  return WaitFor([&] { return RequestCount(path) >= count; }, timeout, std::chrono::milliseconds(10));
}

}  // namespace testsupport
