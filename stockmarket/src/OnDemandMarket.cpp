#include "OnDemandMarket.h"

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
  if (url.empty()) return;
  stock::GetAsynWhileAlive(url, stock::kRequestTimeoutSeconds, life,
                           [subject, operation, read](bool ok, const char* data, unsigned long long size) {
                             QJsonObject root;
                             if (!stock::ReadAsyncReply(ok, data, size, operation, &root)) return;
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
  for (int i = list.size() - 1; i >= 0; --i) {
    const QJsonObject element = list.at(i).toObject();
    const QJsonObject sh = json::Member(element, "sh");
    const QJsonObject sz = json::Member(element, "sz");
    const std::uint64_t balance = json::UInt64(json::Member(sh, "meta").value(QStringLiteral("bsta"))) +
                                  json::UInt64(json::Member(sz, "meta").value(QStringLiteral("bsta")));
    if (i < list.size() - 1) {
      MarginTradeItem item;
      item.date = json::Int(sh, "date");
      item.shClose = json::Int(sh, "close");
      item.szClose = json::Int(sz, "close");
      item.balance = balance;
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
    item.code = json::Text(o, "code");
    item.name = json::Text(o, "name");
    item.publishTime = json::Text(o, "publish_time");
    item.publishOnlineTime = json::Text(o, "publish_online_time");
    item.buyCode = json::Text(o, "buy_code");
    item.publishNum = json::Float(o, "publish_num");
    item.publishOnlineNum = json::Float(o, "publish_online_num");
    item.publishPrice = json::Float(o, "publish_price");
    item.pe = json::Float(o, "pe");
    item.buyLimit = json::Float(o, "buy_limit");
    item.totalPrice = json::Float(o, "total_price");
    item.chance = json::Float(o, "chance");
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace stock

CMarginTrade::CMarginTrade() : lifeline_(std::make_shared<base::Lifeline>()) {}

CMarginTrade::~CMarginTrade() { lifeline_->Cut(); }

void CMarginTrade::FetchMarginTradeInfo() {
  FetchInto(static_cast<CBaseStockSubject<IUpdate1<MarginTradeItems>, MarginTradeItems>*>(this),
            stock::url::MarginTrade(), L"CMarginTrade::FetchMarginTradeInfo", lifeline_, &stock::ReadMarginTrade);
}

CStockPurchase::CStockPurchase() : lifeline_(std::make_shared<base::Lifeline>()) {}

CStockPurchase::~CStockPurchase() { lifeline_->Cut(); }

void CStockPurchase::FetchPurchaseInfo() {
  FetchInto(static_cast<CBaseStockSubject<IUpdate1<StockPurchaseItems>, StockPurchaseItems>*>(this),
            stock::url::NewShares(), L"CStockPurchase::FetchPurchaseInfo", lifeline_, &stock::ReadPurchases);
}
