/*
 * Asks for an article list at a fixed period from its own thread and passes each parsed answer to
 * SetDataAndNotify. The thread only sends the request; the answer comes back through OnAnswer,
 * tied to lifeline_. The flag stop_, guarded by stop_mutex_, ends the loop.
 */
#include "newscenter/InformationEssence.h"

#include <algorithm>

#include <QJsonObject>
#include <QStringList>

#include "PublisherSupport.h"
#include "base/TimeScale.h"

using namespace newscenter;

CInformationEssence::CInformationEssence() : lifeline_(std::make_shared<Lifeline>()) {
  // Started in the constructor body, when the members the loop uses are already initialised.
  thread_ = std::thread([this] { RefreshLoop(); });
}

CInformationEssence::~CInformationEssence() {
  {
    // Setting the flag under the mutex keeps the notification from falling between the loop's test
    // of stop_ and its sleep, which would delay the join by a whole period.
    std::lock_guard<std::mutex> lock(stop_mutex_);
    stop_ = true;
  }
  stop_signal_.notify_all();
  // Joining first means the loop can send no further request; cutting the lifeline then shuts out
  // answers still on their way.
  if (thread_.joinable()) thread_.join();
  lifeline_->Cut();
}

// Ask, then sleep the refresh period; a stop request ends the sleep at once.
void CInformationEssence::RefreshLoop() {
  const std::chrono::milliseconds period = base::ScaledMs(kRefreshMs);
  std::unique_lock<std::mutex> lock(stop_mutex_);
  while (!stop_) {
    // The lock is released during the request so that the destructor can set stop_ meanwhile; the
    // wait then sees the flag and returns at once.
    lock.unlock();
    FetchInformationEssence(0, 0, 50);
    lock.lock();
    stop_signal_.wait_for(lock, period, [this] { return stop_; });
  }
}

void CInformationEssence::FetchInformationEssence(unsigned long long last_time, int refresh_type, int rn) {
  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetSumArticleListUrl(
      last_time, static_cast<unsigned int>(refresh_type), static_cast<unsigned int>(rn));
  if (url.empty()) return;
  GetAsynWhileAlive(url, lifeline_,
                    [this](bool ok, const char* data, unsigned long long size) { OnAnswer(ok, data, size); });
}

void CInformationEssence::OnAnswer(bool ok, const char* data, unsigned long long size) {
  const reply::Reply answer = reply::Read(ok, data, size, logtext::kInformationEssence);
  const QJsonObject& root = answer.root;
  // A failed answer leaves the previous data in place, whereas a parsed one without a list passes
  // on an empty list.
  if (!answer.parsed()) return;
  std::list<InformationEssence> articles;
  // Here list is an object with one article under each key, not an array.
  const QJsonObject list = root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toObject();
  QStringList keys = list.keys();
  std::sort(keys.begin(), keys.end());  // by UTF-16 code units: "10" < "11" < "9"
  for (const QString& key : keys) {
    const QJsonObject object = list.value(key).toObject();
    InformationEssence article;
    article.id = reply::Int(object.value(QStringLiteral("id")));
    article.type = reply::Int(object.value(QStringLiteral("type")));
    article.img = reply::Text(object.value(QStringLiteral("img")));
    article.brief = reply::Text(object.value(QStringLiteral("brief")));
    article.content = reply::Text(object.value(QStringLiteral("content")));
    // Times and scores are whole 64-bit numbers.
    article.sort_score = reply::Int64(object.value(QStringLiteral("sort_score")));
    article.ctime = reply::Int64(object.value(QStringLiteral("ctime")));
    article.title = reply::Text(object.value(QStringLiteral("title")));
    article.showurl = reply::Text(object.value(QStringLiteral("showurl")));
    articles.push_back(std::move(article));
  }
  SetDataAndNotify(std::move(articles));
}
