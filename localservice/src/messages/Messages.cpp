// System and comment messages of the local service: the unread counts, the
// newest-first lists with their older pages, and a control route that adds a
// message (announcing it is the push server's part: /__control/push/send).
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <mutex>
#include <vector>

#include "Service.h"

namespace localservice {

namespace {

struct Held {
  uint64_t timestamp = 0;
  bool unread = true;
  QJsonObject body;  // the element as the lists send it
};

struct MessageStore {
  std::mutex mutex;
  std::vector<Held> system;   // oldest first
  std::vector<Held> comment;  // oldest first
  uint64_t last = 0;
};

MessageStore& TheMessages() {
  static MessageStore* const store = new MessageStore;
  return *store;
}

// Newest first: the `rn` newest (refresh_type 0) or the `rn` newest older
// than last_time (1).  Listed messages count as read.
void List(std::vector<Held>& held, const Call& call, httplib::Response& res) {
  const int rn = static_cast<int>(std::min<uint64_t>(Number(call.Param("rn"), 10), 100));
  const bool older = call.Param("refresh_type") == "1";
  const uint64_t before = Number(call.Param("last_time"), ~0ull);
  QJsonArray data;
  for (auto it = held.rbegin(); it != held.rend() && data.size() < rn; ++it) {
    if (older && it->timestamp >= before) continue;
    it->unread = false;
    data.append(it->body);
  }
  ReplyData(res, data);
}

}  // namespace

void RegisterMessages(Service& service) {
  const Service* svc = &service;

  service.Get("/pc/msg/center", [](const Call&, httplib::Response& res) {
    MessageStore& s = TheMessages();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto unread = [](const std::vector<Held>& held) {
      return static_cast<int>(std::count_if(held.begin(), held.end(), [](const Held& h) { return h.unread; }));
    };
    QJsonArray data;
    data.append(QJsonObject{{"type", 1}, {"reddot", unread(s.system)}, {"timestamp", "0"}});
    data.append(QJsonObject{{"type", 2}, {"reddot", unread(s.comment)}, {"timestamp", "0"}});
    ReplyData(res, data);
  });
  service.Get("/pc/msg/syslist", [](const Call& call, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(TheMessages().mutex);
    List(TheMessages().system, call, res);
  });
  service.Get("/pc/msg/comment_remind_list", [](const Call& call, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(TheMessages().mutex);
    List(TheMessages().comment, call, res);
  });

  // {"kind":"system"|"comment", "message":{...fields...}}: the message gets
  // the next timestamp (seconds on the service clock, strictly rising) unless
  // it brings one; the reply names it.  {"clear":true} forgets every message.
  service.Control("POST", "/__control/messages/add", [svc](const Call& call, httplib::Response& res) {
    const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(call.body)).object();
    MessageStore& s = TheMessages();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (request.value("clear").toBool()) {
      s.system.clear();
      s.comment.clear();
      return ReplyData(res, QJsonValue());
    }
    Held held;
    held.body = request.value("message").toObject();
    held.timestamp = Number(held.body.value("timestamp").toString().toStdString(), 0);
    if (held.timestamp == 0) {
      held.timestamp = std::max<uint64_t>(static_cast<uint64_t>(svc->Now()), s.last + 1);
      held.body.insert("timestamp", QString::number(held.timestamp));
    }
    s.last = std::max(s.last, held.timestamp);
    std::vector<Held>& list = request.value("kind").toString() == "comment" ? s.comment : s.system;
    list.push_back(held);
    std::stable_sort(list.begin(), list.end(), [](const Held& a, const Held& b) { return a.timestamp < b.timestamp; });
    ReplyData(res, QJsonObject{{"timestamp", QString::number(held.timestamp)}});
  });
}

}  // namespace localservice
