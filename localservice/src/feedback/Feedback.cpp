// The users' opinions sent from the client's feedback dialog, kept for the run.
#include <QJsonArray>
#include <QJsonObject>

#include <mutex>
#include <vector>

#include "Service.h"

namespace localservice {

namespace {

// errno of a post without text.
constexpr int kEmptyContentErrno = 40060;

struct Opinion {
  std::string content;
  int64_t time = 0;
};

struct FeedbackStore {
  std::mutex mutex;
  std::vector<Opinion> opinions;  // in arrival order
};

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
    ReplyData(res, QJsonValue());
  });
}

}  // namespace localservice
