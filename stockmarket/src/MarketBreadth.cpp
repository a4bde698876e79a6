/*
 * Supplies the request address and reply reader of three date-keyed market statistics. The
 * constructors at the end hand both to DatedStatistic as plain function pointers, and the base
 * class does the polling, calling the reader on a reply's top-level object. The readers keep no
 * state between calls.
 */
#include "MarketBreadthImpl.h"

#include <QJsonArray>

#include "MarketReply.h"
#include "MarketUrls.h"
#include "QuoteRules.h"
#include "common/TimeUtils.h"

namespace stock {

// DatedStatistic polls only dates that pass this test, and treats 0 and the server's current date
// as the same key when an observer changes day.
bool IsToday(unsigned long date) { return date == 0 || date == common::GetCurrentServerDate(); }

MoneyEffectItems ReadMoneyEffect(const QJsonObject& root) {
  MoneyEffectItems items;
  // An element that is no object is read as an empty one and still adds an item, so the list keeps
  // its length.
  for (const QJsonValue& element : json::DataList(root)) {
    const QJsonObject object = element.toObject();
    MoneyEffectItem item;
    item.time = reply::TruncatedInt(object, "time");
    item.average = reply::Double(object.value(QStringLiteral("average")));
    items.push_back(item);
  }
  return items;
}

StrengthRatingItems ReadStrengthRating(const QJsonObject& root) {
  StrengthRatingItems items;
  for (const QJsonValue& element : json::DataList(root)) {
    const QJsonObject object = element.toObject();
    StrengthRatingItem item;
    item.min = reply::TruncatedInt(object, "min");
    item.up = reply::TruncatedInt(object, "up");
    item.down = reply::TruncatedInt(object, "down");
    items.push_back(item);
  }
  return items;
}

DistributionItem ReadDistribution(const QJsonObject& root) {
  const QJsonObject data = root.value(QStringLiteral("data")).toObject();
  DistributionItem item;
  item.up = reply::TruncatedInt(data, "up");
  item.nochange = reply::TruncatedInt(data, "nochange");
  item.down = reply::TruncatedInt(data, "down");
  std::vector<DistributionBucket> buckets;
  // Summed wide: a 32-bit sum of large counts would overflow.
  long long sum = 0;
  for (const QJsonValue& value : data.value(QStringLiteral("list")).toArray()) {
    DistributionBucket bucket;
    bucket.count = quote::ToInt32(reply::Double(value));
    sum += bucket.count;
    buckets.push_back(bucket);
  }
  // A second pass, because each ratio needs the finished sum: counts 1, 3, 4 give 0.125, 0.375,
  // 0.5. With a sum of 0 the ratios are 0 instead of a division by zero.
  for (DistributionBucket& bucket : buckets)
    bucket.ratio = sum == 0 ? 0.0 : static_cast<double>(bucket.count) / static_cast<double>(sum);
  // Integer division leaves the middle bucket of an odd count to the second half: 11 buckets split
  // into 5 and 6.
  const std::size_t half = buckets.size() / 2;
  item.first_half.assign(buckets.begin(), buckets.begin() + static_cast<std::ptrdiff_t>(half));
  item.second_half.assign(buckets.begin() + static_cast<std::ptrdiff_t>(half), buckets.end());
  return item;
}

}  // namespace stock

// The base class keeps only the pointer to the operation name, so it has to be a literal or
// otherwise outlive the object.
CMoneyEffect::CMoneyEffect()
    : DatedStatistic(&stock::url::MoneyEffect, &stock::ReadMoneyEffect, L"MoneyEffect::FetchMoneyEffect") {}

CStrengthRating::CStrengthRating()
    : DatedStatistic(&stock::url::StrengthRating, &stock::ReadStrengthRating, L"StrengthRating::FetchStrengthRating") {}

CStockDistribution::CStockDistribution()
    : DatedStatistic(&stock::url::Distribution, &stock::ReadDistribution, L"StockDistribution::FetchDistribution") {}
