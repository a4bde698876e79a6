/*
 * Requests the unusual trading records of one stock and publishes them grouped by key, with the
 * buying and selling seats of each record. OnAnswer runs on the transport's thread and walks three
 * levels: groups, the records of a group, and the seats of a record. The stock is carried along in
 * the callback so that the result can be labelled with it.
 */
#include "newscenter/StockUnusualTrading.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonObject>

#include "PublisherSupport.h"

using namespace newscenter;

namespace {

// A value that is not an array gives no seats, so a record may lack either side.
std::vector<UnusualTradingSeat> ReadSeats(const QJsonValue& value) {
  std::vector<UnusualTradingSeat> seats;
  for (const QJsonValue& element : value.toArray()) {
    const QJsonObject object = element.toObject();
    UnusualTradingSeat seat;
    seat.name = reply::Text(object.value(QStringLiteral("name")));
    seat.buy = reply::Double(object.value(QStringLiteral("buy")));
    seat.sell = reply::Double(object.value(QStringLiteral("sell")));
    seats.push_back(std::move(seat));
  }
  return seats;
}

}  // namespace

CStockUnusualTrading::CStockUnusualTrading() : lifeline_(std::make_shared<Lifeline>()) {}

CStockUnusualTrading::~CStockUnusualTrading() { lifeline_->Cut(); }

void CStockUnusualTrading::FetchStockUnusualTrading(std::wstring stock) {
  const std::wstring url = CNewsUrlBuilder::GetInstance()->GetStockDragonUrl(stock);
  // An invalid symbol ends here, without a notification.
  if (url.empty()) return;
  GetAsynWhileAlive(url, lifeline_, [this, stock](bool ok, const char* data, unsigned long long size) {
    OnAnswer(ok, data, size, stock);
  });
}

void CStockUnusualTrading::OnAnswer(bool ok, const char* data, unsigned long long size, const std::wstring& stock) {
  const reply::Reply answer = reply::Read(ok, data, size, logtext::kStockUnusualTrading);
  const QJsonObject& root = answer.root;
  if (!answer.parsed()) return;
  StockUnusualTradingInfo info;
  const QJsonArray list = root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
  if (!list.isEmpty()) {
    // Only the first element is read; its member names become the group keys.
    const QJsonObject groups = list.at(0).toObject();
    // QJsonObject::keys() is sorted by UTF-16 code units; walk it backwards.
    QStringList keys = groups.keys();
    std::sort(keys.begin(), keys.end());
    // Groups are published in descending key order: "c", "b", "a". Comparison is by text, so "9"
    // comes before "10".
    for (auto key = keys.crbegin(); key != keys.crend(); ++key) {
      UnusualTradingGroup group;
      group.key = key->toStdWString();
      for (const QJsonValue& element : groups.value(*key).toArray()) {
        const QJsonObject object = element.toObject();
        UnusualTradingRecord record;
        record.msg = reply::Text(object.value(QStringLiteral("msg")));
        record.type = reply::Text(object.value(QStringLiteral("type")));
        record.buyer = ReadSeats(object.value(QStringLiteral("buyer")));
        record.seller = ReadSeats(object.value(QStringLiteral("seller")));
        group.amt = reply::Double(object.value(QStringLiteral("amt")));
        group.list.push_back(std::move(record));
      }
      info.list.push_back(std::move(group));
    }
  }
  // Set even when there are no groups, so observers can tell which stock the empty result belongs
  // to.
  info.stock = stock;
  SetDataAndNotify(std::move(info));
}
