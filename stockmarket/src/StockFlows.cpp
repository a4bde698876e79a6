/*
 * Polls a market service for two subjects, unusual events keyed by date and capital flows keyed by
 * symbol, and hands the parsed replies to their observers. Fetch collects the observed keys and
 * sends asynchronous requests tied to the subject's lifeline; the reply callback checks the body,
 * turns its JSON into items and notifies by key. The readers in namespace stock hold no state and
 * work on the parsed root alone. Both destructors cut the lifeline, because the polling callbacks
 * reach back into the subject.
 */
#include "StockFlows.h"

#include <algorithm>

#include <QJsonArray>

#include "JsonRead.h"
#include "MarketReply.h"
#include "MarketUrls.h"
#include "base/ProgramLog.h"
#include "common/MarketStatus.h"
#include "common/TimeUtils.h"

namespace {

const wchar_t kFetchUnusualEvent[] = L"StockUnusualEvent::FetchUnusualEvent";
const wchar_t kFetchStockInOut[] = L"StockInOut::FetchStockInOutInfo";

// The market-phase interval held to at least `floor` seconds.
int IntervalAtLeast(int floor) { return std::max(floor, stock::MarketPhaseInterval()); }

}  // namespace

namespace stock {

StockUnusualEventItems ReadUnusualEvents(const QJsonObject& root) {
  StockUnusualEventItems items;
  for (const QJsonValue& element : json::DataList(root)) {
    const QJsonObject object = element.toObject();
    StockUnusualEventItem item;
    // Every event is filed under this one symbol, whatever its element says.
    item.symbol = L"SH000001";
    item.time = reply::Text(object.value(QStringLiteral("time")));
    item.content = reply::Text(object.value(QStringLiteral("content")));
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<StockInOutItem> ReadInOut(const QJsonObject& root) {
  std::vector<StockInOutItem> items;
  for (const QJsonValue& element : json::DataList(root)) {
    const QJsonObject object = element.toObject();
    // An element that is not an object also arrives here as an empty one. Its begin() equals
    // end(), so reading a key from it would be invalid.
    if (object.isEmpty()) continue;
    StockInOutItem item;
    // The first member's name is the symbol and its value holds the flows, as in {"SH600000":
    // {"mtime": 1, "d1": {"big": {"in": 7}}}}. Further members of the element are ignored.
    item.symbol = object.begin().key().toStdWString();
    const QJsonObject flows = object.begin().value().toObject();
    item.mtime = reply::UInt64(flows.value(QStringLiteral("mtime")));
    // Walks three levels down, so read("d5", "big", "in") takes flows.d5.big.in. A missing level
    // turns into an empty object, so the chain runs on and UInt64 gets an undefined value.
    auto read = [&flows](const char* days, const char* size, const char* way) {
      return reply::UInt64(flows.value(QLatin1String(days))
                              .toObject()
                              .value(QLatin1String(size))
                              .toObject()
                              .value(QLatin1String(way)));
    };
    item.d1BigIn = read("d1", "big", "in");
    item.d1BigOut = read("d1", "big", "out");
    item.d1SmallIn = read("d1", "small", "in");
    item.d1SmallOut = read("d1", "small", "out");
    item.d5BigIn = read("d5", "big", "in");
    item.d5BigOut = read("d5", "big", "out");
    item.d5SmallIn = read("d5", "small", "in");
    item.d5SmallOut = read("d5", "small", "out");
    item.d10BigIn = read("d10", "big", "in");
    item.d10BigOut = read("d10", "big", "out");
    item.d10SmallIn = read("d10", "small", "in");
    item.d10SmallOut = read("d10", "small", "out");
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace stock

// --- unusual events ------------------------------------------------------------

CStockUnusualEvent::CStockUnusualEvent() {}

CStockUnusualEvent::~CStockUnusualEvent() { ReplyLifeline()->Cut(); }

// With today stored as 0, a subscription to today moves on to the new day at midnight instead of
// sticking to the date it was made on.
void CStockUnusualEvent::SetKey(IUpdate1<StockUnusualEventItems>* observer, const unsigned long& date) {
  IStockUnusualEvent::SetKey(observer, date == common::GetCurrentServerDate() ? 0 : date);
}

// A phase interval of 5 seconds gives 30 here, while 60 stays 60.
int CStockUnusualEvent::GetInterval() { return IntervalAtLeast(30); }

// Polls today only.  A failed poll delivers nothing, so the events on show
// stay until a reply brings new ones.
void CStockUnusualEvent::Fetch() {
  std::vector<unsigned long> dates;
  GetKeys(&dates);
  for (unsigned long date : dates) {
    // A date that lay ahead when it was subscribed keeps its own value and can become today later,
    // so both forms pass.
    if (date != 0 && date != common::GetCurrentServerDate()) continue;
    // The items do not tell which date was asked, so the captured date routes them to the right
    // key.
    Request(date, [this, date](const StockUnusualEventItems& items) { NotifyKeyUncached(items, date); }, false);
  }
}

// Unlike the poll, a failed reply reaches the caller here as an empty list, so it is not left
// waiting.
void CStockUnusualEvent::FetchUnusualEvent(unsigned long date, const UnusualEventsDone& done) {
  Request(date, done, true);
}

void CStockUnusualEvent::Request(unsigned long date, const UnusualEventsDone& done, bool answer_failure) {
  // A given date asks up to its last second, which takes in the whole day; 0 asks up to the
  // current server time.
  const std::int64_t until = date != 0 ? common::DateToTime(date, 23, 59, 59) : common::GetCurrentServerTime();
  // The clamp comes before the cast to unsigned, where -1 would turn into 18446744073709551615.
  stock::GetAsynWhileAlive(stock::url::UnusualEvents(static_cast<unsigned long long>(std::max<std::int64_t>(until, 0))),
                           stock::kRequestTimeoutSeconds, ReplyLifeline(),
                           [done, answer_failure](bool ok, const char* data, unsigned long long size) {
                             const reply::Reply answer =
                                 reply::Read(ok, data, size, stock::OperationTexts(kFetchUnusualEvent));
                             if (!answer.ok() && !answer_failure) return;
                             if (done)
                               done(answer.ok() ? stock::ReadUnusualEvents(answer.root) : StockUnusualEventItems());
                           });
}

// --- capital in and out -----------------------------------------------------------

CStockInOut::CStockInOut() {}

CStockInOut::~CStockInOut() { ReplyLifeline()->Cut(); }

// An observer that moves to another symbol first gets an empty record for it, so the old figures
// do not stand under the new name. The old key is read before the base class takes the new one; a
// first subscription or an unchanged symbol sends nothing extra.
void CStockInOut::SetKey(IUpdate1<StockInOutItem>* observer, const std::wstring& symbol) {
  std::wstring old;
  if (observer && GetKey(observer, &old) && old != symbol) {
    StockInOutItem empty;
    empty.symbol = symbol;
    observer->OnUpdate(empty);
  }
  IStockInOut::SetKey(observer, symbol);
}

int CStockInOut::GetInterval() { return IntervalAtLeast(20); }

void CStockInOut::Fetch() {
  std::vector<std::wstring> symbols;
  GetKeys(&symbols);
  if (!symbols.empty()) FetchStockInOutInfo(symbols);
}

void CStockInOut::FetchStockInOutInfo(const std::vector<std::wstring>& symbols) {
  if (symbols.empty()) return;
  stock::GetAsynWhileAlive(stock::url::CapitalInOut(symbols), stock::kRequestTimeoutSeconds, ReplyLifeline(),
                           [this](bool ok, const char* data, unsigned long long size) { OnReply(ok, data, size); });
}

void CStockInOut::OnReply(bool ok, const char* data, unsigned long long size) {
  // A failed or empty reply delivers nothing; what it carried does not parse,
  // which the parse line after the failure line tells.
  const reply::Reply answer =
      reply::Read(ok, data, size, stock::OperationTexts(kFetchStockInOut), reply::EmptyBody::Unreadable);
  if (!answer.ok()) return;
  // Each item goes out under the symbol the reply names, so the order of the reply does not matter
  // and a symbol it leaves out gets no update.
  for (const StockInOutItem& item : stock::ReadInOut(answer.root)) NotifyKey(item, item.symbol);
}
