#include "Service.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>

#include <sys/socket.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace localservice {

namespace {

// Gives -1 for anything but a hex digit, which lets DecodeComponent tell a real escape from a
// stray percent sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes form encoding: "%41+b" becomes "A b". An incomplete or invalid escape such as "%4" or
// "%zz" is kept as it stands rather than rejected.
std::string DecodeComponent(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < in.size() && HexValue(in[i + 1]) >= 0 && HexValue(in[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits before decoding, so an escaped separator stays inside its value: "a=1&&b=x%26y&c" gives
// (a, 1), (b, x&y) and (c, empty). Order and duplicates are kept, since the records and the
// first-value-wins lookups depend on them.
std::vector<std::pair<std::string, std::string>> ParsePairs(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  // `pos` may equal the size after a trailing '&' or for empty text; substr then gives an empty
  // item, and the next step to size + 1 ends the loop.
  while (pos <= text.size()) {
    size_t amp = text.find('&', pos);
    if (amp == std::string::npos) amp = text.size();
    std::string item = text.substr(pos, amp - pos);
    if (!item.empty()) {
      size_t eq = item.find('=');
      if (eq == std::string::npos) {
        out.emplace_back(DecodeComponent(item), std::string());
      } else {
        out.emplace_back(DecodeComponent(item.substr(0, eq)), DecodeComponent(item.substr(eq + 1)));
      }
    }
    pos = amp + 1;
  }
  return out;
}

std::string ToJson(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Mixes the seed into the starting value, so the same seed and text give the same number on every
// run.
uint64_t Fnv1a(uint64_t seed, const std::string& text) {
  uint64_t h = 1469598103934665603ull ^ seed;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Drop and Endless replace the reply before any handler runs; the other kinds alter a reply that
// has already been made.
enum class BodyFault { None, Malformed, Truncated, Drop, Empty, Endless, EndlessTail };

// The has_ flags tell "not given" from a given zero or empty text, so a fault can ask for errno 0
// or an empty raw body.
struct Fault {
  long delay_ms = 0;
  bool hold = false;      // waits for POST /__control/release
  int status = 0;         // 0: keep the handler's status
  bool has_errno = false;
  int errnum = 0;
  std::string errmsg;
  BodyFault body = BodyFault::None;
  bool has_raw = false;
  std::string raw;        // replaces the body verbatim
  int remaining = -1;     // requests left; -1: until cleared
};

}  // namespace

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Accepts digits only, because stoull alone would also take leading blanks and signs, turning "-1"
// into a huge number. Twenty digits is the longest 64-bit value: 18446744073709551615 passes,
// while 18446744073709551616 makes stoull throw and gives the fallback.
uint64_t Number(const std::string& text, uint64_t fallback) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
  try {
    return std::stoull(text);
  } catch (...) {
    return fallback;
  }
}

// The query is searched before the form, the first match wins, and uploaded files are skipped. A
// parameter that is present but empty returns the empty text, not the fallback; Has tells the two
// cases apart.
std::string Call::Param(const std::string& key, const std::string& fallback) const {
  for (const auto& kv : query) {
    if (kv.first == key) return kv.second;
  }
  for (const auto& f : form) {
    if (f.filename.empty() && f.name == key) return f.value;
  }
  return fallback;
}

bool Call::Has(const std::string& key) const {
  for (const auto& kv : query) {
    if (kv.first == key) return true;
  }
  for (const auto& f : form) {
    if (f.filename.empty() && f.name == key) return true;
  }
  return false;
}

// An upload is described by its size and MD5 instead of its bytes, which keeps the records small
// yet lets a test compare the content.
QJsonObject FieldJson(const FormField& f) {
  QJsonObject field;
  field.insert("name", Q(f.name));
  if (f.filename.empty()) {
    field.insert("value", Q(f.value));
  } else {
    field.insert("filename", Q(f.filename));
    field.insert("size", static_cast<double>(f.value.size()));
    field.insert("md5", QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(f.value), QCryptographicHash::Md5).toHex()));
  }
  return field;
}

// The map yields its keys in byte order, so {b: 2, a: 1} is joined as "a=1&b=2" whatever order the
// request used. The MD5 is taken over the lowercase hex text of the SHA-1, not over its raw bytes;
// a client must do the same to match.
std::string SignOf(const std::map<std::string, std::string>& params) {
  std::string joined;
  for (const auto& kv : params) {
    if (!joined.empty()) joined += '&';
    joined += kv.first;
    joined += '=';
    joined += kv.second;
  }
  QByteArray sha1 = QCryptographicHash::hash(QByteArray::fromStdString(joined), QCryptographicHash::Sha1).toHex();
  return QCryptographicHash::hash(sha1, QCryptographicHash::Md5).toHex().toStdString();
}

void ReplyJson(httplib::Response& res, const std::string& json) {
  res.set_content(json, "application/json; charset=utf-8");
}

// Wraps the data in the envelope for success. A default QJsonValue gives "data":null, which the
// control routes use as a plain acknowledgement.
void ReplyData(httplib::Response& res, const QJsonValue& data) {
  QJsonObject o;
  o.insert("errno", 0);
  o.insert("errmsg", "");
  o.insert("data", data);
  ReplyJson(res, ToJson(o));
}

// Reports the failure in the body only; the HTTP status is left as it was.
void ReplyError(httplib::Response& res, int errnum, const std::string& errmsg) {
  QJsonObject o;
  o.insert("errno", errnum);
  o.insert("errmsg", Q(errmsg));
  ReplyJson(res, ToJson(o));
}

struct Service::Impl {
  httplib::Server server;
  uint64_t seed = 0;
  std::map<std::string, std::string> options;

  // Zero means the clock is not fixed; only then does `offset` count, see Now.
  std::atomic<int64_t> fixed_now{0};
  std::atomic<int64_t> offset{0};
  // "--clock-shift=S" moves the service clock by S seconds until a test sets
  // the clock itself (a reset moves it back): the suite can be run at any
  // market hour.
  int64_t BaseOffset() const {
    auto shift = options.find("clock-shift");
    return shift == options.end() ? 0 : std::atoll(shift->second.c_str());
  }
  std::atomic<int> port{0};

  std::mutex mutex;  // faults, records, announcements
  // Keyed by request path, or "*" for any path without a queue of its own. Only the front fault of
  // a queue is in force.
  std::map<std::string, std::deque<Fault>> faults;
  std::vector<QJsonObject> records;
  // Keeps counting through a reset, so a number remembered from an earlier /__control/requests
  // still works as `after`.
  uint64_t sequence = 0;
  bool started = false;
  std::vector<std::string> announcements;

  std::vector<std::function<void()>> on_start;
  std::vector<std::function<void()>> on_stop;

  // The last endless tail: its bytes written, and whether a write waits.
  std::atomic<uint64_t> endless_sent{0};
  std::atomic<bool> endless_writing{false};

  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool stopping = false;
  uint64_t releases = 0;  // each release (or reset) lets every held request go

  Service* owner = nullptr;
  std::atomic<int> listen_socket{-1};

  // Takes the path's own queue first and "*" only when that one is missing or empty. A fault
  // queued with count 2 serves one request as its counter drops to 1 and a second as it drops to
  // 0, then makes way for the next. One with -1 stays in front, so those queued behind it wait
  // until a clear.
  bool TakeFault(const std::string& path, Fault& out) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = faults.find(path);
    if (it == faults.end() || it->second.empty()) it = faults.find("*");
    if (it == faults.end() || it->second.empty()) return false;
    Fault& f = it->second.front();
    // Copied out before the pop below destroys the original; the caller then works on its copy
    // without the lock.
    out = f;
    if (f.remaining > 0 && --f.remaining == 0) it->second.pop_front();
    return true;
  }

  // Sleeps, but wakes at shut-down so a long delay never holds the exit.
  void Delay(long ms) {
    std::unique_lock<std::mutex> lock(stop_mutex);
    stop_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  bool StopRequested() {
    std::lock_guard<std::mutex> lock(stop_mutex);
    return stopping;
  }

  uint64_t Releases() {
    std::lock_guard<std::mutex> lock(stop_mutex);
    return releases;
  }

  // Waits until a release, reset or shut-down comes after `seen` (taken
  // before the request was recorded, so a release sent as soon as a test
  // sees the request is never missed); a minute at most, so a test that
  // forgets to release never wedges the service.
  void Hold(uint64_t seen) {
    std::unique_lock<std::mutex> lock(stop_mutex);
    stop_cv.wait_for(lock, std::chrono::minutes(1), [&] { return stopping || releases != seen; });
  }

  // The counter changes under the lock that Hold's check uses, so a waiter cannot miss the change
  // between checking and falling asleep.
  void ReleaseHeld() {
    {
      std::lock_guard<std::mutex> lock(stop_mutex);
      ++releases;
    }
    stop_cv.notify_all();
  }

  // The query is parsed from the raw target to keep the pairs in the order sent. `http` points at
  // the server's request, so a Call must not outlive the handling of it.
  Call Decode(const httplib::Request& req) {
    Call call;
    call.http = &req;
    call.method = req.method;
    call.path = req.path;
    size_t q = req.target.find('?');
    if (q != std::string::npos) call.query = ParsePairs(req.target.substr(q + 1));
    return call;
  }

  // Fills in the rest of what Decode began, and must run before Serve, since the signature and the
  // record both use the form. A multipart body goes into `form` alone and leaves `body` empty; a
  // URL-encoded one ends up in both.
  void ReadBody(Call& call, const httplib::Request& req, const httplib::ContentReader& reader) {
    if (req.is_multipart_form_data()) {
      reader(
          [&](const httplib::MultipartFormData& header) {
            FormField f;
            f.name = header.name;
            f.filename = header.filename;
            f.content_type = header.content_type;
            call.form.push_back(f);
            return true;
          },
          [&](const char* data, size_t length) {
            // A part's content can arrive in several pieces, which belong to the part whose header
            // came last.
            if (!call.form.empty()) call.form.back().value.append(data, length);
            return true;
          });
    } else {
      reader([&](const char* data, size_t length) {
        call.body.append(data, length);
        return true;
      });
      if (req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") == 0) {
        for (auto& kv : ParsePairs(call.body)) call.form.push_back(FormField{kv.first, kv.second, "", ""});
      }
    }
  }

  // Rebuilds the signed text from the decoded query and form fields. The query goes in first and
  // emplace never overwrites, so its value wins over a form field of the same name. The signature
  // itself is read from the query, and uploaded files take no part.
  bool SignOk(const Call& call) {
    std::map<std::string, std::string> params;
    std::string sign;
    bool has_sign = false;
    for (const auto& kv : call.query) {
      if (kv.first == "sign") {
        if (!has_sign) sign = kv.second;
        has_sign = true;
        continue;
      }
      params.emplace(kv.first, kv.second);  // first value wins
    }
    for (const auto& f : call.form) {
      if (f.filename.empty() && f.name != "sign") params.emplace(f.name, f.value);
    }
    return has_sign && SignOf(params) == sign;
  }

  void Record(const Call& call, Sign sign, bool sign_ok, const httplib::Request& req) {
    QJsonObject o;
    QJsonObject query;
    QJsonArray order;
    for (const auto& kv : call.query) {
      // "query" keeps the first value of a repeated key, as Param does, while "query_order" lists
      // every occurrence.
      if (!query.contains(Q(kv.first))) query.insert(Q(kv.first), Q(kv.second));
      order.append(Q(kv.first));
    }
    QJsonArray form;
    for (const auto& f : call.form) form.append(FieldJson(f));
    o.insert("method", Q(call.method));
    o.insert("path", Q(call.path));
    o.insert("target", Q(req.target));
    o.insert("query", query);
    o.insert("query_order", order);
    o.insert("form", form);
    o.insert("body_size", static_cast<double>(call.body.size()));
    o.insert("multipart", req.is_multipart_form_data());
    // What a page hands on: the address it came from, the token the
    // client's web view sends to the service's own pages, and what the
    // engine asked for.
    QJsonObject headers;
    for (const char* name : {"Referer", "X-Token", "Accept"}) {
      if (req.has_header(name)) headers.insert(name, Q(req.get_header_value(name)));
    }
    o.insert("headers", headers);
    if (sign == Sign::Required) o.insert("sign_ok", sign_ok);
    o.insert("time", static_cast<double>(owner->Now()));
    // Locked only now, so building the record does not hold up other requests; numbering and
    // appending share one lock so that records stay in `seq` order.
    std::lock_guard<std::mutex> lock(mutex);
    o.insert("seq", static_cast<double>(++sequence));
    records.push_back(o);
    // Drops the oldest half in one go, so the erase is rare: the 20001st record leaves 10001.
    // Sequence numbers are not reused.
    if (records.size() > 20000) records.erase(records.begin(), records.begin() + 10000);
  }

  // The request is recorded before any fault takes effect, so a test can see it while it is still
  // held or delayed. A hold comes before a delay, and one fault may ask for both. After that a
  // fault either takes over the whole reply or lets one be made and then changes it.
  void Serve(Call& call, const httplib::Request& req, httplib::Response& res, const Handler& handler, Sign sign) {
    const bool sign_ok = sign == Sign::None || SignOk(call);
    const uint64_t released = Releases();
    Record(call, sign, sign_ok, req);

    Fault fault;
    const bool faulty = TakeFault(call.path, fault);
    if (faulty && fault.hold) Hold(released);
    if (faulty && fault.delay_ms > 0) Delay(fault.delay_ms);
    if (faulty && fault.body == BodyFault::Endless) {
      // A reply that never ends and announces no length: the start of a JSON
      // reply, then blanks, until the client goes or the service stops.
      auto chunk = std::make_shared<const std::string>(std::string(64 * 1024, ' '));
      res.set_chunked_content_provider("application/json", [this, chunk](size_t offset, httplib::DataSink& sink) {
        if (StopRequested()) return false;
        if (offset == 0) return sink.write("{\"errno\":0,\"data\":", 19);
        return sink.write(chunk->data(), chunk->size());
      });
      return;
    }
    if (faulty && fault.body == BodyFault::Drop) {
      // Headers promise a body that never comes; the connection is then cut.
      res.set_content_provider(
          4096, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    // A fault's errno takes precedence over a failed signature, and in both cases the handler does
    // not run.
    if (faulty && fault.has_errno) {
      ReplyError(res, fault.errnum, fault.errmsg.empty() ? "fault" : fault.errmsg);
    } else if (!sign_ok) {
      ReplyError(res, kSignErrno, "sign error");
    } else {
      handler(call, res);
    }
    if (!faulty) return;
    // Set after the reply is made, so it overrides whatever status the handler chose.
    if (fault.status) res.status = fault.status;
    if (fault.body == BodyFault::EndlessTail) {
      // The handler's reply, then zeros: no length, no end, until the client
      // goes.  How far it got, and whether it waits for the client to read,
      // is /__control/endless's.
      const auto head = std::make_shared<const std::string>(res.body);
      const auto zeros = std::make_shared<const std::string>(std::string(64 * 1024, '\0'));
      const std::string type = res.get_header_value("Content-Type");
      // The provider call below sets the type again; leaving the old header in place would send it
      // twice.
      res.headers.erase("Content-Type");
      res.body.clear();
      endless_sent = 0;
      res.set_chunked_content_provider(type, [this, head, zeros](size_t offset, httplib::DataSink& sink) {
        if (StopRequested()) return false;
        const std::string& piece = offset == 0 ? *head : *zeros;
        // True while the write is in progress. A client that stops reading eventually blocks the
        // write, which /__control/endless then shows as "writing" with "sent" standing still.
        endless_writing = true;
        const bool written = piece.empty() || sink.write(piece.data(), piece.size());
        endless_writing = false;
        if (written) endless_sent += piece.size();
        return written;
      });
      return;
    }
    switch (fault.body) {
      case BodyFault::Malformed:
        res.body = "{\"errno\":0,\"data\":{\"list\":[1,2,}";
        break;
      case BodyFault::Truncated:
        // Rounds down: a body of 41 bytes is cut to 20.
        res.body = res.body.substr(0, res.body.size() / 2);
        break;
      case BodyFault::Empty:
        res.body.clear();
        break;
      default:
        break;
    }
    // Comes last, so raw text wins over the body kinds in the switch; a dropped or endless reply
    // has returned before this point.
    if (fault.has_raw) res.body = fault.raw;
  }
};

// The options must be stored before they are read here: "now" fixes the clock, and BaseOffset
// looks up "clock-shift". The control routes are added here, ahead of any module's, so they match
// first.
Service::Service(uint64_t seed, std::map<std::string, std::string> options) : impl_(new Impl) {
  impl_->seed = seed;
  impl_->options = std::move(options);
  impl_->owner = this;
  auto now = impl_->options.find("now");
  if (now != impl_->options.end()) impl_->fixed_now = std::atoll(now->second.c_str());
  impl_->offset = impl_->BaseOffset();
  // Enough workers for benchmarks with many requests in flight and tests with delays.
  impl_->server.new_task_queue = [] { return new httplib::ThreadPool(96); };
  impl_->server.set_keep_alive_max_count(1000);
  // Clients reuse connections: without it each reply written in two parts
  // waits for the client's delayed acknowledgement (about 40 ms).
  impl_->server.set_tcp_nodelay(true);
  // The library listens with a backlog of 5; remember the socket to widen it.
  impl_->server.set_socket_options([impl = impl_.get()](socket_t sock) {
    httplib::default_socket_options(sock);
    impl->listen_socket = sock;
  });

  Impl* impl = impl_.get();
  Control("GET", "/__control/ping", [](const Call&, httplib::Response& res) { res.set_content("pong", "text/plain"); });

  // Fields left out convert to zero, false or empty text, which mean no effect. Faults for one
  // path are appended, so several posts play out in the order they were sent.
  Control("POST", "/__control/fault", [impl](const Call& call, httplib::Response& res) {
    QJsonParseError error;
    QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(call.body), &error).object();
    if (error.error != QJsonParseError::NoError || !o.contains("path")) {
      res.status = 400;
      ReplyError(res, 400, "want a JSON object with \"path\"");
      return;
    }
    Fault f;
    f.delay_ms = o.value("delay_ms").toInt();
    f.hold = o.value("hold").toBool();
    f.status = o.value("status").toInt();
    if (o.contains("errno")) {
      f.has_errno = true;
      f.errnum = o.value("errno").toInt();
      f.errmsg = o.value("errmsg").toString().toStdString();
    }
    const QString body = o.value("body").toString();
    if (body == "malformed") f.body = BodyFault::Malformed;
    else if (body == "truncated") f.body = BodyFault::Truncated;
    else if (body == "drop") f.body = BodyFault::Drop;
    else if (body == "empty") f.body = BodyFault::Empty;
    else if (body == "endless") f.body = BodyFault::Endless;
    else if (body == "endless_tail") f.body = BodyFault::EndlessTail;
    if (o.contains("raw")) {
      f.has_raw = true;
      f.raw = o.value("raw").toString().toStdString();
    }
    int count = o.value("count").toInt();
    // A count that is missing, zero or negative makes the fault last until it is cleared.
    f.remaining = count > 0 ? count : -1;
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->faults[o.value("path").toString().toStdString()].push_back(f);
    ReplyData(res, QJsonValue());
  });

  // Without a "path", which includes an empty or unreadable body, the faults of all paths go.
  Control("POST", "/__control/clear", [impl](const Call& call, httplib::Response& res) {
    QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (o.contains("path")) {
      impl->faults.erase(o.value("path").toString().toStdString());
    } else {
      impl->faults.clear();
    }
    ReplyData(res, QJsonValue());
  });

  Control("POST", "/__control/release", [impl](const Call&, httplib::Response& res) {
    impl->ReleaseHeld();
    ReplyData(res, QJsonValue());
  });

  // Brings faults, records and clock back to their state at start-up. A request already held has
  // its own copy of its fault, so it is let go but still gets the rest of that fault.
  Control("POST", "/__control/reset", [impl](const Call&, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(impl->mutex);
      impl->faults.clear();
      impl->records.clear();
    }
    impl->ReleaseHeld();
    impl->offset = impl->BaseOffset();
    auto now = impl->options.find("now");
    impl->fixed_now = now == impl->options.end() ? 0 : std::atoll(now->second.c_str());
    ReplyData(res, QJsonValue());
  });

  Control("GET", "/__control/requests", [impl](const Call& call, httplib::Response& res) {
    const std::string path = call.Param("path");
    const double after = std::atof(call.Param("after", "0").c_str());
    QJsonArray list;
    {
      std::lock_guard<std::mutex> lock(impl->mutex);
      for (const auto& r : impl->records) {
        if (!path.empty() && r.value("path").toString().toStdString() != path) continue;
        // `after` is exclusive: 5 returns records from 6 on, so a test can pass the last number it
        // saw and get only what is new.
        if (r.value("seq").toDouble() <= after) continue;
        list.append(r);
      }
    }
    ReplyData(res, list);
  });

  Control("GET", "/__control/endless", [impl](const Call&, httplib::Response& res) {
    QJsonObject o;
    o.insert("sent", static_cast<double>(impl->endless_sent.load()));
    o.insert("writing", impl->endless_writing.load());
    ReplyData(res, o);
  });

  // Both values are replaced each time and a missing one counts as 0: {"offset":60} also unfixes
  // the clock, and {} returns to real time, without the start-up shift. A nonzero "now" makes the
  // offset irrelevant. The reply is the resulting time.
  Control("POST", "/__control/clock", [impl](const Call& call, httplib::Response& res) {
    QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
    impl->fixed_now = static_cast<int64_t>(o.value("now").toDouble());
    impl->offset = static_cast<int64_t>(o.value("offset").toDouble());
    ReplyData(res, QJsonValue(static_cast<double>(impl->owner->Now())));
  });
}

// Defined here because destroying impl_ needs the complete Impl.
Service::~Service() = default;

// The handler is copied into the route, while Impl is held by plain pointer: it owns the server,
// so it outlives the routes.
void Service::Get(const std::string& path, Handler handler, Sign sign) {
  Impl* impl = impl_.get();
  impl_->server.Get(path, [impl, handler, sign](const httplib::Request& req, httplib::Response& res) {
    Call call = impl->Decode(req);
    impl->Serve(call, req, res, handler, sign);
  });
}

void Service::Post(const std::string& path, Handler handler, Sign sign) {
  Impl* impl = impl_.get();
  impl_->server.Post(path, [impl, handler, sign](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
    Call call = impl->Decode(req);
    impl->ReadBody(call, req, reader);
    impl->Serve(call, req, res, handler, sign);
  });
}

// Any method other than "GET" is registered as POST.
void Service::Control(const std::string& method, const std::string& path, Handler handler) {
  Impl* impl = impl_.get();
  if (method == "GET") {
    impl_->server.Get(path, [impl, handler](const httplib::Request& req, httplib::Response& res) {
      Call call = impl->Decode(req);
      handler(call, res);
    });
  } else {
    impl_->server.Post(path, [impl, handler](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& reader) {
      Call call = impl->Decode(req);
      impl->ReadBody(call, req, reader);
      handler(call, res);
    });
  }
}

uint64_t Service::Seed() const { return impl_->seed; }

// Each call starts a new generator, so the same salt gives the same sequence again; a caller that
// wants different numbers needs another salt or must keep the generator.
std::mt19937_64 Service::Rng(const std::string& salt) const {
  return std::mt19937_64(Fnv1a(impl_->seed, salt));
}

// The fixed time is read once into a local, so a change from another thread cannot slip in between
// the test and the return.
int64_t Service::Now() const {
  int64_t fixed = impl_->fixed_now;
  if (fixed) return fixed;
  return static_cast<int64_t>(std::time(nullptr)) + impl_->offset;
}

std::string Service::Option(const std::string& name, const std::string& fallback) const {
  auto it = impl_->options.find(name);
  return it == impl_->options.end() ? fallback : it->second;
}

// These run on the thread that called Run: the start callbacks once the port is known but before
// requests are served, the stop callbacks after serving has ended.
void Service::OnStart(std::function<void()> fn) { impl_->on_start.push_back(std::move(fn)); }
void Service::OnStop(std::function<void()> fn) { impl_->on_stop.push_back(std::move(fn)); }

// Lines that come early are kept until Run has printed the port and run the start callbacks, so
// the port is the first line a reader of the output sees. The flush gets each line through a pipe
// at once.
void Service::Announce(const std::string& line) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->started) {
    impl_->announcements.push_back(line);
    return;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Empty until Run has bound a port, so it is of use from the start callbacks onwards, not while
// modules are being registered.
std::string Service::Origin() const {
  const int port = impl_->port;
  return port > 0 ? "http://127.0.0.1:" + std::to_string(port) : std::string();
}

// Port 0 lets the system choose, and the printed line tells which port it was. Returns 1 if
// binding fails and 0 after a stop, including one that came before the call.
int Service::Run(int port) {
  int bound = -1;
  {
    // Stop() closes the listening socket from another thread: it must see
    // the socket made here, and a stop that came first means no serving.
    std::lock_guard<std::mutex> lock(impl_->stop_mutex);
    if (impl_->stopping) return 0;
    bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                      : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
    // Many clients connect at once (benchmarks, concurrent tests).
    if (bound > 0 && impl_->listen_socket >= 0) ::listen(impl_->listen_socket, 1024);
  }
  if (bound <= 0) {
    std::fprintf(stderr, "cannot bind 127.0.0.1:%d\n", port);
    return 1;
  }
  impl_->port = bound;
  std::printf("port %d\n", bound);
  std::fflush(stdout);
  for (auto& fn : impl_->on_start) fn();
  {
    // Printing the kept lines and setting `started` under one lock means a concurrent Announce is
    // either kept and printed here or prints itself, never lost or doubled.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->started = true;
    for (const auto& line : impl_->announcements) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  impl_->server.listen_after_bind();
  for (auto& fn : impl_->on_stop) fn();
  return 0;
}

// `stopping` is set before the wake-up, so held and delayed requests see it and finish at once;
// otherwise the server's shut-down would wait for their workers, up to a minute for a held one.
void Service::Stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->stop_mutex);
    impl_->stopping = true;
    impl_->server.stop();
  }
  impl_->stop_cv.notify_all();
}

}  // namespace localservice
