/*
 * Fetches two lists on demand, margin trading figures and new share issues, and hands them to
 * observers. Both classes go through FetchInto, which sends the request, checks the reply, turns
 * it into records with the given reader, stores them and then notifies. The readers depend only on
 * the JSON root and touch no subject. Each object's lifeline travels with its requests and is cut
 * in the destructor.
 */
#include "OnDemandMarketImpl.h"

#include <QJsonArray>

#include "JsonRead.h"
#include "MarketReply.h"
#include "MarketUrls.h"

namespace {

// A request whose checked reply is read with `read`, stored and handed to
// every observer.
template <class Subject, class Reader>
void FetchInto(Subject* subject, const std::wstring& url, const wchar_t* operation, const base::LifelinePtr& life,
               Reader read) {
  // An empty URL ends the fetch here: no request goes out and observers hear nothing.
  if (url.empty()) return;
  stock::GetAsynWhileAlive(url, stock::kRequestTimeoutSeconds, life,
                           [subject, operation, read](bool ok, const char* data, unsigned long long size) {
                             const reply::Reply answer = reply::Read(ok, data, size, stock::OperationTexts(operation));
                             const QJsonObject& root = answer.root;
                             // A reply that fails the check leaves the stored data as it was and
                             // notifies nobody.
                             if (!answer.ok()) return;
                             subject->StoreData(read(root));
                             subject->NotifyObservers();
                           });
}

}  // namespace

namespace stock {

MarginTradeItems ReadMarginTrade(const QJsonObject& root) {
  const QJsonArray list = json::DataList(root);
  MarginTradeItems items;
  std::uint64_t previous = 0;
  // Walks from the last element to the first, carrying each balance on to the next step. With
  // three elements, index 2 only sets previous, while 1 and 0 give items; an empty list starts at
  // -1 and gives none.
  for (int i = list.size() - 1; i >= 0; --i) {
    const QJsonObject element = list.at(i).toObject();
    const QJsonObject sh = reply::Object(element, "sh");
    const QJsonObject sz = reply::Object(element, "sz");
    const std::uint64_t balance = reply::UInt64(reply::Object(sh, "meta").value(QStringLiteral("bsta"))) +
                                  reply::UInt64(reply::Object(sz, "meta").value(QStringLiteral("bsta")));
    if (i < list.size() - 1) {
      MarginTradeItem item;
      item.date = reply::TruncatedInt(sh, "date");
      item.shClose = reply::TruncatedInt(sh, "close");
      item.szClose = reply::TruncatedInt(sz, "close");
      item.balance = balance;
      // The unsigned subtraction wraps on a fall and the cast brings the sign back: 70 - 100
      // becomes -30.
      item.change = static_cast<std::int64_t>(balance - previous);
      items.push_back(item);
    }
    previous = balance;
  }
  return items;
}

StockPurchaseItems ReadPurchases(const QJsonObject& root) {
  StockPurchaseItems items;
  for (const QJsonValue& element : json::DataList(root)) {
    const QJsonObject o = element.toObject();
    StockPurchaseItem item;
    item.code = reply::Text(o, "code");
    item.name = reply::Text(o, "name");
    item.publishTime = reply::Text(o, "publish_time");
    item.publishOnlineTime = reply::Text(o, "publish_online_time");
    item.buyCode = reply::Text(o, "buy_code");
    item.publishNum = reply::Float(o, "publish_num");
    item.publishOnlineNum = reply::Float(o, "publish_online_num");
    item.publishPrice = reply::Float(o, "publish_price");
    item.pe = reply::Float(o, "pe");
    item.buyLimit = reply::Float(o, "buy_limit");
    item.totalPrice = reply::Float(o, "total_price");
    item.chance = reply::Float(o, "chance");
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace stock

CMarginTrade::CMarginTrade() : lifeline_(std::make_shared<base::Lifeline>()) {}

// A pending reply's callback holds a bare pointer to this subject, so the lifeline is cut before
// the members and bases go.
CMarginTrade::~CMarginTrade() { lifeline_->Cut(); }

void CMarginTrade::FetchMarginTradeInfo() {
  // The base is private, so the cast has to be made inside the class; FetchInto then works on the
  // base type.
  FetchInto(static_cast<CBaseStockSubject<IUpdate1<MarginTradeItems>, MarginTradeItems>*>(this),
            stock::url::MarginTrade(), L"CMarginTrade::FetchMarginTradeInfo", lifeline_, &stock::ReadMarginTrade);
}

CStockPurchase::CStockPurchase() : lifeline_(std::make_shared<base::Lifeline>()) {}

CStockPurchase::~CStockPurchase() { lifeline_->Cut(); }

void CStockPurchase::FetchPurchaseInfo() {
  FetchInto(static_cast<CBaseStockSubject<IUpdate1<StockPurchaseItems>, StockPurchaseItems>*>(this),
            stock::url::NewShares(), L"CStockPurchase::FetchPurchaseInfo", lifeline_, &stock::ReadPurchases);
}
