// The users' opinions sent from the client's feedback dialog, and the
// uninstaller's reasons with its suggestion, kept for the run.
#include <QJsonArray>
#include <QJsonObject>

#include <mutex>
#include <vector>

#include "Service.h"

namespace localservice {

namespace {

// errno of a post without text.
constexpr int kEmptyContentErrno = 40060;
// errno of an uninstall feedback without a whole-number flag.
constexpr int kBadFlagErrno = 40061;

struct Opinion {
  std::string content;
  int64_t time = 0;
};

struct UninstallReason {
  long long flag = 0;
  std::string content;
  int64_t time = 0;
};

struct FeedbackStore {
  std::mutex mutex;
  std::vector<Opinion> opinions;         // in arrival order
  std::vector<UninstallReason> reasons;  // in arrival order
};

bool ReadFlag(const std::string& text, long long* flag) {
  if (text.empty() || text.size() > 19) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
  }
  *flag = std::stoll(text);
  return true;
}

}  // namespace

void RegisterFeedback(Service& service) {
  auto store = std::make_shared<FeedbackStore>();
  Service* svc = &service;

  // Form field "content": the text as the user wrote it.
  service.Post("/pc/feedback/create", [store, svc](const Call& call, httplib::Response& res) {
    std::string content;
    for (const FormField& field : call.form) {
      if (field.name == "content" && field.filename.empty()) content = field.value;
    }
    if (content.empty()) {
      ReplyError(res, kEmptyContentErrno, "content empty");
      return;
    }
    std::lock_guard<std::mutex> lock(store->mutex);
    store->opinions.push_back(Opinion{content, svc->Now()});
    ReplyData(res, QJsonObject());
  });

  // The uninstaller's form: "flag" (the reasons' bits, a whole number) and
  // "content" (the suggestion, possibly empty).
  service.Post("/pc/feedback/push", [store, svc](const Call& call, httplib::Response& res) {
    UninstallReason reason;
    bool has_flag = false;
    for (const FormField& field : call.form) {
      if (!field.filename.empty()) continue;
      if (field.name == "flag") has_flag = ReadFlag(field.value, &reason.flag);
      if (field.name == "content") reason.content = field.value;
    }
    if (!has_flag) {
      ReplyError(res, kBadFlagErrno, "flag invalid");
      return;
    }
    reason.time = svc->Now();
    std::lock_guard<std::mutex> lock(store->mutex);
    store->reasons.push_back(reason);
    ReplyData(res, QJsonObject());
  });

  // `data`: every uninstall feedback kept ({flag, content, time}), oldest first.
  service.Control("GET", "/__control/feedback/push", [store](const Call&, httplib::Response& res) {
    QJsonArray data;
    std::lock_guard<std::mutex> lock(store->mutex);
    for (const UninstallReason& reason : store->reasons) {
      QJsonObject o;
      o.insert("flag", static_cast<double>(reason.flag));
      o.insert("content", QString::fromStdString(reason.content));
      o.insert("time", static_cast<double>(reason.time));
      data.append(o);
    }
    ReplyData(res, data);
  });

  // `data`: every opinion kept, oldest first ({content, time}).
  service.Control("GET", "/__control/feedback", [store](const Call&, httplib::Response& res) {
    QJsonArray data;
    std::lock_guard<std::mutex> lock(store->mutex);
    for (const Opinion& opinion : store->opinions) {
      QJsonObject o;
      o.insert("content", QString::fromStdString(opinion.content));
      o.insert("time", static_cast<double>(opinion.time));
      data.append(o);
    }
    ReplyData(res, data);
  });
  service.Control("POST", "/__control/feedback/clear", [store](const Call&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(store->mutex);
    store->opinions.clear();
    store->reasons.clear();
    ReplyData(res, QJsonValue());
  });
}

}  // namespace localservice
