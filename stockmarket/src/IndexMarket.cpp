/*
 * Requests three market indices, turns the JSON reply into summaries and hands them to the
 * observers. Fetch stamps each request with a time, and the callback carries that stamp to
 * OnReply, which drops the reply once a later fetch has moved the shared stamp on. Accepted
 * summaries are stored before they are sent out, so that Attach can replay them to a newcomer. The
 * stamp and the stored summaries are guarded by the observer mutex.
 */
#include "IndexMarketImpl.h"

#include <QJsonArray>
#include <QJsonObject>

#include "MarketReply.h"
#include "MarketUrls.h"

namespace {
const wchar_t kFetchIndexMarkets[] = L"IndexMarket::FetchIndexMarkets";
}

CIndexMarket::CIndexMarket() {}

// The reply callback captures a bare this, so the lifeline is cut before the members are
// destroyed.
CIndexMarket::~CIndexMarket() { ReplyLifeline()->Cut(); }

void CIndexMarket::Attach(IIndexMarketObserver* observer) {
  IIndexMarket::Attach(observer);
  if (!observer) return;
  // Taken before the observer mutex and held until the delivery is done; the observer mutex covers
  // only the copy, so OnUpdate runs without it.
  std::lock_guard<std::recursive_mutex> order(NotifyMutex());
  IndexMarketSummaries summaries;
  {
    std::lock_guard<std::mutex> lock(ObserverMutex());
    summaries = summaries_;
  }
  if (!summaries.empty()) DeliverTo(observer, [&](IIndexMarketObserver* o) { o->OnUpdate(summaries); });
}

void CIndexMarket::Fetch() {
  const std::int64_t request_time = stock::SubjectClockNow();
  {
    std::lock_guard<std::mutex> lock(ObserverMutex());
    request_time_ = request_time;
  }
  const std::wstring url = stock::url::StockDetailList({L"sh000001", L"sz399001", L"sz399006"});
  stock::GetAsynWhileAlive(url, stock::kShortRequestTimeoutSeconds, ReplyLifeline(),
                           [this, request_time](bool ok, const char* data, unsigned long long size) {
                             OnReply(ok, data, size, request_time);
                           });
}

int CIndexMarket::GetInterval() { return stock::MarketPhaseInterval(); }

void CIndexMarket::OnReply(bool ok, const char* data, unsigned long long size, std::int64_t request_time) {
  if (!ok) {
    reply::Read(ok, data, size, stock::OperationTexts(kFetchIndexMarkets));  // the failure line
    return;
  }
  {
    // A newer fetch has started: its reply is the one to show.
    std::lock_guard<std::mutex> lock(ObserverMutex());
    // The stamps are compared without their last four digits: 1234567 and 1234999 both give 123
    // and count as one fetch, 1240000 gives 124.
    if (request_time / 10000 != request_time_ / 10000) return;
  }
  const reply::Reply answer = reply::Read(ok, data, size, stock::OperationTexts(kFetchIndexMarkets));
  const QJsonObject& root = answer.root;
  if (!answer.ok()) return;
  IndexMarketSummaries summaries;
  const QJsonArray list = root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
  for (const QJsonValue& element : list) {
    const QJsonObject object = element.toObject();
    IndexMarketSummary summary;
    summary.code = reply::Text(object.value(QStringLiteral("code")));
    summary.name = reply::Text(object.value(QStringLiteral("name")));
    bool null_value = object.value(QStringLiteral("last")).isNull();
    summary.last = reply::Double(object.value(QStringLiteral("last")));
    // One bit per null field: null last and null diff give 1 + 4 = 5. A missing key is undefined,
    // not null, and sets no bit.
    if (null_value) summary.null_mask |= 1;
    null_value = object.value(QStringLiteral("change")).isNull();
    summary.change = reply::Double(object.value(QStringLiteral("change")));
    if (null_value) summary.null_mask |= 2;
    null_value = object.value(QStringLiteral("diff")).isNull();
    summary.diff = reply::Double(object.value(QStringLiteral("diff")));
    if (null_value) summary.null_mask |= 4;
    summaries.push_back(std::move(summary));
  }
  {
    std::lock_guard<std::mutex> lock(ObserverMutex());
    summaries_ = summaries;
  }
  Notify(summaries);
}
