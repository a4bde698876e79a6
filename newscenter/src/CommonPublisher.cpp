/*
 * Fetches the read and comment counts of a set of news items and hands them to a callback as one
 * map. RequestCountInfo joins the ids into a signed URL, sends the request and returns; the reply
 * is read later in the lambda. The server time of each parsed reply is kept in time_, under the
 * mutex, and goes into the next request.
 */
#include "newscenter/CommonPublisher.h"

#include <QJsonObject>

#include "network/Http.h"
#include "newscenter/NewsUrlBuilder.h"

using namespace newscenter;

namespace {

// Fills `counts` from one of the two id -> number objects of the answer.
void ReadCounts(const QJsonObject& numbers, bool reading, CountInfoMap* counts) {
  for (auto it = numbers.begin(); it != numbers.end(); ++it) {
    bool ok = false;
    const unsigned long id = it.key().toULong(&ok, 10);
    // Indexing creates a missing entry, so the two passes over the answer fill the same record,
    // and an item present in only one object keeps 0 for the other count. Keys that are not
    // decimal numbers all land on entry 0.
    CountInfo& info = (*counts)[ok ? id : 0];
    const int value = reply::TruncatedInt(it.value());
    if (reading)
      info.reading_num = value;
    else
      info.comment_num = value;
  }
}

}  // namespace

CCommonPublisher::CCommonPublisher() : lifeline_(std::make_shared<Lifeline>()) {}

CCommonPublisher::~CCommonPublisher() { lifeline_->Cut(); }

std::wstring CCommonPublisher::JoinIds(const std::vector<unsigned long>& ids) {
  std::wstring text;
  for (unsigned long id : ids) {
    // Zero ids are left out and add no comma: 0, 12, 0, 7 gives "12,7".
    if (id == 0) continue;
    if (!text.empty()) text += L',';
    text += std::to_wstring(id);
  }
  return text;
}

void CCommonPublisher::RequestCountInfo(const std::vector<unsigned long>& ids, CountInfoCallback callback) {
  unsigned long long time = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    time = time_;
  }
  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetCountUrl(JoinIds(ids), time);
  LifelinePtr lifeline = lifeline_;
  GetAsyn(
      url,
      [this, lifeline, callback](bool ok, const char* data, unsigned long long size) {
        // Without a callback a reply that came is not read.
        if (ok && callback.empty()) return;
        const reply::Reply answer = reply::Read(ok, data, size, logtext::kRequestCountInfo);
        const QJsonObject& root = answer.root;
        if (!answer.parsed()) return;
        const unsigned long long answer_time = reply::UInt64(root.value(QStringLiteral("time")));
        // The publisher may be gone by now; the callback does not need it.
        lifeline->Run([&] {
          // The reply is handled after RequestCountInfo has returned, so the write needs the same
          // lock as the read above.
          std::lock_guard<std::mutex> lock(mutex_);
          time_ = answer_time;
        });
        const QJsonObject data_object = root.value(QStringLiteral("data")).toObject();
        CountInfoMap counts;
        ReadCounts(data_object.value(QStringLiteral("reading_num")).toObject(), true, &counts);
        ReadCounts(data_object.value(QStringLiteral("comment_num")).toObject(), false, &counts);
        callback(&counts);
      },
      ParamMap(), 30);
}
