#pragma once
// The local stand-in for the service's servers (loopback only).
//
// Adding a module
// ---------------
// 1. Put the module's sources in a folder of its own: localservice/src/<area>/*.cpp
//    (the CMakeLists globs every .cpp below src/).
// 2. Give it one entry point `void Register<Area>(localservice::Service& service);`
//    that registers its routes, and add that call to the list in
//    localservice/src/Modules.cpp (one line per module).
// 3. Register routes with service.Get(path, handler) / service.Post(path, handler).
//    Every route then gets, automatically and in this order:
//      - recording of the request (read back by tests at GET /__control/requests),
//      - the fault script set for its path (delay, HTTP status, errno, malformed or
//        truncated body, dropped connection; see README.md),
//      - the check of the request's `sign` (Sign::Required, the default): a
//        missing or wrong sign is answered {"errno":kSignErrno,...} and the
//        handler is not called.  Pass Sign::None for unsigned paths (static files).
//    `path` is matched whole, as a regular expression (e.g. "/files/(.+)").
// 4. Answer with ReplyData(res, data) for {"errno":0,"errmsg":"","data":...},
//    ReplyError(res, errno, errmsg), or fill the httplib::Response yourself.
// 5. Deterministic data: Rng("<area>") is a generator seeded from the service's
//    seed (--seed, default 20240101) and the salt; Now() is the service's clock
//    (settable by tests, see README.md).  Handlers run concurrently on a pool of
//    threads: guard a module's own state with a mutex.
// 6. Other needs: Option("name") reads --name=value from the command line;
//    OnStart(fn) runs fn after the HTTP port is bound (e.g. to start another
//    listener), and Announce("push-port 4321") prints a line on stdout after
//    the first line "port N".  OnStop(fn) runs at shut-down.
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QJsonObject>
#include <QString>
#include <QJsonValue>
#include <httplib.h>

namespace localservice {

// errno of a request whose sign is missing or wrong.
constexpr int kSignErrno = 1003;
// errno of a request the route cannot read (a missing or wrong parameter).
constexpr int kBadRequest = 1;
// errno of a request for a user the service does not hold.
constexpr int kNoSuchUser = 40004;

// A figure as the service sends it: two decimals.
inline double Round2(double value) { return std::round(value * 100.0) / 100.0; }

enum class Sign { Required, None };

struct FormField {
  std::string name;
  std::string value;        // text fields; the content for file fields
  std::string filename;     // non-empty for a file field
  std::string content_type;
};

// One received request, decoded.
struct Call {
  const httplib::Request* http = nullptr;
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in wire order
  std::vector<FormField> form;  // multipart or url-encoded fields, in wire order
  std::string body;             // the raw body unless it was multipart

  // First value of `key` in the query, then in the text form fields; `fallback` if absent.
  std::string Param(const std::string& key, const std::string& fallback = std::string()) const;
  bool Has(const std::string& key) const;
};

typedef std::function<void(const Call& call, httplib::Response& res)> Handler;

class Service {
 public:
  Service(uint64_t seed, std::map<std::string, std::string> options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  void Get(const std::string& path, Handler handler, Sign sign = Sign::Required);
  void Post(const std::string& path, Handler handler, Sign sign = Sign::Required);
  // Test-control routes ("GET"/"POST" under /__control/...): not recorded, no
  // faults, no sign check.
  void Control(const std::string& method, const std::string& path, Handler handler);

  uint64_t Seed() const;
  std::mt19937_64 Rng(const std::string& salt) const;
  // Seconds since 1970 on the service's clock.
  int64_t Now() const;
  std::string Option(const std::string& name, const std::string& fallback = std::string()) const;
  void OnStart(std::function<void()> fn);
  void OnStop(std::function<void()> fn);
  void Announce(const std::string& line);

  // "http://127.0.0.1:<port>" once the server is bound (empty before): the
  // address its replies give for its own pictures and pages.
  std::string Origin() const;

  // Runs the server on 127.0.0.1:port (0 = any free port); returns when stopped.
  int Run(int port);
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The generated worlds write "http://127.0.0.1/" for the service's own
// pictures and pages; this names the running service (its port) instead.
void NameTheService(const Service& service, httplib::Response& res);

// {"errno":0,"errmsg":"","data":data}
void ReplyData(httplib::Response& res, const QJsonValue& data);
void ReplyError(httplib::Response& res, int errnum, const std::string& errmsg);
void ReplyJson(httplib::Response& res, const std::string& json);

// A received form field as recorded and echoed: name and value, or for a
// file its name, size and MD5.
QJsonObject FieldJson(const FormField& field);

// The service's own signing rule: md5hex(sha1hex("k1=v1&k2=v2...")) over the
// parameters in ascending byte order of the keys, raw values, without `sign`.
std::string SignOf(const std::map<std::string, std::string>& params);

// UTF-8 bytes as a QString.
QString Q(const std::string& s);
inline QString Q(const char* s) { return QString::fromUtf8(s); }
// A decimal text of at most 20 digits as a number, otherwise `fallback`.
uint64_t Number(const std::string& text, uint64_t fallback);

// All modules, in the order of Modules.cpp.
void RegisterModules(Service& service);

}  // namespace localservice
