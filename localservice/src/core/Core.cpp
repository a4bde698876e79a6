// Core routes: usage statistics, echo endpoints for the transport tests,
// redirects and static files for downloads.
#include <QJsonArray>
#include <QJsonObject>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "Service.h"

namespace localservice {

namespace {

QJsonObject Echo(const Call& call) {
  QJsonArray query;
  // Each parameter becomes a [name, value] pair, because a JSON object could hold only one value
  // per name.
  for (const auto& kv : call.query) query.append(QJsonArray{Q(kv.first), Q(kv.second)});
  QJsonArray fields;
  for (const auto& f : call.form) fields.append(FieldJson(f));
  QJsonObject o;
  o.insert("method", Q(call.method));
  o.insert("path", Q(call.path));
  o.insert("query", query);
  o.insert("fields", fields);
  // Only the length of the raw body is echoed, not its bytes.
  o.insert("body_size", static_cast<double>(call.body.size()));
  return o;
}

// Files put in place by tests (POST /__control/file?path=/files/...).
struct FileStore {
  struct File {
    std::string bytes;
    std::string type;  // the Content-Type it is served with; empty: by its name
  };
  std::mutex mutex;
  // The key is the full request path with its /files/ prefix, as the download handler looks up
  // call.path unchanged.
  std::map<std::string, File> files;
};

// Refuses an empty path, a leading slash and any part that is exactly "..": "a/../b" fails, while
// "a/..b" passes because only whole parts are compared.
bool SafeRelative(const std::string& rel) {
  if (rel.empty() || rel[0] == '/') return false;
  std::stringstream parts(rel);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

void RegisterCore(Service& service) {
  // The home page: the client's warm-up request at start.
  service.Get("/", [](const Call&, httplib::Response& res) {
    res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quorvane</title></head><body></body></html>",
                    "text/html; charset=utf-8");
  }, Sign::None);
  service.Get("/pc/statistics", [](const Call&, httplib::Response& res) { ReplyData(res, QJsonValue()); });

  auto echo = [](const Call& call, httplib::Response& res) { ReplyData(res, Echo(call)); };
  service.Get("/echo", echo, Sign::None);
  service.Post("/echo", echo, Sign::None);
  // Without the Sign::None argument these two routes get the default signing mode; the handler is
  // the same.
  service.Get("/echo/signed", echo);
  service.Post("/echo/signed", echo);

  // Redirects only to paths of this service.
  auto redirect = [](const Call& call, httplib::Response& res) {
    std::string to = call.Param("to", "/echo");
    // A target starting with two slashes names another host in a URL, so the second character is
    // tested too. Anything refused goes to /echo.
    if (to.empty() || to[0] != '/' || (to.size() > 1 && to[1] == '/')) to = "/echo";
    res.set_redirect(to, 302);
  };
  service.Get("/redirect", redirect, Sign::None);
  service.Post("/redirect", redirect, Sign::None);

  // Both handlers share ownership, which keeps the store alive after RegisterCore returns.
  auto store = std::make_shared<FileStore>();
  service.Control("POST", "/__control/file", [store](const Call& call, httplib::Response& res) {
    std::string path = call.Param("path");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (path.rfind("/files/", 0) != 0) {
      res.status = 400;
      ReplyError(res, 400, "path must start with /files/");
      return;
    }
    std::lock_guard<std::mutex> lock(store->mutex);
    // The whole request body becomes the file; a second post to the same path replaces it.
    store->files[path] = {call.body, call.Param("type")};
    ReplyData(res, QJsonValue());
  });

  // Read once at registration. An empty value turns the lookup on disk off.
  const std::string root = service.Option("files");
  Service* svc = &service;
  // Sources are tried in order: files posted by tests, generated bytes, then the directory in
  // root. A posted file therefore hides the others under the same path.
  service.Get("/files/(.+)", [store, root, svc](const Call& call, httplib::Response& res) {
    {
      // Held until set_content has taken the bytes, since a post to the same path could replace
      // them meanwhile.
      std::lock_guard<std::mutex> lock(store->mutex);
      auto it = store->files.find(call.path);
      if (it != store->files.end()) {
        // A page a test put there shows as a page (in the client's web view).
        const bool page = call.path.size() > 5 && call.path.compare(call.path.size() - 5, 5, ".html") == 0;
        const std::string& type = it->second.type;
        res.set_content(it->second.bytes,
                        !type.empty() ? type : page ? "text/html; charset=utf-8" : "application/octet-stream");
        return;
      }
    }
    // Drops the seven characters of "/files/", so "/files/a/b.bin" gives "a/b.bin".
    const std::string rel = call.path.substr(7);
    // /files/gen/<size>[.ext]: <size> deterministic bytes.
    if (rel.rfind("gen/", 0) == 0) {
      // atol stops at the first character that is not a digit: "gen/1024.zip" gives 1024, and a
      // name without digits gives 0, an empty file.
      long size = std::atol(rel.c_str() + 4);
      // The limit is 67108864 bytes. A size outside the range falls through to the lookup on disk.
      if (size >= 0 && size <= (64l << 20)) {
        // The generator's key is the whole name, extension included.
        auto rng = svc->Rng("files:" + rel);
        std::string bytes(static_cast<size_t>(size), '\0');
        for (auto& b : bytes) b = static_cast<char>(rng() & 0xff);
        res.set_content(bytes, "application/octet-stream");
        return;
      }
    }
    if (!root.empty() && SafeRelative(rel)) {
      std::ifstream in(root + "/" + rel, std::ios::binary);
      if (in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        res.set_content(bytes.str(), "application/octet-stream");
        return;
      }
    }
    res.status = 404;
    res.set_content("not found", "text/plain");
  }, Sign::None);
}

}  // namespace localservice
